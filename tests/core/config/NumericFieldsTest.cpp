// The numeric fields without a window: range labels, the check on leaving a
// field, and how the commit reads a field's text.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/config/NumericFields.h"

namespace tovral {
namespace {

// Checks how a numeric field's text is judged and read, without any dialog. A range number selects
// the bounds that rangeLabelText shows and rangeError enforces, while partialIntValue and
// hexFieldValue convert text without knowing any range. The two sides differ on purpose-made
// inputs: "12a" is a format error for the check, yet the conversion of such a text yields its
// leading digits.
TEST(FieldRanges, LabelsShowTheBoundsOfEveryRangeNumber) {
  const std::array<const char*, 14> expected{
      "(1..255)", "(1..255)", "(1..65535)", "(1..255)",  "(0..3600)", "(0..3600)", "(0..255)",
      "(1..255)", "(0..255)", "(0..23)",    "(0..4095)", "(0..25)",   "(1..25)",   "(0..9)"};
  for (int n = 1; n <= 14; ++n) {
    EXPECT_TRUE(hasRange(n));
    EXPECT_EQ(rangeLabelText(n), expected[static_cast<std::size_t>(n - 1)]) << n;
  }
  // Valid range numbers are 1 to 14, and the neighbours on both sides must be refused.
  EXPECT_FALSE(hasRange(0));
  EXPECT_FALSE(hasRange(15));
  EXPECT_FALSE(hasRange(-1));
}

// Pairs an input with the exact result of rangeError, where std::nullopt stands for an accepted
// text; legend only labels a failure.
struct RangeCase {
  const char* legend;
  const char* text;
  int range;
  const char* caption;
  std::optional<std::string> message;
};

TEST(FieldRanges, FieldCheckMessages) {
  // The bounds themselves pass, so 65535 is accepted for range 3 and 65536 is not. Blanks around a
  // number are ignored, but blanks alone, a comma or a $ prefix are format errors. With range
  // number 0 nothing is checked.
  const std::vector<RangeCase> cases{
      {"empty text", "", 3, "Zones response time", "Invalid format!"},
      {"upper bound passes", "65535", 3, "Zones response time", std::nullopt},
      {"above the upper bound", "65536", 3, "Zones response time", "Zones response time>65535"},
      {"size above 25", "26", 12, "Size of tlf number", "Size of tlf number>25"},
      {"ContactID tlf above 9", "10", 14, "Tlf for ContactID module", "Tlf for ContactID module>9"},
      {"zero battery const passes", "0", 9, "Bat low const", std::nullopt},
      {"test time below 1", "0", 8, "Test time value", "Test time value<1"},
      {"negative", "-1", 9, "Bat low const", "Bat low const<0"},
      {"fraction within", "1.5", 8, "Test time value", std::nullopt},
      {"fraction above", "255.5", 8, "Test time value", "Test time value>255"},
      {"exponent within", "1.5e2", 8, "Test time value", std::nullopt},
      {"exponent above", "2.6E+2", 8, "Test time value", "Test time value>255"},
      {"huge exponent", "1e999", 3, "Zones response time", "Zones response time>65535"},
      {"tiny exponent", "5e-999", 8, "Test time value", "Test time value<1"},
      {"blanks around", " 7 ", 8, "Test time value", std::nullopt},
      {"letters after digits", "12a", 8, "Test time value", "Invalid format!"},
      {"hexadecimal", "$10", 8, "Test time value", "Invalid format!"},
      {"exponent without digits", "1e", 8, "Test time value", "Invalid format!"},
      {"lone point", ".", 8, "Test time value", "Invalid format!"},
      {"blanks only", "   ", 8, "Test time value", "Invalid format!"},
      {"comma as decimal mark", "1,5", 8, "Test time value", "Invalid format!"},
      {"no range number", "", 0, "Txt format", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rangeError(c.text, c.range, c.caption), c.message) << c.legend;
}

TEST(FieldConversions, PartialIntegerReading) {
  // Overflow ends the reading instead of wrapping: after 214748364 the next digit, 8, would pass
  // 2147483647, so it is left out. With a minus sign the same digits fit, because the negative
  // limit is one larger.
  const std::vector<std::pair<const char*, std::int32_t>> cases{
      {"", 0},
      {"42", 42},
      {"   42", 42},
      {"-5", -5},
      {"+7", 7},
      {"12ab", 12},
      {"1.9", 1},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X10", 16},
      {"-$10", -16},
      {"$", 0},
      {"abc", 0},
      {"2147483647", 2147483647},
      {"2147483648", 214748364},  // stops where the next digit would overflow
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$123456789", 0x12345678},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(partialIntValue(text), value) << text;

  // The text is read as if a $ stood before it, so the letters count as digits in either case, and
  // "G1" gives 0 because its first character already ends the number.
  EXPECT_EQ(hexFieldValue("1F"), 31);
  EXPECT_EQ(hexFieldValue("1f"), 31);
  EXPECT_EQ(hexFieldValue("a"), 10);
  EXPECT_EQ(hexFieldValue(""), 0);
  EXPECT_EQ(hexFieldValue("G1"), 0);
  EXPECT_EQ(hexFieldValue(" 1"), 0);  // "$ 1": the blank ends the number
}

}  // namespace
}  // namespace tovral
