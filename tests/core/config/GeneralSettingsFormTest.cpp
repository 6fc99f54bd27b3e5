// The general-settings form without a window: its table of fields, what it
// shows of an image and what it puts back, and .gcf files.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/config/GeneralSettingsForm.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"

namespace tovral {
namespace {

// --- the table ------------------------------------------------------------------

TEST(SettingsFormTable, EveryImageByteBelongsToOneFieldAtMost) {
  // Maps a position to the name of the field that claimed it first. The three tables of fields are
  // entered one after another, and afterwards the gaps in the map are checked as well.
  std::map<int, std::string> owner;
  // A second claim is accepted only under the same name. A failed ASSERT leaves this lambda alone,
  // so the test goes on with the next position and can report several clashes in one run.
  auto own = [&owner](int position, const std::string& name) {
    ASSERT_GE(position, 0);
    ASSERT_LT(position, 260);
    const auto [it, fresh] = owner.emplace(position, name);
    if (!fresh) {
      EXPECT_EQ(it->second, name) << "position " << position << " also " << name;
    }
  };
  for (const auto& f : editFields()) {
    // Texts take their whole slot and single-byte numbers take one position. The remaining shapes,
    // such as the response time and the PINs, are words of two bytes. A new shape of another width
    // would need its own branch here.
    const int bytes = f.shape == FieldShape::Text                                      ? f.slotBytes
                      : (f.shape == FieldShape::Decimal || f.shape == FieldShape::Hex) ? 1
                                                                                       : 2;
    for (int i = 0; i < bytes; ++i) own(f.position + i, f.name);
  }
  // Check boxes share their bytes with one another, and with nothing else.
  for (const auto& c : checkFields()) own(c.position, "check bits");
  for (const auto& c : choiceFields()) own(c.position, c.control);
  // Only position 7 (never shown) and what lies beyond the DNS slot are nobody's.
  for (int position = 0; position < 260; ++position) {
    // Besides position 7 this leaves 257, 258 and 259 without an owner. A field that is added or
    // moved must keep this pattern, or the expectation has to change with it.
    const bool unowned = position == 7 || position > 256;
    EXPECT_EQ(owner.count(position) == 0, unowned) << "position " << position;
  }
}

TEST(SettingsFormTable, FieldsByName) {
  // A set drops duplicates, so a name used twice would make it smaller than the field count.
  std::set<std::string> names;
  for (const auto& f : editFields()) names.insert(f.name);
  EXPECT_EQ(names.size(), kEditFieldCount);
  // Must be an ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(findEditField("e_TT"), nullptr);
  EXPECT_EQ(findEditField("e_TT")->range, 8);
  EXPECT_EQ(findEditField("e_DNS_S_IP")->filter, KeyFilter::DigitsAndDots);
  EXPECT_EQ(findEditField("e_nothing"), nullptr);

  GeneralSettingsForm form;
  form.text("e_APN") = "apn";
  form.check("e_z24", 2) = true;
  form.check("e_SIA_for") = true;
  form.choice("e_IO4cfg") = 5;
  EXPECT_EQ(form.text("e_APN"), "apn");
  EXPECT_TRUE(form.check("e_z24", 2));
  EXPECT_FALSE(form.check("e_z24", 1));
  EXPECT_EQ(form.choice("e_IO4cfg"), 5);
  // -1 means that nothing is chosen and differs from item 0. It is what a form holds before an
  // image is put into it.
  EXPECT_EQ(form.choice("e_IO3cfg"), -1);  // a fresh form chooses nothing
  // The accessors throw on an unknown name, unlike findEditField, which returns null. Zone 4 is
  // refused in the same way, as it is fixed and has no box to tick.
  EXPECT_THROW(form.text("e_nothing"), std::invalid_argument);
  EXPECT_THROW(form.check("e_z24", kFixedZoneItem), std::invalid_argument);
}

// --- image to form ----------------------------------------------------------------

SettingsImageBytes atAddresses(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
  // Lets a test name device addresses while the image is indexed by position. Bytes not given stay
  // zero. An address must have a position, since the result is dereferenced without a check.
  SettingsImageBytes image{};
  for (const auto& [address, value] : bytes) image[*positionOfAddress(address)] = value;
  return image;
}

TEST(SettingsFormShown, NumbersInTheirShownForm) {
  // The response time is stored low byte first: 0x90 + 0x01 * 256 = 400. The second PIN is 0x007B
  // = 123, padded to "0123". Hex fields show two capital digits, so 0x0f becomes "0F".
  const auto form = imageToForm(atAddresses({{74, 0x90},
                                             {75, 0x01},
                                             {89, 0x12},
                                             {90, 0xAB},
                                             {91, 0x00},
                                             {92, 0x7B},
                                             {88, 0xab},
                                             {93, 0x0f},
                                             {255, 255},
                                             {85, 7},
                                             {118, 25},
                                             {78, 9},
                                             {112, 1},
                                             {115, 200}}));
  const std::vector<std::pair<const char*, const char*>> shown{
      {"e_Rt", "400"},    {"e_pin", "12AB"},  // address 89 gives the first two digits
      {"e_sPin", "0123"}, {"e_tf", "AB"},    {"e_ufc", "0F"}, {"e_eId", "255"}, {"e_TT", "7"},
      {"e_Siz", "25"},    {"e__TfCID", "9"}, {"e_112", "1"},  {"e_115", "200"}, {"e_Bl", "0"},
  };
  for (const auto& [name, text] : shown) EXPECT_EQ(form.text(name), text) << name;
}

TEST(SettingsFormShown, NothingReadShowsZerosAndEmptyTexts) {
  const GeneralSettingsForm form = imageToForm(SettingsImageBytes{});
  for (const auto& f : editFields()) {
    // The zero text depends on the shape: hex bytes have two digits, both kinds of PIN have four,
    // and plain numbers have one.
    const std::string zero = f.shape == FieldShape::Text         ? ""
                             : f.shape == FieldShape::Hex        ? "00"
                             : f.shape == FieldShape::HexWord    ? "0000"
                             : f.shape == FieldShape::PaddedWord ? "0000"
                                                                 : "0";
    EXPECT_EQ(form.text(f.name), zero) << f.name;
  }
  // A zero byte shows as item 0, so a form made from an empty image differs from a fresh one,
  // which has -1 here.
  EXPECT_EQ(form.choices, (std::array<int, 2>{0, 0}));
  for (bool checked : form.checks) EXPECT_FALSE(checked);
}

TEST(SettingsFormShown, InOutItems) {
  // The lowest set bit among bits 0 to 5 decides, and the item is its number plus one. 0x06 has
  // bits 1 and 2, so bit 1 wins and gives item 2; 0x30 gives bit 4 and item 5. Bits 6 and 7 are
  // ignored, so 0xC0 shows as item 0.
  const std::pair<std::uint8_t, int> shown[] = {
      {0x00, 0}, {0x01, 1}, {0x06, 2}, {0x08, 4}, {0x20, 6},
      {0x30, 5}, {0x40, 0}, {0x80, 0}, {0xC0, 0}, {0xFF, 1},
  };
  for (const auto& [bits, item] : shown) EXPECT_EQ(inOutItem(bits), item) << int(bits);
  // The way back sets one bit, 1 << (item - 1), so item 3 becomes 0x04. Both item 0 and "nothing
  // chosen" write a zero byte.
  const std::pair<int, std::uint8_t> written[] = {
      {0, 0x00}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {6, 0x20}, {-1, 0x00},
  };
  for (const auto& [item, bits] : written) EXPECT_EQ(inOutBits(item), bits) << item;

  // Going through the form reduces a byte to what an item can express. 0x40 shows as item 0 and
  // comes back as 0x00, even though that field was not edited.
  SettingsImageBytes image{};
  image[5] = 0x06;
  image[6] = 0x40;
  GeneralSettingsForm form = imageToForm(image);
  EXPECT_EQ(form.choice("e_IO3cfg"), 2);
  EXPECT_EQ(form.choice("e_IO4cfg"), 0);
  form.choice("e_IO3cfg") = 6;
  formIntoImage(form, image);
  EXPECT_EQ(image[5], 0x20);
  EXPECT_EQ(image[6], 0x00);
}

TEST(SettingsFormShown, BitsOfZonesContactIdAndOffline) {
  SettingsImageBytes image{};
  // 0x0D is 1 + 4 + 8: zones 1, 3 and 4. In the contact byte, 0x05 is bit 0 for e_CID_ON and bit 2
  // for e_SIA_for. In the offline byte, 0x06 sets bits 1 and 2, which are the two register boxes.
  image[8] = 0x0D;
  image[4] = 0x05;
  image[23] = 0x06;
  const GeneralSettingsForm form = imageToForm(image);
  EXPECT_TRUE(form.check("e_z24", 0));
  EXPECT_FALSE(form.check("e_z24", 1));
  EXPECT_TRUE(form.check("e_z24", 2));
  EXPECT_TRUE(form.check("e_CID_ON"));
  EXPECT_TRUE(form.check("e_SIA_for"));
  EXPECT_TRUE(form.check("c_M_GFG_Reg_2"));
  EXPECT_TRUE(form.check("c_M_GFG_Reg_4"));

  // The fixed bit must not leak into one of the three boxes the form has.
  image[8] = 0x08;  // zone 4 alone
  const GeneralSettingsForm zone4 = imageToForm(image);
  for (int z = 0; z < 3; ++z) EXPECT_FALSE(zone4.check("e_z24", z)) << z;
}

// --- form to image -------------------------------------------------------------------

class SettingsFormTaken : public ::testing::Test {
 protected:
  // 0xAA marks bytes that formIntoImage leaves alone. In a zero-filled image they would look the
  // same as cleared ones.
  SettingsFormTaken() { image.fill(0xAA); }
  SettingsImageBytes image;
};

TEST_F(SettingsFormTaken, EveryFieldLandsAtItsPlace) {
  // Starts from a fresh form and not from an image, so e_IO4cfg is still -1 and e_z24 item 1 is
  // still unticked. The expected bytes below show both.
  GeneralSettingsForm form;
  const std::vector<std::pair<const char*, const char*>> texts{
      {"e_Rt", "258"},  {"e_Siz", "5"},  {"e__TfCID", "3"}, {"e_TT", "9"},      {"e_Bl", "10"},
      {"e_bn", "11"},   {"e_tf", "1f"},  {"e_pin", "12aB"}, {"e_sPin", "0123"}, {"e_ufc", "0a"},
      {"e_eId", "300"}, {"e_112", "19"}, {"e_113", "20"},   {"e_114", "21"},    {"e_115", "22"}};
  for (const auto& [name, text] : texts) form.text(name) = text;
  form.check("e_z24", 0) = true;
  form.check("e_z24", 2) = true;
  form.check("e_CID_ON") = true;
  form.check("e_SIA_for") = true;
  form.check("c_M_GFG_Reg_4") = true;
  form.choice("e_IO3cfg") = 3;
  form.text("e_APN") = "net";
  form.text("e_TlfIp") = "never taken";
  formIntoImage(form, image);

  // The PINs go high byte first, the response time low byte first; position 7
  // keeps what was read.
  const std::vector<std::uint8_t> expected{0x02, 0x01, 5,  3,    0x05, 0x04, 0x00, 0xAA, 0x0D, 9,
                                           10,   11,   31, 0x12, 0xAB, 0x00, 123,  10,   44,   19,
                                           20,   21,   22, 0x05, 'n',  'e',  't',  0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(image[i], expected[i]) << i;
  // The slot keeps its fill although the form holds "never taken" for it, so the field is skipped
  // on the way back and not cleared.
  for (int i = 88; i < 104; ++i) EXPECT_EQ(image[i], 0xAA) << "Tlf Number, position " << i;
  // These positions lie in slots whose text is short or empty. They must turn from 0xAA to zero,
  // so that no old bytes remain behind a text.
  for (int i : {50, 51, 66, 121, 189, 239, 240, 256}) EXPECT_EQ(image[i], 0) << i;  // empty slots
  for (int i : {257, 258, 259}) EXPECT_EQ(image[i], 0xAA) << i;
}

TEST_F(SettingsFormTaken, ConversionsAndCuts) {
  struct Case {
    const char* legend;
    const char* field;
    const char* text;
    int position;
    int width;  // 2: low byte first, -2: high byte first
    int value;
  };
  // Numbers are cut to the width of their place and not limited to its maximum: 65537 leaves 1,
  // 65536 leaves 0 and "-1" leaves 0xFF. Reading stops at the first character that is not a digit,
  // so "12x4" gives 12, and an empty text gives 0.
  const std::vector<Case> cases{
      {"hex upper", "e_tf", "1F", 12, 1, 31},
      {"hex lower", "e_tf", "1f", 12, 1, 31},
      {"hex small letter", "e_tf", "a", 12, 1, 10},
      {"pin upper", "e_pin", "BEEF", 13, -2, 0xBEEF},
      {"pin lower", "e_pin", "beef", 13, -2, 0xBEEF},
      {"sim pin leading zero", "e_sPin", "0042", 15, -2, 42},
      {"sim pin cut to 16 bits", "e_sPin", "65537", 15, -2, 1},
      {"EEPROM id cut", "e_eId", "300", 18, 1, 44},
      {"test time cut", "e_TT", "300", 9, 1, 44},
      {"response time full", "e_Rt", "65535", 0, 2, 0xFFFF},
      {"response time cut", "e_Rt", "65536", 0, 2, 0},
      {"partial digits", "e_Bl", "12x4", 10, 1, 12},
      {"empty unchecked field", "e_ufc", "", 17, 1, 0},
      {"empty pin", "e_pin", "", 13, -2, 0},
      {"negative", "e_115", "-1", 22, 1, 0xFF},
  };
  for (const auto& c : cases) {
    GeneralSettingsForm form;
    form.text(c.field) = c.text;
    // Refilled for each case, so that a byte left by the case before cannot pass for the expected
    // one.
    image.fill(0xAA);
    formIntoImage(form, image);
    int value = image[c.position];
    // Puts the bytes together in the order the field uses. For the PIN "BEEF" the image holds
    // 0xBE, 0xEF, and (0xBE << 8) | 0xEF is 0xBEEF.
    if (c.width == 2) value |= image[c.position + 1] << 8;
    if (c.width == -2) value = (value << 8) | image[c.position + 1];
    EXPECT_EQ(value, c.value) << c.legend;
  }
}

TEST_F(SettingsFormTaken, ZoneContactIdAndOfflineBytes) {
  struct Case {
    std::array<bool, 3> zones;
    bool cid, sia, batLow, pwrFail;
    std::uint8_t zoneByte, contactByte, offlineByte;
  };
  // The zone byte is 1, 2 and 4 for the zones plus a constant 8: zones 1 and 3 give 1 + 4 + 8 =
  // 0x0D. The contact byte is 1 for cid plus 4 for sia. The offline byte is a constant 1, plus 2
  // for batLow and 4 for pwrFail, so pwrFail alone gives 0x05.
  const std::vector<Case> cases{
      {{false, false, false}, false, false, false, false, 0x08, 0x00, 0x01},
      {{true, false, true}, true, true, true, false, 0x0D, 0x05, 0x03},
      {{true, true, true}, true, false, false, true, 0x0F, 0x01, 0x05},
      {{false, true, false}, false, true, true, true, 0x0A, 0x04, 0x07},
  };
  for (const auto& c : cases) {
    GeneralSettingsForm form;
    for (int z = 0; z < 3; ++z) form.check("e_z24", z) = c.zones[std::size_t(z)];
    form.check("e_CID_ON") = c.cid;
    form.check("e_SIA_for") = c.sia;
    form.check("c_M_GFG_Reg_2") = c.batLow;
    form.check("c_M_GFG_Reg_4") = c.pwrFail;
    // Starting from 0xFF shows that the three bytes are built anew from the boxes and not merged
    // with what was read.
    image.fill(0xFF);  // other bits of the bytes do not survive
    formIntoImage(form, image);
    EXPECT_EQ(image[8], c.zoneByte);
    EXPECT_EQ(image[4], c.contactByte);
    EXPECT_EQ(image[23], c.offlineByte);
  }
}

TEST_F(SettingsFormTaken, TextSlots) {
  image.fill(0);
  GeneralSettingsForm form = imageToForm(image);
  // The slot covers positions 122 to 138. The 17 characters fill it, so its end and not a zero
  // byte ends the text. The next slot starts at 139 and must not be overrun.
  form.text("e_U01_Tlf") = "+4912345678901234";  // as long as its slot: no zero byte
  form.text("e_U02_Tlf") = "+1";
  form.text("e_APN") = std::string(30, 'a');  // longer than its slot: cut to 27
  form.text("e_Domain_Name") = std::string(33, 'd');
  form.text("e_DNS_S_IP") = "10.0.0.1";
  formIntoImage(form, image);
  EXPECT_EQ(image[138], '4');
  EXPECT_EQ(image[139], '+');
  EXPECT_EQ(image[50], 'a');
  EXPECT_EQ(image[51], 0);  // e_Sim starts here
  EXPECT_EQ(image[239], 'd');

  // Reading back has limits of its own. The APN slot accepts 27 bytes but shows 26, while the
  // phone number shows its full 17.
  const GeneralSettingsForm shown = imageToForm(image);
  EXPECT_EQ(shown.text("e_U01_Tlf"), "+4912345678901234");
  EXPECT_EQ(shown.text("e_U02_Tlf"), "+1");
  EXPECT_EQ(shown.text("e_APN"), std::string(26, 'a'));  // 26 of the 27 bytes are shown
  EXPECT_EQ(shown.text("e_DNS_S_IP"), "10.0.0.1");
  EXPECT_EQ(shown.text("e_Sim"), "");

  // A slot is zero-filled before the text goes in: nothing of a longer text stays.
  form.text("e_U02_Tlf") = "+44";
  // Plants a stray byte inside the slot, well behind the three characters of "+44". Only the zero
  // fill can remove it, because the copied text ends at position 141.
  image[139 + 10] = 'Z';
  formIntoImage(form, image);
  EXPECT_EQ(imageToForm(image).text("e_U02_Tlf"), "+44");
  EXPECT_EQ(image[149], 0);

  // Bytes after a zero are not shown.
  const std::string login = std::string("user\0xyz", 8);
  std::copy(login.begin(), login.end(), image.begin() + 104);
  EXPECT_EQ(imageToForm(image).text("e_Login"), "user");
}

TEST_F(SettingsFormTaken, ShownUnchangedGivesTheBytesBack) {
  // A device image as the form would write it: what is shown and taken back
  // unchanged leaves every byte as it was, position 7 and the Tlf Number too.
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(0x41 + i % 26);
  // These bytes are set to values the form can reproduce. The in/out bytes have a single bit, the
  // zone byte contains the fixed 8 and the offline byte the fixed 1. Other values would come back
  // changed, as the tests above show.
  image[4] = 0x05;
  image[5] = 0x04;
  image[6] = 0x20;
  image[8] = 0x0B;
  image[23] = 0x07;
  // Last bytes of text slots. Where the form shows one byte less than the slot holds, as with the
  // APN ending at 50, a letter here would come back as zero. The phone slots are shown in full and
  // are not listed.
  for (int slotEnd : {50, 66, 71, 87, 103, 112, 121, 239, 256}) image[slotEnd] = 0;
  const SettingsImageBytes before = image;
  formIntoImage(imageToForm(image), image);
  for (std::size_t i = 0; i < image.size(); ++i) EXPECT_EQ(image[i], before[i]) << "position " << i;
}

TEST_F(SettingsFormTaken, TlfNumberIsShownButNeverTakenBack) {
  image.fill(0);
  const std::string number = "+15550100999";
  // Positions 88 to 103 are the Tlf Number's slot. The 12 characters leave zeros behind them,
  // which end the text when it is shown.
  std::copy(number.begin(), number.end(), image.begin() + 88);
  GeneralSettingsForm form = imageToForm(image);
  EXPECT_EQ(form.text("e_TlfIp"), number);
  form.text("e_TlfIp") = "changed";
  formIntoImage(form, image);
  EXPECT_EQ(imageToForm(image).text("e_TlfIp"), number);
}

// --- .gcf files ------------------------------------------------------------------------

class GcfFile : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(GcfFile, SaveWritesKeysInOrderAndLoadReadsThemBack) {
  GeneralSettingsForm form;
  int n = 0;
  // Gives the fields different texts, so two keys mixed up in saving or loading would show as a
  // wrong value.
  for (auto& text : form.texts) text = "v" + std::to_string(n++);
  // The escape ends after FC because 'r' is no hex digit. The single byte must reach the file and
  // come back without any conversion.
  form.text("e_Op_name") = "J\xFCrgen";  // bytes, not UTF-8
  form.text("e_sPin") = "0042";
  form.check("e_z24", 0) = true;
  form.check("e_z24", 2) = true;
  form.check("c_M_GFG_Reg_4") = true;
  form.check("e_CID_ON") = true;
  form.check("e_SIA_for") = true;
  form.choice("e_IO3cfg") = 2;
  form.choice("e_IO4cfg") = -1;
  IniFile file(dir.file("a.gcf"));
  saveGcf(file, form);

  const std::string content = dir.read("a.gcf");
  // Moves forward from key to key. Since a search starts at the previous match, a key that is
  // present but too early in the file is not found and fails the test.
  std::size_t last = content.find("[GCF]");
  ASSERT_NE(last, std::string::npos);
  const std::vector<std::string> keys{"e_Rt",
                                      "e_TT",
                                      "e_Bl",
                                      "e_bn",
                                      "e_tf",
                                      "e_pin",
                                      "e_sPin",
                                      "e_ufc",
                                      "e_Siz",
                                      "e__TfCID",
                                      "e_U01_Tlf",
                                      "e_U02_Tlf",
                                      "e_U03_Tlf",
                                      "e_U04_Tlf",
                                      "e_Op_name",
                                      "e_112",
                                      "e_113",
                                      "e_114",
                                      "e_115",
                                      "e_APN",
                                      "e_Sim",
                                      "e_Port",
                                      "e_IP",
                                      "e_TlfIp",
                                      "e_Login",
                                      "e_PSW",
                                      "e_Domain_Name",
                                      "e_DNS_S_IP",
                                      "e_z24",
                                      "M_GFG_Reg",
                                      "ContactID_module_ON",
                                      "IN_OUT3_config",
                                      "IN_OUT4_config"};
  for (const auto& key : keys) {
    // The leading line break and the "=" tie the match to a whole key at the start of a line, so a
    // key cannot match inside another key or a value.
    const std::size_t at = content.find("\n" + key + "=", last);
    ASSERT_NE(at, std::string::npos) << key;
    last = at;
  }
  // Zones 1 and 3 are saved as 1 + 4 = 5. The fixed bits exist only in the image: neither the 8 of
  // zone 4 nor the 1 of the offline byte is added in the file.
  EXPECT_NE(content.find("e_z24=5"), std::string::npos);
  EXPECT_NE(content.find("M_GFG_Reg=4"), std::string::npos);
  EXPECT_NE(content.find("ContactID_module_ON=5"), std::string::npos);
  EXPECT_NE(content.find("IN_OUT4_config=-1"), std::string::npos);
  EXPECT_NE(content.find("e_Op_name=J\xFCrgen"), std::string::npos);
  // The EEPROM id is left out of the file, and so loading leaves it alone.
  EXPECT_EQ(content.find("e_eId"), std::string::npos);

  GeneralSettingsForm back;
  // Values that could not come from the file. The id has no key there. The Tlf Number does have
  // one, but loading must pass over it and keep what the form shows.
  back.text("e_eId") = "kept";
  back.text("e_TlfIp") = "the device's";
  loadGcf(file, back);
  for (const auto& f : editFields()) {
    const std::string name = f.name;
    const std::string expected = name == "e_eId"     ? "kept"
                                 : name == "e_TlfIp" ? "the device's"
                                                     : form.text(name);
    EXPECT_EQ(back.text(name), expected) << name;
  }
  EXPECT_EQ(back.checks, form.checks);
  EXPECT_EQ(back.choices, form.choices);
}

TEST_F(GcfFile, MissingKeysReadAsEmptyOrZeroAndIndexesAreClamped) {
  // Numbers may be written in hex as "$7" or "0x6". Indexes outside the range are brought to its
  // nearest end, so 9 becomes 6 and -5 becomes -1. A value that is no number counts as 0, which
  // unticks the contact box set below.
  dir.write("b.gcf",
            "[GCF]\r\ne_Rt=5\r\ne_z24=$7\r\nM_GFG_Reg=0x6\r\nIN_OUT3_config=9\r\n"
            "IN_OUT4_config=-5\r\nContactID_module_ON=junk\r\ne_ufc=XYZ123456\r\n");
  GeneralSettingsForm form;
  // With "old" in all the texts, a missing key that empties its field can be told from a field
  // that loading does not touch, such as e_eId.
  for (auto& text : form.texts) text = "old";
  form.check("e_CID_ON") = true;
  loadGcf(IniFile(dir.file("b.gcf")), form);
  EXPECT_EQ(form.text("e_Rt"), "5");
  EXPECT_EQ(form.text("e_ufc"), "XYZ123456");  // neither filtered nor cut
  EXPECT_EQ(form.text("e_APN"), "");
  EXPECT_EQ(form.text("e_eId"), "old");
  for (int z = 0; z < 3; ++z) EXPECT_TRUE(form.check("e_z24", z)) << z;
  EXPECT_TRUE(form.check("c_M_GFG_Reg_2"));
  EXPECT_TRUE(form.check("c_M_GFG_Reg_4"));
  EXPECT_FALSE(form.check("e_CID_ON"));
  EXPECT_EQ(form.choice("e_IO3cfg"), 6);
  EXPECT_EQ(form.choice("e_IO4cfg"), -1);

  GeneralSettingsForm none;
  none.check("e_z24", 1) = true;
  none.choice("e_IO3cfg") = 4;
  // A file that does not exist loads like one without keys: no error is raised, the boxes are
  // cleared, and both choices go to item 0 and not to -1.
  loadGcf(IniFile(dir.file("missing.gcf")), none);
  for (bool checked : none.checks) EXPECT_FALSE(checked);
  EXPECT_EQ(none.choices, (std::array<int, 2>{0, 0}));
  for (const auto& f : editFields())
    if (f.inGcf && !f.shownOnly) {
      EXPECT_EQ(none.text(f.name), "") << f.name;
    }
}

TEST_F(GcfFile, AnUnwritableFileRaisesTheIniError) {
  // A regular file used as a directory makes the path impossible to open, even for a user whom
  // file permissions would not stop.
  dir.write("afile", "not a directory");
  const std::string path = dir.file("afile/x.gcf");
  IniFile file(path);
  try {
    saveGcf(file, GeneralSettingsForm{});
    // Reached only when no exception came, so a save that fails silently cannot pass.
    FAIL() << "the save reported success";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": Not a directory");
  }
}

TEST_F(GcfFile, LoadAndSaveAskForTheFileAndShowAFailure) {
  test::ScriptedPrompts prompts;
  GeneralSettingsForm form;
  form.text("e_APN") = "keep";
  // One empty answer for the load and one for the save, as if both file dialogs were cancelled.
  // Both calls then return false, leave the form alone and show no message.
  prompts.answerFile(std::nullopt);
  prompts.answerFile(std::nullopt);
  EXPECT_FALSE(loadGcfFile(form));
  EXPECT_FALSE(saveGcfFile(form));
  EXPECT_EQ(form.text("e_APN"), "keep");
  ASSERT_EQ(prompts.files().size(), 2u);
  for (const FileRequest& request : prompts.files()) {
    EXPECT_EQ(request.filter, "General settings|*.gcf");
    EXPECT_EQ(request.defaultSuffix, "gcf");
    EXPECT_EQ(request.initialName, "*.gcf");
    EXPECT_EQ(request.directory, ".");
    EXPECT_FALSE(request.confirmOverwrite);
  }
  // The requests are kept in the order of the calls, so the first is the load and the second the
  // save.
  EXPECT_FALSE(prompts.files()[0].save);
  EXPECT_TRUE(prompts.files()[1].save);
  EXPECT_TRUE(prompts.messages().empty());

  dir.write("afile", "not a directory");
  // Here a file is chosen but cannot be written. The save turns the exception into an error
  // message, with a full stop added to its text, and returns false as a cancel does.
  prompts.answerFile(dir.file("afile/x.gcf"));
  EXPECT_FALSE(saveGcfFile(form));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text,
            "Unable to write to " + dir.file("afile/x.gcf") + ": Not a directory.");
  EXPECT_EQ(prompts.messages()[0].request.icon, PromptIcon::Error);

