/*
 * Turns dialog sizes into ini text and back. Reading splits the text at its x and takes a size
 * only when both sides pass the same number check; storing writes the form that parsing accepts.
 * Clamping is a separate step, left to the caller.
 */
#include "core/files/WindowSizes.h"

#include <algorithm>
#include <charconv>

#include "core/files/IniFile.h"
#include "core/files/IniStore.h"

namespace tovral {

namespace {

// No screen comes near this; a bigger number is a damaged file.
constexpr int kLargestSide = 100000;

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<int> side(std::string_view text) {
  text = trimmed(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "480px" stops at "p" and is refused, as is a value that
  // overflows int.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (value <= 0 || value > kLargestSide) return {};
  return value;
}

}  // namespace

std::optional<WindowSize> parseWindowSize(const std::string& text) {
  // Only the first x splits, so "640x480x2" leaves "480x2" as the height, which side() refuses.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return {};
  const auto width = side(std::string_view(text).substr(0, x));
  const auto height = side(std::string_view(text).substr(x + 1));
  if (!width || !height) return {};
  return WindowSize{*width, *height};
}

std::string windowSizeText(const WindowSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

WindowSize clampWindowSize(const WindowSize& size, const WindowSize& minimum,
                           const WindowSize& maximum) {
  const auto clampSide = [](int value, int low, int high) {
    // The lower bound is applied last: value 500, low 600, high 480 gives 480, then 600.
    // std::clamp would be undefined with low above high.
    return std::max(std::min(value, high), low);
  };
  return {clampSide(size.width, minimum.width, maximum.width),
          clampSide(size.height, minimum.height, maximum.height)};
}

std::optional<WindowSize> readWindowSize(const IniFile& ini, const std::string& key) {
  return parseWindowSize(ini.readString(kWindowsSection, key, ""));
}

void storeWindowSize(const std::string& path, const std::string& key, const WindowSize& size) {
  // The default start, FromOld, keeps the file's other settings.
  writeIniWhole(
      path, [&](IniFile& file) { file.writeString(kWindowsSection, key, windowSizeText(size)); });
}

}  // namespace tovral
