// The sizes the resizable dialogs were last left at, kept in Tovral.ini as
// "WIDTHxHEIGHT" under the section "Windows", one key per dialog. A size is
// only a wish: a dialog never opens smaller than its own minimum nor bigger
// than the screen it opens on, whatever the file says.
#pragma once

#include <optional>
#include <string>

namespace tovral {

inline constexpr const char* kWindowsSection = "Windows";

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// "640x480" (blanks around the numbers allowed, "X" as well as "x"); nothing
// for any other text, a missing or non-positive number, or one past 100000.
std::optional<WindowSize> parseWindowSize(const std::string& text);
std::string windowSizeText(const WindowSize& size);

// size, each side clamped to [minimum, maximum]; where the two contradict (a
// screen smaller than the dialog's minimum) the minimum wins, so that every
// control stays reachable.
WindowSize clampWindowSize(const WindowSize& size, const WindowSize& minimum,
                           const WindowSize& maximum);

class IniFile;

// The size kept for key, unclamped; nothing when the file holds none that parses.
std::optional<WindowSize> readWindowSize(const IniFile& ini, const std::string& key);
// Keeps size for key in the settings file at path, through the file store;
// throws IniWriteError when it cannot be written.
void storeWindowSize(const std::string& path, const std::string& key, const WindowSize& size);

}  // namespace tovral
