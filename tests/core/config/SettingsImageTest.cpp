// The general-settings image without a device: address map, transfer orders,
// and how the image turns into what the dialog shows and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/config/SettingsImage.h"

namespace tovral {
namespace {

TEST(SettingsAddressMap, PositionsAndAddresses) {
  const std::pair<int, int> pairs[] = {
      {0, 74},    {1, 75},    {2, 118},   {3, 78},    {8, 83},    {9, 85},    {13, 89},
      {16, 92},   {17, 93},   {18, 255},  {19, 112},  {22, 115},  {23, 117},  {24, 152},
      {66, 194},  {67, 200},  {88, 221},  {103, 236}, {121, 254}, {122, 256}, {189, 323},
      {190, 352}, {238, 400}, {240, 401}, {255, 416},
  };
  for (const auto& [position, address] : pairs) {
    EXPECT_EQ(addressOfPosition(position), address) << "position " << position;
    EXPECT_EQ(positionOfAddress(address), position) << "address " << address;
  }
  for (int position : {239, 256, 257, 258, 259, -1, 260})
    EXPECT_FALSE(addressOfPosition(position)) << "position " << position;
  for (int address : {0, 73, 76, 77, 84, 94, 111, 116, 119, 151, 195, 199, 324, 351, 417})
    EXPECT_FALSE(positionOfAddress(address)) << "address " << address;
}

TEST(SettingsOrders, ReadAndWriteOrders) {
  const auto& read = settingsReadOrder();
  const auto& write = settingsWriteOrder();
  ASSERT_EQ(read.size(), 255u);
  ASSERT_EQ(write.size(), 238u);
  const std::vector<int> head = {74, 75, 78, 79, 80, 81,  82,  83,  85,  86,  87,  88,
                                 89, 90, 91, 92, 93, 117, 118, 112, 113, 114, 115, 152};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), read.begin()));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), write.begin()));
  EXPECT_EQ(read.back(), 416);

  std::vector<int> expectedWrite;
  std::copy_if(read.begin(), read.end(), std::back_inserter(expectedWrite),
               [](int a) { return !(a >= 221 && a <= 236) && a != 255; });
  EXPECT_EQ(write, expectedWrite);

  std::set<int> positions;
  for (int address : read) {
    ASSERT_TRUE(positionOfAddress(address)) << address;
    positions.insert(*positionOfAddress(address));
  }
  EXPECT_EQ(positions.size(), 255u);  // every position but 239 and the tail
  EXPECT_FALSE(positions.count(239));
}

SettingsImageBytes deviceOrder(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
  SettingsImageBytes image{};
  for (const auto& [address, value] : bytes) image[*positionOfAddress(address)] = value;
  swapPinBytes(image);
  return image;
}

TEST(SettingsView, NumbersInTheirShownForm) {
  const auto image = deviceOrder({{74, 0x90},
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
                                  {115, 200}});
  const SettingsView view = imageToView(image);
  EXPECT_EQ(view.texts.at("e_Rt"), "400");
  EXPECT_EQ(view.texts.at("e_pin"), "12AB");  // address 89 gives the first two digits
  EXPECT_EQ(view.texts.at("e_sPin"), "0123");
  EXPECT_EQ(view.texts.at("e_tf"), "AB");
  EXPECT_EQ(view.texts.at("e_ufc"), "0F");
  EXPECT_EQ(view.texts.at("e_eId"), "255");
  EXPECT_EQ(view.texts.at("e_TT"), "7");
  EXPECT_EQ(view.texts.at("e_Siz"), "25");
  EXPECT_EQ(view.texts.at("e__TfCID"), "9");
  EXPECT_EQ(view.texts.at("e_112"), "1");
  EXPECT_EQ(view.texts.at("e_115"), "200");
  EXPECT_EQ(view.texts.at("e_Bl"), "0");
}

TEST(SettingsView, PinBytesSwapBackToDeviceOrder) {
  SettingsImageBytes image{};
  image[13] = 0x34;  // machine order: 0x1234
  image[14] = 0x12;
  image[15] = 0xD2;  // 1234 decimal
  image[16] = 0x04;
  swapPinBytes(image);
  EXPECT_EQ(image[13], 0x12);
  EXPECT_EQ(image[14], 0x34);
  EXPECT_EQ(image[15], 0x04);
  EXPECT_EQ(image[16], 0xD2);
  EXPECT_EQ(image[0], 0);  // e_Rt is low byte first everywhere
}

TEST(SettingsView, InOutItems) {
  const std::pair<std::uint8_t, int> shown[] = {
      {0x00, 0}, {0x01, 1}, {0x06, 2}, {0x08, 4}, {0x20, 6},
      {0x30, 5}, {0x40, 0}, {0x80, 0}, {0xC0, 0}, {0xFF, 1},
  };
  for (const auto& [bits, item] : shown) EXPECT_EQ(inOutItem(bits), item) << int(bits);
  const std::pair<int, std::uint8_t> written[] = {
      {0, 0x00}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {6, 0x20}, {-1, 0x00},
  };
  for (const auto& [item, bits] : written) EXPECT_EQ(inOutBits(item), bits) << item;

  SettingsImageBytes image{};
  image[pos::kIO3] = 0x06;
  image[pos::kIO4] = 0x40;
  SettingsView view = imageToView(image);
  EXPECT_EQ(view.io3Item, 2);
  EXPECT_EQ(view.io4Item, 0);
  view.io3Item = 6;
  viewIntoImage(view, image);
  EXPECT_EQ(image[pos::kIO3], 0x20);
  EXPECT_EQ(image[pos::kIO4], 0x00);
}

