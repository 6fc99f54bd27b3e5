// The command and event table batches against the simulated device: the
// addresses on the wire, what reaches the device memory, and batches that stop
// part way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/config/TableTransfer.h"
#include "core/protocol/Sentence.h"
#include "support/ConfigDeviceTest.h"
#include "support/DeviceWire.h"

namespace tovral::test {
namespace {

// Writes one caption line per row, L1 to L<count>. The row numbered `left` gets none; the default
// 0 matches no row, as numbering starts at 1. allCaptions("Commands", 35, 5) gives 34 lines,
// without L5.
std::string allCaptions(const char* section, int count, int left = 0) {
  std::string text = std::string("[") + section + "]\r\n";
  for (int i = 1; i <= count; ++i)
    if (i != left) text += "L" + std::to_string(i) + "=row " + std::to_string(i) + "\r\n";
  return text;
}

// Two upper-case digits with a leading zero, as the table sentences carry them: 5 gives "05", 0x1E
// gives "1E".
std::string hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The addresses in table order, to compare with the order on the wire. `count` must not exceed the
// table's size, as the span's index is not checked.
std::vector<int> tableAddresses(std::span<const TableEntry> table, std::size_t count) {
  std::vector<int> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(table[i].address);
  return out;
}

class TableTransfer : public ConfigDeviceTest {
 protected:
  // Each call writes Vyxstr.ini anew, so the captions of an earlier call do not linger. A row
  // without a caption is not built, which lets the tests choose the rows of a batch.
  TableRows rows(int mode, const std::string& localisation) {
    dir->write("Vyxstr.ini", localisation);
    return buildTableRows(mode, IniFile(dir->file("Vyxstr.ini")));
  }
  TableRows allCommands() { return rows(kCommandMode, allCaptions("Commands", 35)); }
  TableRows allEvents() { return rows(kEventMode, allCaptions("Events", 25)); }
};

TEST_F(TableTransfer, CommandTableReadInFull) {
  device->loadDemo();
  // From here the transcript holds the batch alone, so the sizes and the first line checked below
  // count nothing sent earlier.
  device->clearTranscript();
  TableRows t = allCommands();
  ASSERT_TRUE(ReadTableRows(*link, t));
  EXPECT_EQ(addressesSent(*device, "RLE"), tableAddresses(CommandTable, 35));
  EXPECT_EQ(wire().size(), 35u);  // no 36th exchange
  // The checksum is the XOR of the characters between $ and *. "RLE," gives 0x77, and the two
  // equal digits of address 00 cancel out, which leaves 77.
  EXPECT_EQ(wire().front(), "$RLE,00*77");
  for (int i = 0; i < 35; ++i) EXPECT_EQ(t.RowValues[i], device->memory(CommandTable[i].address));
  // The gauge starts empty and moves by a row with each exchange.
  EXPECT_EQ(host.gaugeMaximum, 35);
  // One position for the empty gauge and one after each of the 35 rows, 0 to 35, make 36.
  ASSERT_EQ(host.gaugePositions.size(), 36u);
  for (int i = 0; i <= 35; ++i) EXPECT_EQ(host.gaugePositions[i], i);
  ASSERT_EQ(host.progressTexts.size(), 36u);
  EXPECT_EQ(host.progressTexts.front(), "Reading row 0 of 35");
  EXPECT_THAT(host.progressTexts[12], testing::StartsWith("Reading row 12 of 35"));
  EXPECT_EQ(host.progressTexts.back(), "Reading row 35 of 35");
}

TEST_F(TableTransfer, EventTableReadAndWrittenWithoutTouchingTheEvenAddresses) {
  device->loadDemo();
  // Marks between the rows, which no exchange may read or change.
  for (int address = 0x20; address <= 0x98; address += 2) device->setMemory(address, 0xA5);
  // Taken after the marks are set, so that the marks count as memory that must stay unchanged.
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  device->clearTranscript();

  TableRows t = allEvents();
  ASSERT_TRUE(ReadTableRows(*link, t));
  EXPECT_EQ(addressesSent(*device, "RLE"), tableAddresses(EventTable, 25));
  EXPECT_EQ(wire().front(), "$RLE,21*74");
  for (int i = 0; i < 25; ++i) EXPECT_EQ(t.RowValues[i], before[EventTable[i].address]);

  // XOR with a value other than zero changes a row whatever it held: 0x1F becomes 0xDC. A row that
  // was skipped in the write would therefore show.
  for (int i = 0; i < 25; ++i) t.RowValues[i] ^= 0xC3;  // hidden bits too
  device->clearTranscript();
  // The read left the gauge at 25 as well; without this the last position checked below could be
  // the read's.
  host.gaugePositions.clear();
  ASSERT_TRUE(WriteTableRows(*link, t));
  EXPECT_EQ(addressesSent(*device, "REE"), tableAddresses(EventTable, 25));
  EXPECT_EQ(wire().size(), 25u);
  EXPECT_EQ(host.gaugeMaximum, 25);
  EXPECT_EQ(host.gaugePositions.back(), 25);

  // The whole memory is compared, not just the rows: an address in this set must hold the flipped
  // value, any other the value from before.
  std::set<int> rowAddresses;
  for (const auto& e : EventTable) rowAddresses.insert(e.address);
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    const int expected = rowAddresses.count(address) ? before[address] ^ 0xC3 : before[address];
    ASSERT_EQ(after[address], expected) << "address " << address;
  }
}

TEST_F(TableTransfer, EveryRowIsWrittenChangedOrNot) {
  device->loadDemo();
  TableRows t = rows(kCommandMode, allCaptions("Commands", 35, 5));
  ASSERT_TRUE(ReadTableRows(*link, t));
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  // One bit of one row changes; the other 33 rows go out with the value just read. A write that
  // skipped unchanged rows would send a single sentence.
  t.RowValues[0] ^= 0x10;
  device->clearTranscript();
  ASSERT_TRUE(WriteTableRows(*link, t));
  std::vector<std::string> expected;
  for (int i = 0; i < 34; ++i) {
    // The expected sentences are framed from the rows themselves. The last two characters, the
    // line end, are cut off because wire() gives lines without it.
    const std::string s =
        frameSentence("REE," + hex2(t.RowAddresses[i]) + "," + hex2(t.RowValues[i]));
    expected.push_back(s.substr(0, s.size() - 2));
  }
  EXPECT_EQ(wire(), expected);
  EXPECT_EQ(device->memory(0x00), before[0x00] ^ 0x10);
  EXPECT_EQ(device->memory(0x04), before[0x04]);  // no row for ALARM_ONTIME_CFG
  EXPECT_EQ(addressesSent(*device, "REE").size(), 34u);
}

TEST_F(TableTransfer, ReadFailingAtTheThirdRowKeepsTheFirstTwo) {
  device->loadDemo();
  struct Case {
    const char* legend;
    devsim::Fault fault;
  };
  for (const Case& c : {Case{"no reply", devsim::Fault::NoReply},
                        Case{"bad checksum", devsim::Fault::WrongChecksum},
                        Case{"no line feed", devsim::Fault::NoLineFeed}}) {
    SCOPED_TRACE(c.legend);
    device->clearFaults();
    // The rule is tied to the address of the third row and used up after one reply, so rows 0 and
    // 1 are answered as usual.
    addFault("RLE", c.fault, CommandTable[2].address, 0, 1);
    device->clearTranscript();
    TableRows t = allCommands();
    EXPECT_FALSE(ReadTableRows(*link, t));
    // The failing row is asked for once: the batch neither tries it again nor goes on to the
    // fourth row.
    EXPECT_EQ(addressesSent(*device, "RLE"), (std::vector<int>{0x00, 0x01, 0x02}));
    EXPECT_EQ(t.RowValues[0], device->memory(0x00));
    EXPECT_EQ(t.RowValues[1], device->memory(0x01));
    for (int i = 2; i < 35; ++i) EXPECT_EQ(t.RowValues[i], 0) << i;
    link->port().purge();  // what a late reply left behind
  }
}

TEST_F(TableTransfer, AReplyThatFailsPartWayLeavesNoPartialValue) {
  TableRows t = rows(kCommandMode, "[Commands]\r\nL1=one\r\nL2=two\r\n");
  // Well framed, but the value text holds a second field.
  replaceNextReply(*device, "RLE", frameSentence("RLE,1F,2"));
  // The checksum of this reply holds, so the fault shows up only when the value is read. A parser
  // that stored 1F before meeting the second field would leave 31 in the row.
  EXPECT_FALSE(ReadTableRows(*link, t));
  EXPECT_EQ(t.RowValues[0], 0);
  EXPECT_EQ(wire().size(), 1u);
}

TEST_F(TableTransfer, ADeviceThatHangsUpEndsTheBatch) {
  device->loadDemo();
  // No particular address (-1) and two replies let through: the line drops at the third request.
  addFault("RLE", devsim::Fault::HangUp, -1, 2);
  TableRows t = allEvents();
  EXPECT_FALSE(ReadTableRows(*link, t));
  EXPECT_EQ(t.RowValues[0], device->memory(0x21));
  EXPECT_EQ(t.RowValues[1], device->memory(0x23));
  for (int i = 2; i < 25; ++i) EXPECT_EQ(t.RowValues[i], 0) << i;
  // The line is still closed, so a later batch on the same link fails too.
  EXPECT_FALSE(WriteTableRows(*link, t));
}

TEST_F(TableTransfer, WriteFailingAtTheThirdRowLeavesTheFirstTwoWritten) {
  device->loadDemo();
  TableRows t = allCommands();
  ASSERT_TRUE(ReadTableRows(*link, t));
  // All rows get one known value, so the rows the device stored can be told from those the batch
  // did not reach.
  for (auto& v : t.RowValues) v = 0x1E;
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  addFault("REE", devsim::Fault::NoReply, 0x02, 0, 1);
  device->clearTranscript();
  EXPECT_FALSE(WriteTableRows(*link, t));
  EXPECT_EQ(addressesSent(*device, "REE"), (std::vector<int>{0x00, 0x01, 0x02}));
  EXPECT_EQ(device->memory(0x00), 0x1E);
  EXPECT_EQ(device->memory(0x01), 0x1E);
  // Address 0x02 is not compared: its sentence reached the device, which merely held back the
  // reply.
  for (int address = 0x03; address <= 0x83; ++address)
    EXPECT_EQ(device->memory(address), before[address]) << address;
}

TEST_F(TableTransfer, NoCaptionMeansNoExchange) {
  for (int mode : {kCommandMode, kEventMode}) {
    TableRows t = rows(mode, "");
    // Values without captions do not make rows: had the batch gone by the values, the write would
    // have sent these.
    t.RowValues.fill(0x1F);
    EXPECT_TRUE(ReadTableRows(*link, t));
    EXPECT_TRUE(WriteTableRows(*link, t));
    EXPECT_EQ(host.gaugeMaximum, 0);
  }
  EXPECT_TRUE(device->received().empty());
  // Each batch set its empty gauge and never moved it.
  EXPECT_EQ(host.gaugePositions, std::vector<int>(4, 0));
  // Two batches for each of two modes give four texts in this order, and the four gauge positions
  // checked above.
  const std::vector<std::string> batch{"Reading row 0 of 0", "Writing row 0 of 0"};
  std::vector<std::string> both = batch;
  both.insert(both.end(), batch.begin(), batch.end());
  EXPECT_EQ(host.progressTexts, both);
}

TEST_F(TableTransfer, RowsNeverRunPastTheTableCapacity) {
  // Addresses set by hand past the event table's 25 rows are not walked.
  TableRows t = allEvents();
  // The slots behind the last event row get an address that is not in the event table; a loop over
  // the slots instead of the rows would send it.
  for (int i = 25; i < kRowSlots; ++i) t.RowAddresses[i] = 0x10;
  ASSERT_TRUE(WriteTableRows(*link, t));
  EXPECT_EQ(addressesSent(*device, "REE"), tableAddresses(EventTable, 25));
}

}  // namespace
}  // namespace tovral::test