  prompts.answerFile(dir.file("ok.gcf"));
  EXPECT_TRUE(saveGcfFile(form));
  // Changing the text between save and load proves that "keep" comes back from the file and was
  // not simply left in the form.
  form.text("e_APN") = "changed";
  prompts.answerFile(dir.file("ok.gcf"));
  EXPECT_TRUE(loadGcfFile(form));
  EXPECT_EQ(form.text("e_APN"), "keep");
}

TEST_F(GcfFile, AppliedToAnImageWithoutADialog) {
  // The device's image: the file changes what it names, the rest stays.
  SettingsImageBytes image{};
  // Position 7, the Tlf Number and the EEPROM id get recognisable values, because applying a file
  // must carry them over. The 'o' at 24 is the start of an old APN that the file replaces.
  image[7] = 0x5A;
  const std::string number = "+15550100999";
  std::copy(number.begin(), number.end(), image.begin() + 88);
  image[18] = 23;  // EEPROM id
  image[24] = 'o';
  dir.write("c.gcf",
            "[GCF]\r\ne_Rt=400\r\ne_pin=12aB\r\ne_sPin=0042\r\ne_TT=300\r\ne_APN=apn.new\r\n"
            "e_TlfIp=not loaded\r\ne_z24=5\r\nM_GFG_Reg=2\r\nIN_OUT3_config=6\r\n");
  applyGcf(IniFile(dir.file("c.gcf")), image);

  EXPECT_EQ(image[0], 0x90);
  EXPECT_EQ(image[1], 0x01);
  EXPECT_EQ(image[13], 0x12);
  EXPECT_EQ(image[14], 0xAB);
  EXPECT_EQ(image[15], 0x00);
  // "0042" is decimal here: 42 and not 0x42, with a zero high byte before it.
  EXPECT_EQ(image[16], 42);
  EXPECT_EQ(image[9], 44);  // 300 cut to a byte, as OK commits it
  EXPECT_EQ(image[5], 0x20);
  // The file has no IN_OUT4_config key, so the choice reads as item 0 and the byte as zero.
  EXPECT_EQ(image[6], 0x00);
  EXPECT_EQ(image[7], 0x5A);
  // Zones 1 and 3 from the file give 5, and the fixed zone 4 adds 8. In the next line the 2 from
  // M_GFG_Reg gets the fixed 1 and becomes 0x03.
  EXPECT_EQ(image[8], 0x0D);
  EXPECT_EQ(image[23], 0x03);
  EXPECT_EQ(image[18], 23);
  EXPECT_EQ(imageToForm(image).text("e_APN"), "apn.new");
  EXPECT_EQ(imageToForm(image).text("e_TlfIp"), number);
  EXPECT_EQ(imageToForm(image).text("e_Login"), "");  // missing key: empty
}

TEST(SettingsItems, ClampItemIndex) {
  // The valid range is -1, for no choice, to 6, the last item. Values inside it pass unchanged,
  // including both ends.
  EXPECT_EQ(clampItemIndex(-5), -1);
  EXPECT_EQ(clampItemIndex(-1), -1);
  EXPECT_EQ(clampItemIndex(0), 0);
  EXPECT_EQ(clampItemIndex(6), 6);
  EXPECT_EQ(clampItemIndex(9), 6);
}

}  // namespace
}  // namespace tovral
