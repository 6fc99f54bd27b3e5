// The read and write passes over the record memory of the simulated device:
// the layout byte by byte, what the passes read and write, and passes cut
// short by a failed exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/RecordTransfer.h"
#include "support/RecordDeviceTest.h"
#include "support/RecordPrint.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

// The wire lines of reads at consecutive addresses.
std::vector<std::string> reads(int from, int count) {
  std::vector<int> addresses;
  for (int a = from; a < from + count; ++a) addresses.push_back(a);
  return readLines(addresses, 4);
}

// Writes from the start of the record's 32-byte slot, so index 1 begins at 0x0420. The length is
// not limited to one slot: a longer string runs on into the next record, which the test with
// memory full of 0xFF uses.
void putRecord(devsim::Device& device, int index, const std::string& bytes) {
  device.setMemory(recordAddress(index), bytes);
}

using RecordTransfer = RecordDeviceTest;

TEST_F(RecordTransfer, ReadsTheDemoRecords) {
  device->loadDemo();
  RecordLists records;
  ASSERT_TRUE(ReadRecords(*link, records));
  EXPECT_EQ(records.records(), (Records{
                                   {"01", "A1", "Alarm zone 1"},
                                   {"01", "A2", "Alarm zone 2"},
                                   {"02", "B1B2", "Power failure"},
                                   {"03", "C1C2", "Power restored"},
                                   {"04", "D1D2D3", "Battery low"},
                                   {"ff", "E1", "Armed by user"},
                                   {"05", "F1F2F3", "Disarmed by user"},
                                   {"06", "G1G2G3", "Speed limit exceeded 90"},
                                   {"07", "H1H2H3", ""},
                               }));
  EXPECT_EQ(host.gaugeMaximum, 9);
  // Nine records give ten positions: 0 at the start, then one step as each record is completed.
  EXPECT_EQ(host.gaugePositions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(RecordTransfer, ReadOrderOfOneRecord) {
  device->setMemory(kRecordCountAddress, 1);
  // The id takes offsets 0 and 1, the events field 2 to 7 and the message starts at 8. Id "01"
  // uses two events characters, so the four x bytes at 0x0404 to 0x0407 must not appear on the
  // wire.
  putRecord(*device, 0, std::string("01A1xxxxHi\0", 11));
  RecordLists records;
  ASSERT_TRUE(ReadRecords(*link, records));
  std::vector<std::string> expected = reads(0x03FF, 1);
  for (const auto& line : reads(0x0400, 4)) expected.push_back(line);  // id, 2 events
  for (const auto& line : reads(0x0408, 3)) expected.push_back(line);  // "Hi" and its zero
  EXPECT_EQ(wire(), expected);
}

TEST_F(RecordTransfer, DeviceIdDecidesHowManyEventCharactersAreRead) {
  struct Case {
    std::string id;
    std::string events;  // as read
  };
  // The id is kept as the device holds it, not lower-cased as in setId. "FF" therefore stays "FF"
  // and reads six characters, where "ff" reads two.
  const Case cases[] = {{"01", "ab"},     {"ff", "ab"},     {"02", "abcd"},  {"03", "abcd"},
                        {"FF", "abcdef"}, {"04", "abcdef"}, {"0f", "abcdef"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    device->setMemory(kRecordCountAddress, 1);
    putRecord(*device, 0, c.id + std::string("abcdefM\0", 8));
    // Drops the lines of the previous case, so the count below covers one pass.
    device->clearTranscript();
    RecordLists records;
    ASSERT_TRUE(ReadRecords(*link, records));
    EXPECT_EQ(records.records(), (Records{{c.id, c.events, "M"}}));
    // One read for the count, two for the id, the events, then "M" and its zero byte. Id "01"
    // makes 7 exchanges, "04" makes 11.
    EXPECT_EQ(wire().size(), 1 + 2 + c.events.size() + 2);
  }
}

TEST_F(RecordTransfer, MessageFields) {
  struct Case {
    const char* legend;
    std::string field;  // the 24 bytes from offset 8
    std::string message;
  };
  // A message ends at its zero byte or after 23 characters, whichever comes first, so the X in the
  // 24th byte is left out. A zero in the first byte gives an empty message, whatever follows it.
  const Case cases[] = {
      {"23 characters and no zero byte", "Speed limit exceeded 90X", "Speed limit exceeded 90"},
      {"zero byte at offset 8", std::string("\0Hidden", 7), ""},
      {"control and high bytes as spaces",
       std::string("a\x01\x80\xFF\x7F"
                   "b\0",
                   7),
       "a   \x7F"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device->setMemory(kRecordCountAddress, 1);
    putRecord(*device, 0, "05abcdef" + c.field);
    RecordLists records;
    ASSERT_TRUE(ReadRecords(*link, records));
    EXPECT_EQ(records.record(0).message, c.message);
  }
}

TEST_F(RecordTransfer, MemoryFullOfFFReadsAsSpaces) {
  device->setMemory(kRecordCountAddress, 2);
  // 64 bytes cover two whole slots. The id reads as two spaces, which is none of the short-events
  // ids, so six events characters are read; with no zero byte the message runs to 23 spaces, and
  // reading does not trim them.
  putRecord(*device, 0, std::string(64, '\xFF'));
  RecordLists records;
  ASSERT_TRUE(ReadRecords(*link, records));
  const MessageRecord blank{"  ", "      ", std::string(23, ' ')};
  EXPECT_EQ(records.records(), (Records{blank, blank}));
}

TEST_F(RecordTransfer, CountsOfZeroAndAbove222) {
  device->setMemory(kRecordCountAddress, 0);
  RecordLists records;
  ASSERT_TRUE(ReadRecords(*link, records));
  EXPECT_EQ(records.count(), 0);
  // With a count of zero the pass ends after the count itself.
  EXPECT_EQ(wire().size(), 1u);
  // ReadRecords may leave the list empty; this step adds one empty record, so that there is a row
  // to edit. It has to follow the read pass.
  completeReadRecords(records, false);
  EXPECT_EQ(records.records(), Records{{}});

  // 250 stored: 222 read, and nothing past the last record.
  device->setMemory(kRecordCountAddress, 250);
  for (int n = 0; n < MaxRecords; ++n) putRecord(*device, n, std::string("05abcdef\0", 9));
  device->clearTranscript();
  ASSERT_TRUE(ReadRecords(*link, records));
  EXPECT_EQ(records.count(), MaxRecords);
  EXPECT_EQ(host.gaugeMaximum, MaxRecords);
  // 0x0400 + 221 * 32 + 8 = 0x1FA8. The messages are empty, so their first byte is the zero that
  // ends the pass.
  EXPECT_EQ(wire().back(), reads(0x1FA8, 1).front());  // the last record's message zero
  completeReadRecords(records, false);
  EXPECT_EQ(records.count(), MaxRecords);
}

TEST_F(RecordTransfer, ReadFailureKeepsWhatWasReadAndAddsAnEmptyRecord) {
  device->loadDemo();
  // Record 2 ("02" "B1B2" ...): its third events character does not come.
  addDeviceFault(*device, "RLE", devsim::Fault::NoReply, recordAddress(2) + 4);
  RecordLists records;
  EXPECT_FALSE(ReadRecords(*link, records));
  completeReadRecords(records, true);
  // The events characters "B1" had arrived, but a field is stored once it is complete, so they are
  // dropped and the id alone is kept. The last, empty record is the one added by
  // completeReadRecords for the failed pass.
  EXPECT_EQ(records.records(), (Records{
                                   {"01", "A1", "Alarm zone 1"},
                                   {"01", "A2", "Alarm zone 2"},
                                   {"02", "", ""},
                                   {},
                               }));
  // Two records were completed, so the gauge stops at 2 and does not reach the count.
  EXPECT_EQ(host.gaugePositions.back(), 2);
}

TEST_F(RecordTransfer, NoAnswerToTheCountGivesOneEmptyRecord) {
  addDeviceFault(*device, "RLE", devsim::Fault::NoReply);
  RecordLists records;
  EXPECT_FALSE(ReadRecords(*link, records));
  completeReadRecords(records, true);
  // One empty record, not two: the one added for the failure already fills the empty list.
  EXPECT_EQ(records.records(), Records{{}});
}

TEST_F(RecordTransfer, FailureAfter222RecordsAddsNoRecordBeyondTheLimit) {
  device->setMemory(kRecordCountAddress, MaxRecords);
  for (int n = 0; n < MaxRecords; ++n) putRecord(*device, n, std::string("05abcdef\0", 9));
  // Breaks the first message byte of the last record. Its id and events are already stored, so it
  // counts as record 222 and the usual extra empty record would be number 223.
  addDeviceFault(*device, "RLE", devsim::Fault::WrongChecksum, recordAddress(221) + 8);
  RecordLists records;
  EXPECT_FALSE(ReadRecords(*link, records));
  completeReadRecords(records, true);
  EXPECT_EQ(records.count(), MaxRecords);
}

TEST_F(RecordTransfer, WriteFillsEachFieldAndNothingPastIt) {
  // Fills four slots and the count with a value the pass does not write, so any byte left alone,
  // including the whole slot after the last record, can be recognised.
  for (int a = 0x03FF; a < 0x0400 + 4 * 32; ++a) device->setMemory(a, 0xEE);
  RecordLists records;
  records.append({"", "", ""});
  records.append({"1", "ab", "Hello"});
  records.append({"ff", "E1", "Speed limit exceeded 90"});
  ASSERT_TRUE(WriteRecords(*link, records));

  EXPECT_EQ(device->memory(0x03FF), 3);
  // Short id and events fields are padded with the character '0', not with zero bytes: an empty
  // record becomes eight '0' characters and the zero that ends its message. The rest of the slot
  // is not written.
  EXPECT_EQ(memoryText(*device, recordAddress(0), 32),
            std::string("00000000\0", 9) + std::string(23, '\xEE'));
  EXPECT_EQ(memoryText(*device, recordAddress(1), 32),
            std::string("10ab0000Hello\0", 14) + std::string(18, '\xEE'));
  // A 23-character message and its zero byte fill the slot exactly: 8 + 23 + 1 = 32.
  EXPECT_EQ(memoryText(*device, recordAddress(2), 32),
            std::string("ffE10000Speed limit exceeded 90\0", 32));
  EXPECT_EQ(memoryText(*device, recordAddress(3), 32), std::string(32, '\xEE'));
  EXPECT_EQ(host.gaugeMaximum, 3);
  EXPECT_EQ(host.gaugePositions, (std::vector<int>{0, 1, 2, 3}));
  // Count first, then every byte in record order: 1 + 3 * 9 + 0 + 5 + 23.
  const auto lines = wire();
  // The count is one write. Each of the three records takes nine (eight for id and events, one for
  // the zero byte), and the messages add 0 + 5 + 23 = 28, which makes 56.
  ASSERT_EQ(lines.size(), 1u + 27u + 28u);
  EXPECT_EQ(lines.front().substr(0, 13), "$REE,03FF,03*");
  EXPECT_EQ(lines[1].substr(0, 13), "$REE,0400,30*");
}

TEST_F(RecordTransfer, WriteFailureMidRecordLeavesTheNewCountInFrontOfOldBytes) {
  device->loadDemo();
  RecordLists records;
  records.append({"09", "Z1Z2Z3", "First"});
  records.append({"09", "Y1Y2Y3", "Second"});
  // Offset 3 is the second events character, the '1' of "Y1", at address 0x0423.
  addDeviceFault(*device, "REE", devsim::Fault::NoReply, recordAddress(1) + 3);
  EXPECT_FALSE(WriteRecords(*link, records));
  // The count goes out before the records, so it already says 2 although the second record was
  // never finished.
  EXPECT_EQ(device->memory(0x03FF), 2);
  EXPECT_EQ(memoryText(*device, recordAddress(0), 14), std::string("09Z1Z2Z3First\0", 14));
  // Record 1 had "01" "A20000" "Alarm zone 2": four bytes new (the device
  // stored the one it did not confirm), the rest old.
  EXPECT_EQ(memoryText(*device, recordAddress(1), 20), "09Y10000Alarm zone 2");
  EXPECT_EQ(host.gaugePositions.back(), 1);
  // Nothing was sent after the failing byte.
  EXPECT_EQ(wire().back().substr(0, 13), "$REE,0423,31*");
}

TEST(RecordFit, OverLongFieldsAreCutAndNamed) {
  RecordLists records;
  records.append({"01", "A1", "fits"});
  records.append({"ABC", "1234567", "123456789012345678901234"});
  records.append({"05", "F1F2F3", "exactly 23 characters.."});
  const std::vector<std::string> notes = fitRecordsToMemory(records);
  // The records are cut in place, with one note per shortened field. Notes number records from 1,
  // so index 1 is "Record 2". The third record's message has exactly 23 characters and gets no
  // note.
  EXPECT_EQ(notes, (std::vector<std::string>{"Record 2: Device ID cut to 2 characters",
                                             "Record 2: Events cut to 6 characters",
                                             "Record 2: Message cut to 23 characters"}));
  EXPECT_EQ(records.records(), (Records{{"01", "A1", "fits"},
                                        {"AB", "123456", "12345678901234567890123"},
                                        {"05", "F1F2F3", "exactly 23 characters.."}}));
}

TEST(RecordFit, AtMost222RecordsAreWritten) {
  RecordLists records;
  // The message holds the index, which shows below that the surplus is dropped from the end: the
  // last one kept is index 221.
  for (int n = 0; n < 230; ++n) records.append({"05", "", std::to_string(n)});
  const std::vector<std::string> notes = fitRecordsToMemory(records);
  // All dropped records share a single note, again numbered from 1: indexes 222 to 229 are records
  // 223 to 230.
  EXPECT_EQ(notes,
            std::vector<std::string>{"Records 223 to 230 not written: the device holds 222"});
  EXPECT_EQ(records.count(), MaxRecords);
  EXPECT_EQ(records.record(MaxRecords - 1).message, "221");
}

TEST_F(RecordTransfer, OverLongTextsNeverReachTheNextField) {
  // Covers the slot after the record too, so that a write running past the end would show.
  for (int a = 0x03FF; a < 0x0400 + 2 * 32; ++a) device->setMemory(a, 0xEE);
  RecordLists records;
  records.append({"ABC", "1234567", "123456789012345678901234567890"});
  ASSERT_TRUE(WriteRecords(*link, records));  // even when not fitted first
  // WriteRecords applies the field limits itself: 2 + 6 + 23 characters and the zero byte make 32.
  // The 33rd byte is the first of the next slot and must still hold 0xEE.
  EXPECT_EQ(memoryText(*device, recordAddress(0), 33),
            std::string("AB12345612345678901234567890123\0\xEE", 33));
}

}  // namespace
}  // namespace tovral::test
