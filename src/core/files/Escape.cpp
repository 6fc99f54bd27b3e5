/*
 * Turns control bytes into visible \xNN text and back, byte by byte. Both directions share the
 * test escaped(), so unescapeBytes converts only codes for bytes that escapeBytes replaces.
 */
#include "core/files/Escape.h"

#include <cstdio>

namespace tovral {

namespace {

bool escaped(unsigned char c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string escapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Where plain char is signed, 0x9F would be negative and miss the range test.
    const auto c = static_cast<unsigned char>(ch);
    if (escaped(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string unescapeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const int high = hexValue(text[i + 2]), low = hexValue(text[i + 3]);
      // "\x1B" gives 1 * 16 + 11 = 27, a control byte, and is converted; "\x41" gives 65 and stays
      // as typed.
      if (high >= 0 && low >= 0 && escaped(static_cast<unsigned char>(high * 16 + low))) {
        out += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string quoteShort(std::string_view bytes, std::size_t maxBytes) {
  // The limit counts input bytes before escaping: 40 control bytes show as 160 characters.
  const bool cut = bytes.size() > maxBytes;
  return "\"" + escapeBytes(bytes.substr(0, maxBytes)) + (cut ? "\"..." : "\"");
}

}  // namespace tovral
