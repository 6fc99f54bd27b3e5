#include "core/files/Escape.h"

#include <cstdio>

namespace tovral {

std::string escapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string quoteShort(std::string_view bytes, std::size_t maxBytes) {
  const bool cut = bytes.size() > maxBytes;
  return "\"" + escapeBytes(bytes.substr(0, maxBytes)) + (cut ? "\"..." : "\"");
}

}  // namespace tovral
