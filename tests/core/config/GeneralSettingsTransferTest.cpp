// The general-settings batches against the simulated device: wire order,
// what reaches the device memory, and batches that stop part way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/protocol/ByteExchange.h"
#include "support/ConfigDeviceTest.h"
#include "support/DeviceWire.h"

namespace tovral::test {
namespace {

// Builds the request lines a write batch should send for these addresses, in the order given. Each
// address must have a place in the image, since the result of positionOfAddress is used without a
// check.
std::vector<std::string> writeLines(const std::vector<int>& addresses,
                                    const SettingsImageBytes& image) {
  std::vector<std::string> lines;
  for (int a : addresses) {
    lines.push_back(wireLine(writeRequest(a, image[*positionOfAddress(a)], 2)));
  }
  return lines;
}

using GeneralSettingsTransfer = ConfigDeviceTest;

TEST_F(GeneralSettingsTransfer, ReadEditWriteRoundTrip) {
  device->loadDemo();
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  // Loading and the snapshot come first, so the transcript checked below holds this batch alone.
  device->clearTranscript();

  SettingsImageBytes image{};
  ASSERT_TRUE(ReadGeneralSettings(*link, image));
  EXPECT_EQ(wire(), readLines(settingsReadOrder(), 2));
  for (int address : settingsReadOrder())
    ASSERT_EQ(image[*positionOfAddress(address)], before[address]) << "address " << address;
  // The gauge and the progress text count the batch's bytes.
  EXPECT_EQ(host.gaugeMaximum, 255);
  // One position at the start and one after each byte: 0 to 255 makes 256 entries. The write batch
  // gives 239 in the same way.
  ASSERT_EQ(host.gaugePositions.size(), 256u);
  EXPECT_EQ(host.gaugePositions.front(), 0);
  EXPECT_EQ(host.gaugePositions.back(), 255);
  ASSERT_EQ(host.progressTexts.size(), 256u);
  EXPECT_EQ(host.progressTexts.front(), "Reading byte 0 of 255");
  EXPECT_THAT(host.progressTexts[12], testing::StartsWith("Reading byte 12 of 255"));
  EXPECT_EQ(host.progressTexts.back(), "Reading byte 255 of 255");

  GeneralSettingsForm form = imageToForm(image);
  EXPECT_EQ(form.text("e_Rt"), "400");
  EXPECT_EQ(form.text("e_pin"), "1234");
  EXPECT_EQ(form.text("e_sPin"), "1234");
  EXPECT_EQ(form.text("e_eId"), "23");
  EXPECT_EQ(form.text("e_APN"), "internet.provider.example");
  EXPECT_EQ(form.text("e_TlfIp"), "+15550100999");
  EXPECT_EQ(form.text("e_Domain_Name"), "tracker.example.net");
  EXPECT_EQ(form.choice("e_IO3cfg"), 2);
  EXPECT_EQ(form.choice("e_IO4cfg"), 3);

  // The user's edits.
  form.text("e_TT") = "200";
  form.text("e_pin") = "ABCD";
  form.text("e_eId") = "99";  // never reaches the device
  form.text("e_APN") = "apn.changed";
  // The slot runs from 256 to 272 and the next begins at 273, so this text tests the border
  // between two slots.
  form.text("e_U01_Tlf") = "+4912345678901234";  // 17: fills the slot
  form.text("e_TlfIp") = "ignored";              // nor does the Tlf Number
  form.choice("e_IO3cfg") = 6;
  form.choice("e_IO4cfg") = 0;
  form.check("c_M_GFG_Reg_2") = false;
  form.check("c_M_GFG_Reg_4") = true;
  // Puts the edits over the image that was read. Bytes without a form field keep their read
  // values, so the form has to go into this image and not into an empty one.
  formIntoImage(form, image);

  device->clearTranscript();
  // The recordings would otherwise go on from the read batch, and front() and the sizes would be
  // wrong for the write.
  host.gaugePositions.clear();
  host.progressTexts.clear();
  ASSERT_TRUE(WriteGeneralSettings(*link, image));
  EXPECT_EQ(wire(), writeLines(settingsWriteOrder(), image));
  EXPECT_EQ(host.gaugeMaximum, 238);
  ASSERT_EQ(host.gaugePositions.size(), 239u);
  EXPECT_EQ(host.gaugePositions.front(), 0);
  EXPECT_EQ(host.gaugePositions.back(), 238);
  ASSERT_FALSE(host.progressTexts.empty());
  EXPECT_EQ(host.progressTexts.front(), "Writing byte 0 of 238");
  EXPECT_EQ(host.progressTexts.back(), "Writing byte 238 of 238");

  const std::set<int> written(settingsWriteOrder().begin(), settingsWriteOrder().end());
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    // A written address must hold the image's byte, another one what it held before.
    const int expected =
        written.count(address) ? image[*positionOfAddress(address)] : before[address];
    ASSERT_EQ(after[address], expected) << "address " << address;
  }
  EXPECT_EQ(after[85], 200);
  EXPECT_EQ(after[89], 0xAB);  // high byte first on the device
  EXPECT_EQ(after[90], 0xCD);
  EXPECT_EQ(after[80], 0x20);
  EXPECT_EQ(after[81], 0x00);
  EXPECT_EQ(after[82], 0x5A);  // never shown, written back as read
  // c_M_GFG_Reg_2 cleared its 0x02 and c_M_GFG_Reg_4 is now set, while the other bit stayed.
  EXPECT_EQ(after[117], 0x05);
  EXPECT_EQ(after[255], 23);
  EXPECT_EQ(memoryText(*device, 221, 12), "+15550100999");
  // 11 characters and 16 zeros make up the 27-byte slot.
  EXPECT_EQ(memoryText(*device, 152, 27), std::string("apn.changed") + std::string(16, '\0'));
  EXPECT_EQ(memoryText(*device, 256, 17), "+4912345678901234");
  // The neighbour of the full slot is intact, so the 17th character did not spill over and no zero
  // was added after it.
  EXPECT_EQ(memoryText(*device, 273, 12), "+15550100002");
}

TEST_F(GeneralSettingsTransfer, DeviceStopsAnsweringHalfway) {
  device->loadDemo();
  // A hundred reads are answered and the next one gets no reply.
  addFault("RLE", devsim::Fault::NoReply, -1, 100);
  SettingsImageBytes image{};
  EXPECT_FALSE(ReadGeneralSettings(*link, image));
  const auto& order = settingsReadOrder();
  // 101 lines: the batch stops at the unanswered request and neither repeats it nor goes on.
  EXPECT_EQ(wire(), readLines({order.begin(), order.begin() + 101}, 2));
  // The gauge moves for the failed byte too, one further than the 100 bytes that arrived.
  EXPECT_EQ(host.gaugePositions.back(), 101);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int position = *positionOfAddress(order[i]);
    // Bytes received before the fault stay in the image; from the failing one on they keep their
    // zero.
    ASSERT_EQ(image[position], i < 100 ? device->memory(order[i]) : 0) << "address " << order[i];
  }
}