TEST(SettingsView, BitsOfZonesContactIdAndOffline) {
  SettingsImageBytes image{};
  image[pos::kZones] = 0x0D;
  image[pos::kContactID] = 0x05;
  image[pos::kOffline] = 0x06;
  SettingsView view = imageToView(image);
  EXPECT_EQ(view.zones, (std::array<bool, 3>{true, false, true}));
  EXPECT_TRUE(view.cidOn);
  EXPECT_TRUE(view.siaFor);
  EXPECT_TRUE(view.offlineBatLow);
  EXPECT_TRUE(view.offlinePwrFail);

  image[pos::kZones] = 0x08;
  EXPECT_EQ(imageToView(image).zones, (std::array<bool, 3>{false, false, false}));

  struct Offline {
    bool batLow, pwrFail;
    std::uint8_t byte;
  };
  for (const auto& c : {Offline{false, false, 0x01}, Offline{true, false, 0x03},
                        Offline{false, true, 0x05}, Offline{true, true, 0x07}}) {
    image[pos::kOffline] = 0x00;
    view.offlineBatLow = c.batLow;
    view.offlinePwrFail = c.pwrFail;
    viewIntoImage(view, image);
    EXPECT_EQ(image[pos::kOffline], c.byte);
  }
}

TEST(SettingsView, TransferLeavesTheDialogsBytesAlone) {
  SettingsImageBytes image{};
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(0x41 + i % 26);
  const SettingsImageBytes before = image;
  viewIntoImage(imageToView(image), image);
  for (int position = 0; position <= 22; ++position) {
    if (position == pos::kIO3 || position == pos::kIO4) continue;
    EXPECT_EQ(image[position], before[position]) << "position " << position;
  }
  EXPECT_EQ(image[pos::kUnshown], before[pos::kUnshown]);
  for (int position = 88; position <= 103; ++position)  // Tlf Number
    EXPECT_EQ(image[position], before[position]);
}

TEST(SettingsView, TextSlots) {
  SettingsImageBytes image{};
  SettingsView view;
  view.texts["e_U01_Tlf"] = "+4912345678901234";  // as long as its slot: no zero byte
  view.texts["e_U02_Tlf"] = "+1";
  view.texts["e_APN"] = std::string(30, 'a');  // longer than its slot: cut to 27
  view.texts["e_Domain_Name"] = std::string(33, 'd');
  view.texts["e_DNS_S_IP"] = "10.0.0.1";
  viewIntoImage(view, image);
  EXPECT_EQ(image[138], '4');
  EXPECT_EQ(image[139], '+');
  EXPECT_EQ(image[50], 'a');
  EXPECT_EQ(image[51], 0);  // e_Sim starts here, untouched
  EXPECT_EQ(image[239], 'd');

  const SettingsView shown = imageToView(image);
  EXPECT_EQ(shown.texts.at("e_U01_Tlf"), "+4912345678901234");
  EXPECT_EQ(shown.texts.at("e_U02_Tlf"), "+1");
  EXPECT_EQ(shown.texts.at("e_APN"), std::string(26, 'a'));  // 26 of the 27 bytes are shown
  EXPECT_EQ(shown.texts.at("e_DNS_S_IP"), "10.0.0.1");
  EXPECT_EQ(shown.texts.at("e_Sim"), "");

  // A slot is zero-filled before the text goes in: nothing of a longer text stays.
  view.texts["e_U02_Tlf"] = "+44";
  image[139 + 10] = 'Z';
  viewIntoImage(view, image);
  EXPECT_EQ(imageToView(image).texts.at("e_U02_Tlf"), "+44");
  EXPECT_EQ(image[149], 0);

  // Bytes after a zero are not shown; a slot without a control's text is left alone.
  SettingsImageBytes raw{};
  const std::string login = std::string("user\0xyz", 8);
  std::copy(login.begin(), login.end(), raw.begin() + 104);
  SettingsView none;
  viewIntoImage(none, raw);
  EXPECT_EQ(imageToView(raw).texts.at("e_Login"), "user");
  EXPECT_EQ(raw[109], 'x');
}

TEST(SettingsView, TlfNumberIsShownButNeverTakenBack) {
  SettingsImageBytes image{};
  const std::string number = "+15550100999";
  std::copy(number.begin(), number.end(), image.begin() + 88);
  SettingsView view = imageToView(image);
  EXPECT_EQ(view.texts.at("e_TlfIp"), number);
  view.texts["e_TlfIp"] = "changed";
  viewIntoImage(view, image);
  EXPECT_EQ(imageToView(image).texts.at("e_TlfIp"), number);
}

}  // namespace
}  // namespace tovral
