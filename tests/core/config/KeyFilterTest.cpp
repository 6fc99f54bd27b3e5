// The keystroke filters of the dialogs' input fields.
#include <gtest/gtest.h>

#include <vector>

#include "core/config/KeyFilter.h"

namespace tovral {
namespace {

// Checks keyAccepted character by character, with one expected column for each restricting filter,
// while KeyFilter::None must accept every row.
TEST(KeyFilters, AcceptedCharacters) {
  struct Case {
    char32_t ch;
    bool digits, hex, dots, strictDigits;
  };
  // Code 8 is the backspace, which only the strict filter refuses. Other control codes, such as 13
  // for Enter, are refused by all four. The last two rows are digits in Unicode but not in ASCII,
  // so a filter built on a general digit test would wrongly let them in.
  const std::vector<Case> cases{
      {'0', true, true, true, true},         {'9', true, true, true, true},
      {8, true, true, true, false},          {'a', false, true, false, false},
      {'F', false, true, false, false},      {'g', false, false, false, false},
      {'.', false, false, true, false},      {'-', false, false, false, false},
      {' ', false, false, false, false},     {13, false, false, false, false},
      {22, false, false, false, false},      {0xE9, false, false, false, false},
      {0x1D7CE, false, false, false, false}, {0x0663, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyAccepted(KeyFilter::Digits, c.ch), c.digits) << int(c.ch);
    EXPECT_EQ(keyAccepted(KeyFilter::HexDigits, c.ch), c.hex) << int(c.ch);
    EXPECT_EQ(keyAccepted(KeyFilter::DigitsAndDots, c.ch), c.dots) << int(c.ch);
    EXPECT_EQ(keyAccepted(KeyFilter::DigitsWithoutBackspace, c.ch), c.strictDigits) << int(c.ch);
    EXPECT_TRUE(keyAccepted(KeyFilter::None, c.ch));
  }
}

}  // namespace
}  // namespace tovral