TEST_F(GeneralSettingsTransfer, ReadFailingAtTheFirstAddressLeavesTheImageZero) {
  device->loadDemo();
  // 74 is the first address in the read order, so not one byte arrives.
  addFault("RLE", devsim::Fault::NoReply, 74);
  SettingsImageBytes image{};
  EXPECT_FALSE(ReadGeneralSettings(*link, image));
  EXPECT_EQ(wire(), std::vector<std::string>{"$RLE,4A*02"});
  for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << "position " << i;
  EXPECT_EQ(imageToForm(image), imageToForm(SettingsImageBytes{}));
}

TEST_F(GeneralSettingsTransfer, WriteFailingAt152LeavesTheBytesBeforeItWritten) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();  // all zero
  SettingsImageBytes image{};
  // Position 0 holds 1, position 1 holds 2 and so on, so a byte left unwritten or sent to the
  // wrong address stands out against the zeros in the device.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i + 1);
  addFault("REE", devsim::Fault::NoReply, 152);
  EXPECT_FALSE(WriteGeneralSettings(*link, image));

  const auto& order = settingsWriteOrder();
  const auto at152 = std::find(order.begin(), order.end(), 152);
  ASSERT_EQ(at152 - order.begin(), 23);  // 74, 75, 78..83, 85..93, 117, 118, 112..115
  // at152 + 1 takes in the failing request, which did go out on the wire.
  EXPECT_EQ(wire(), writeLines({order.begin(), at152 + 1}, image));
  // Whether the device kept the unacknowledged byte at 152 is its own affair.
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    if (address == 152) continue;
    // The search stops at at152 and returns it when nothing is found, so addresses due later in
    // the order count as not written.
    const bool written = std::find(order.begin(), at152, address) != at152;
    ASSERT_EQ(device->memory(address),
              written ? image[*positionOfAddress(address)] : before[address])
        << "address " << address;
  }
}

}  // namespace
}  // namespace tovral::test
