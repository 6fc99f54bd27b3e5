// The General settings dialog's rules without a window: range checks, the
// commit conversions and the .gcf file.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/config/GpsFields.h"
#include "support/DeviceFixture.h"

namespace tovral {
namespace {

// Checks the dialog's rules as plain functions: text is judged by rangeError, converted by
// partialIntValue and hexFieldValue, stored in a 260-byte image by commitNumericFields, and kept
// in a .gcf file by saveGcf and loadGcf. Range check and commit are independent, so the commit
// also gets texts that the check would refuse, and it cuts them to the width of their field. The
// GpsCommit fixture supplies a pre-filled image, and GcfFile a working directory for the files.
TEST(GpsRanges, LabelsShowTheBoundsOfEveryRangeNumber) {
  const std::array<const char*, 14> expected{
      "(1..255)", "(1..255)", "(1..65535)", "(1..255)",  "(0..3600)", "(0..3600)", "(0..255)",
      "(1..255)", "(0..255)", "(0..23)",    "(0..4095)", "(0..25)",   "(1..25)",   "(0..9)"};
  for (int n = 1; n <= 14; ++n) {
    EXPECT_TRUE(hasRange(n));
    // Range numbers start at 1 and the array at 0, hence n - 1.
    EXPECT_EQ(rangeLabelText(n), expected[static_cast<std::size_t>(n - 1)]) << n;
  }
  EXPECT_FALSE(hasRange(0));
  EXPECT_FALSE(hasRange(15));
  EXPECT_FALSE(hasRange(-1));
}

// One row for rangeError. An empty message means that the text passes; otherwise the caption is
// followed by the bound that was broken, or the message is the format error, which carries no
// caption.
struct RangeCase {
  const char* legend;
  const char* text;
  int range;
  const char* caption;
  std::optional<std::string> message;
};

TEST(GpsRanges, FieldCheckMessages) {
  // Values are compared as real numbers, not cut to integers first: 255.5 is above 255, and 1.5e2
  // is 150 and passes. Exponents beyond the range of a double still give a bound message, so 1e999
  // is too large and 5e-999 too small rather than badly formed. Range number 0 turns the check
  // off, even for empty text.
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

TEST(GpsConversions, PartialIntegerReading) {
  // Reading stops at the first character that does not fit and keeps the value so far, so "12ab"
  // gives 12 and a text without digits gives 0. Hexadecimal digits fill all 32 bits, which makes
  // $FFFFFFFF equal to -1, and a ninth digit is dropped.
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

  EXPECT_EQ(hexFieldValue("1F"), 31);
  EXPECT_EQ(hexFieldValue("1f"), 31);
  EXPECT_EQ(hexFieldValue("a"), 10);
  EXPECT_EQ(hexFieldValue(""), 0);
  EXPECT_EQ(hexFieldValue("G1"), 0);
  // Blanks are skipped in front of a number, as in "   42" above, but not between the $ and the
  // digits.
  EXPECT_EQ(hexFieldValue(" 1"), 0);  // "$ 1": the blank ends the number
}

class GpsCommit : public ::testing::Test {
 protected:
  // The filler makes a byte that the commit leaves alone recognisable, where a zero could also be
  // a committed value.
  GpsCommit() { image.fill(0xAA); }
  std::array<std::uint8_t, 260> image;
  std::uint8_t at(int pos) const { return image[static_cast<std::size_t>(pos)]; }
};

TEST_F(GpsCommit, EveryFieldLandsAtItsPlace) {
  NumericFieldTexts f;
  f.e_Rt = "258";
  f.e_Siz = "5";
  f.e__TfCID = "3";
  f.e_TT = "9";
  f.e_Bl = "10";
  f.e_bn = "11";
  f.e_tf = "1f";
  // This pin is read as hexadecimal and gives 0x12AB, while e_sPin below is decimal, so "0123"
  // gives 123.
  f.e_pin = "12aB";
  f.e_sPin = "0123";
  f.e_ufc = "0a";
  f.e_eId = "300";
  f.e_112 = "19";
  f.e_113 = "20";
  f.e_114 = "21";
  f.e_115 = "22";
  f.zones = {true, false, true};
  f.contactIdOn = true;
  f.siaIpFormat = true;
  commitNumericFields(f, image);

  // Two-byte values are stored low byte first: 258 is 0x0102 and becomes 0x02, 0x01. The id 300
  // keeps only its low byte, 300 - 256 = 44. Positions 5 to 7 and 23 belong to no numeric field
  // and keep the filler.
  const std::vector<std::uint8_t> expected{0x02, 0x01, 5,  3,  0x05, 0xAA, 0xAA, 0xAA,
                                           0x0D, 9,    10, 11, 31,   0xAB, 0x12, 123,
                                           0,    10,   44, 19, 20,   21,   22,   0xAA};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(image[i], expected[i]) << i;
  for (std::size_t i = expected.size(); i < image.size(); ++i) ASSERT_EQ(image[i], 0xAA) << i;
}

TEST_F(GpsCommit, ConversionsAndCuts) {
  struct Case {
    const char* legend;
    // A pointer to member lets each row name the one text it sets; the other fields keep their
    // defaults.
    std::string NumericFieldTexts::*field;
    const char* text;
    int pos;
    int width;
    int value;
  };
  // A value too large for its field loses its high bits without an error: 65537 becomes 1 in 16
  // bits, 300 becomes 44 in 8, and -1 becomes 0xFF. An empty field is committed as 0.
  const std::vector<Case> cases{
      {"hex upper", &NumericFieldTexts::e_tf, "1F", pos::kTf, 1, 31},
      {"hex lower", &NumericFieldTexts::e_tf, "1f", pos::kTf, 1, 31},
      {"hex small letter", &NumericFieldTexts::e_tf, "a", pos::kTf, 1, 10},
      {"pin upper", &NumericFieldTexts::e_pin, "BEEF", pos::kPin, 2, 0xBEEF},
      {"pin lower", &NumericFieldTexts::e_pin, "beef", pos::kPin, 2, 0xBEEF},
      {"sim pin leading zero", &NumericFieldTexts::e_sPin, "0042", pos::kSPin, 2, 42},
      {"sim pin cut to 16 bits", &NumericFieldTexts::e_sPin, "65537", pos::kSPin, 2, 1},
      {"EEPROM id cut", &NumericFieldTexts::e_eId, "300", pos::kEId, 1, 44},
      {"test time cut", &NumericFieldTexts::e_TT, "300", pos::kTT, 1, 44},
      {"response time full", &NumericFieldTexts::e_Rt, "65535", pos::kRt, 2, 0xFFFF},
      {"response time cut", &NumericFieldTexts::e_Rt, "65536", pos::kRt, 2, 0},
      {"partial digits", &NumericFieldTexts::e_Bl, "12x4", pos::kBl, 1, 12},
      {"empty unchecked field", &NumericFieldTexts::e_ufc, "", pos::kUfc, 1, 0},
      {"empty pin", &NumericFieldTexts::e_pin, "", pos::kPin, 2, 0},
      {"negative", &NumericFieldTexts::e_115, "-1", pos::k115, 1, 0xFF},
  };
  for (const auto& c : cases) {
    NumericFieldTexts f;
    f.*c.field = c.text;
    // Without the refill, a byte left by the previous row could satisfy this one.
    image.fill(0xAA);
    commitNumericFields(f, image);
    int value = at(c.pos);
    // Puts the two bytes together in the order the commit stores them, low byte first.
    if (c.width == 2) value |= at(c.pos + 1) << 8;
    EXPECT_EQ(value, c.value) << c.legend;
  }
}

TEST_F(GpsCommit, ZoneAndContactIdBytes) {
  struct Case {
    std::array<bool, 3> zones;
    bool cid, sia;
    std::uint8_t zoneByte, contactByte;
  };
  // The zones take bits 0 to 2, and bit 3 is set in every row, even with no zone on: zones 1 and 3
  // give 1 + 4 + 8 = 0x0D. In the contact byte, contactIdOn is bit 0 and siaIpFormat bit 2, and
  // neither depends on the other.
  const std::vector<Case> cases{
      {{false, false, false}, false, false, 0x08, 0x00},
      {{true, false, true}, true, true, 0x0D, 0x05},
      {{true, true, true}, true, false, 0x0F, 0x01},
      {{false, true, false}, false, true, 0x0A, 0x04},
  };
  for (const auto& c : cases) {
    NumericFieldTexts f;
    f.zones = c.zones;
    f.contactIdOn = c.cid;
    f.siaIpFormat = c.sia;
    commitNumericFields(f, image);
    EXPECT_EQ(at(pos::kZones), c.zoneByte);
    EXPECT_EQ(at(pos::kContactID), c.contactByte);
  }
}

class GcfFile : public ::testing::Test {
 protected:
  test::TempWorkDir dir;
};

TEST_F(GcfFile, SaveWritesKeysInOrderAndLoadReadsThemBack) {
  GcfSettings s;
  int n = 0;
  // Each key gets its own text, so two keys swapped on saving or loading would show.
  for (const char* key : kGcfTextKeys) s.texts[key] = "v" + std::to_string(n++);
  // The escape ends after FC because r is not a hexadecimal digit.
  s.texts["e_Op_name"] = "J\xFCrgen";  // bytes, not UTF-8
  s.texts["e_sPin"] = "0042";
  s.zones = {true, false, true};
  s.forceOfflineBatLow = false;
  s.forceOfflinePwrFail = true;
  s.contactIdOn = true;
  s.siaIpFormat = true;
  s.inOut3 = 2;
  s.inOut4 = -1;
  IniFile file(dir.file("a.gcf"));
  saveGcf(file, s);

  // Reads the raw file, so that key order and spelling are checked without going through loadGcf.
  const std::string content = dir.read("a.gcf");
  std::size_t last = content.find("[GCF]");
  ASSERT_NE(last, std::string::npos);
  std::vector<std::string> keys(kGcfTextKeys.begin(), kGcfTextKeys.end());
  for (const char* k :
       {"e_z24", "M_GFG_Reg", "ContactID_module_ON", "IN_OUT3_config", "IN_OUT4_config"})
    keys.push_back(k);
  for (const auto& key : keys) {
    // Each search starts at the previous match, which enforces the order. The line break and the
    // equals sign keep a key from matching inside a longer one.
    const std::size_t at = content.find("\n" + key + "=", last);
    ASSERT_NE(at, std::string::npos) << key;
    last = at;
  }
  // The file holds the bare zone bits, 1 + 4 = 5, without the 0x08 that the image byte carries.
  EXPECT_NE(content.find("e_z24=5"), std::string::npos);
  EXPECT_NE(content.find("M_GFG_Reg=4"), std::string::npos);
  EXPECT_NE(content.find("ContactID_module_ON=5"), std::string::npos);
  EXPECT_NE(content.find("IN_OUT4_config=-1"), std::string::npos);
  EXPECT_NE(content.find("e_Op_name=J\xFCrgen"), std::string::npos);
  // The EEPROM id is not among the saved keys.
  EXPECT_EQ(content.find("e_eId"), std::string::npos);

  const GcfSettings back = loadGcf(file);
  EXPECT_EQ(back.texts, s.texts);
  EXPECT_EQ(back.zones, s.zones);
  EXPECT_EQ(back.forceOfflineBatLow, false);
  EXPECT_EQ(back.forceOfflinePwrFail, true);
  EXPECT_EQ(back.contactIdOn, true);
  EXPECT_EQ(back.siaIpFormat, true);
  EXPECT_EQ(back.inOut3, 2);
  EXPECT_EQ(back.inOut4, -1);
}

TEST_F(GcfFile, MissingKeysReadAsEmptyOrZeroAndIndexesAreClamped) {
  // Numbers may be written with $ or 0x: $7 sets all three zones, and 0x6 is 2 + 4, both offline
  // flags. Text that is no number reads as 0, so "junk" leaves the contact flag off.
  dir.write("b.gcf",
            "[GCF]\r\ne_Rt=5\r\ne_z24=$7\r\nM_GFG_Reg=0x6\r\nIN_OUT3_config=9\r\n"
            "IN_OUT4_config=-5\r\nContactID_module_ON=junk\r\n");
  const GcfSettings s = loadGcf(IniFile(dir.file("b.gcf")));
  EXPECT_EQ(s.texts.at("e_Rt"), "5");
  EXPECT_EQ(s.texts.at("e_APN"), "");
  // Missing keys still get an entry with empty text, so at() does not throw for a known key.
  EXPECT_EQ(s.texts.size(), kGcfTextKeys.size());
  EXPECT_EQ(s.zones, (std::array<bool, 3>{true, true, true}));
  EXPECT_TRUE(s.forceOfflineBatLow);
  EXPECT_TRUE(s.forceOfflinePwrFail);
  EXPECT_FALSE(s.contactIdOn);
  EXPECT_EQ(s.inOut3, 6);
  EXPECT_EQ(s.inOut4, -1);

  // A file that does not exist loads like an empty one, with both indexes at 0 and not at -1.
  const GcfSettings none = loadGcf(IniFile(dir.file("missing.gcf")));
  EXPECT_EQ(none.zones, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(none.inOut3, 0);
  EXPECT_EQ(none.inOut4, 0);
  for (const auto& [key, value] : none.texts) EXPECT_EQ(value, "") << key;
}

TEST_F(GcfFile, AnUnwritableFileRaisesTheIniError) {
  // A plain file stands where the path needs a directory, so the save cannot create its target.
  dir.write("afile", "not a directory");
  const std::string path = dir.file("afile/x.gcf");
  IniFile file(path);
  try {
    saveGcf(file, GcfSettings{});
    // Reached only when saveGcf returns normally; without it, a save that failed silently would
    // pass the test.
    FAIL() << "the save reported success";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
}

// Indexes are limited to -1 to 6 at both ends, and -1 itself is a valid result that must not be
// raised to 0.
TEST(GpsItems, ClampItemIndex) {
  EXPECT_EQ(clampItemIndex(-5), -1);
  EXPECT_EQ(clampItemIndex(-1), -1);
  EXPECT_EQ(clampItemIndex(0), 0);
  EXPECT_EQ(clampItemIndex(6), 6);
  EXPECT_EQ(clampItemIndex(9), 6);
}

}  // namespace
}  // namespace tovral
