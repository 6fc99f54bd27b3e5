// The general-settings image without a device: address map and transfer orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/config/SettingsImage.h"

namespace tovral {
namespace {

// Checks the map between image positions and device addresses in both directions, then the two
// transfer orders built on it. The map must be reversible for each address in the read order,
// since a transfer finds its image byte through positionOfAddress.
TEST(SettingsAddressMap, PositionsAndAddresses) {
  // Positions do not follow address order: 18 maps to 255, and 19 goes back to 112.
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
  // Position 239 is a hole: 238 and 240 map to the adjacent addresses 400 and 401.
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
  // The write order is the read order without 221 to 236 and 255: 255 - 16 - 1 = 238 addresses.
  std::copy_if(read.begin(), read.end(), std::back_inserter(expectedWrite),
               [](int a) { return !(a >= 221 && a <= 236) && a != 255; });
  EXPECT_EQ(write, expectedWrite);

  std::set<int> positions;
  for (int address : read) {
    ASSERT_TRUE(positionOfAddress(address)) << address;
    // The set drops duplicates, so 255 entries from 255 addresses prove that no two share a
    // position.
    positions.insert(*positionOfAddress(address));
  }
  EXPECT_EQ(positions.size(), 255u);  // every position but 239 and the tail
  EXPECT_FALSE(positions.count(239));
}

}  // namespace
}  // namespace tovral
