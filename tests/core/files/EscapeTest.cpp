// Device and file bytes escaped for a terminal or a window, and edited text
// taken back.
#include <gtest/gtest.h>

#include <string>

#include "core/files/Escape.h"

namespace tovral {
namespace {

// Checks that escapeBytes leaves no control byte in what is shown and that unescapeBytes restores
// all 256 byte values, while text that only resembles an escape stays as typed.
TEST(Escape, EveryByteComesBackFromItsEscape) {
  std::string all;
  // The counter is an int because a char would wrap before it reached 256.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string shown = escapeBytes(all);
  for (char c : shown) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u <= 0x9F)) << "a control byte left: " << int(u);
  }
  EXPECT_EQ(unescapeBytes(shown), all);
}

TEST(Escape, OnlyTheEscapesOfControlBytesAreUndone) {
  struct Case {
    const char* legend;
    std::string text;
    std::string bytes;
  };
  // Only escapes that stand for control bytes are undone, so typed text such as \x41 does not turn
  // into A.
  const Case cases[] = {
      {"an escape of ESC", "a\\x1B[2J", "a\x1B[2J"},
      {"lower-case digits", "\\x9b", "\x9B"},
      {"a printable byte's escape is text", "\\x41", "\\x41"},
      {"cut short at the end", "ab\\x1", "ab\\x1"},
      {"no hexadecimal digits", "\\xZZ", "\\xZZ"},
      {"a lone backslash", "C:\\tmp", "C:\\tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(unescapeBytes(c.text), c.bytes) << c.legend;
}

}  // namespace
}  // namespace tovral
