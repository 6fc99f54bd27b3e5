// "Edit" from start to end against the simulated device, with a scripted
// editor: what the user is shown and asked, what reaches the record memory,
// actions cut short by the device or declined by the user, and the result
// each returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/records/RecordFlow.h"
#include "core/records/RecordTransfer.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/RecordPrint.h"
#include "support/ResultChecks.h"
#include "support/ScriptedRecordEditor.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

// The records the device holds after loadDemo, as the editor is expected to show them. Tests
// compare against this list and take message lengths from it, so the two must stay in step.
const Records kDemo = {
    {"01", "A1", "Alarm zone 1"},
    {"01", "A2", "Alarm zone 2"},
    {"02", "B1B2", "Power failure"},
    {"03", "C1C2", "Power restored"},
    {"04", "D1D2D3", "Battery low"},
    {"ff", "E1", "Armed by user"},
    {"05", "F1F2F3", "Disarmed by user"},
    {"06", "G1G2G3", "Speed limit exceeded 90"},
    {"07", "H1H2H3", ""},
};

// rfind with position 0 matches only at the start of the line, so this is a prefix test for write
// requests.
bool anyWrite(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.rfind("$REE", 0) == 0; });
}

class RecordFlow : public ActionDeviceTest {
 protected:
  // The base set-up comes first because it provides the device and context used here. The timeout
  // of 300 ms also appears in the expected fault text of the failed write.
  void SetUp() override {
    ActionDeviceTest::SetUp();
    device->loadDemo();
    context.replyTimeoutMs = 300;
    // Keep-alives the device had during the pause before the writes, once
    // one still on its way has had time to arrive.
    host.onPause = [this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * kTestKeepAliveMs));
      keepAlivesAtPause = keepAlivesReceived();
    };
  }

  // Fills from up to but not including to, so a record's own address can serve as the end of the
  // one before it.
  void fillMemory(int from, int to, std::uint8_t value) {
    for (int a = from; a < to; ++a) device->setMemory(a, value);
  }

  // Minus one means that no pause has happened. It can equal no count of keep-alives, so a run
  // that skipped the pause fails the comparison.
  int keepAlivesAtPause = -1;
};

// A record takes 32 bytes from 0x400 on: two for the id, six for the events, then up to 23 of
// message and a zero. The test compares the whole memory, so a stray write anywhere fails it.
TEST_F(RecordFlow, ReadEditWriteRoundTripByteByByte) {
  // Marks the bytes that a write must leave alone: those after each message's zero.
  fillMemory(0x0400 + 9 * 32, 0x0400 + 12 * 32, 0xEE);
  for (int n = 0; n < 9; ++n) {
    // end is the address of the message's zero, which stays. For record 0 with its 12 characters
    // it is 0x414, and the marks fill 0x415 to 0x41F.
    const int end = recordAddress(n) + kMessageOffset + static_cast<int>(kDemo[n].message.size());
    fillMemory(end + 1, recordAddress(n + 1), 0xEE);
  }
  // Taken after the marks are set, since it is the base both for the expected memory and for the
  // check of the result.
  const std::vector<std::uint8_t> before = device->memorySnapshot();

  // The edits run in order and later indexes depend on earlier ones: after the insertion at 1,
  // index 8 is the former record 7. One inserted, one removed and one appended turn nine records
  // into ten.
  ScriptedRecordEditor editor(true, [](RecordLists& r) {
    r.setMessage(0, "  Alarm in zone 1 ");
    r.setId(2, "FF");               // cuts "B1B2" to "B1"
    ASSERT_TRUE(r.insertEmpty(1));  // record 1 is now empty
    r.setId(1, "0");
    r.setEvents(1, "ab");
    ASSERT_TRUE(r.remove(8));  // "06" "G1G2G3" ...
    ASSERT_TRUE(r.appendEmpty());
  });
  bool keepAliveWhileShown = false;
  // Waits inside the editor for two keep-alives, so the test proves that they are sent while the
  // editor is open and not merely at some time during the action.
  editor.whileShown = [&] { keepAliveWhileShown = awaitKeepAlives(2); };
  const ActionResult result = runRecordEditor(context, editor);

  ASSERT_EQ(editor.timesShown, 1);
  EXPECT_EQ(editor.shown->records(), kDemo);
  EXPECT_TRUE(keepAliveWhileShown);
  // The keep-alives came between the read pass and the write pass, none after.
  const auto lines = wire();
  // Splits the traffic at the first write request; the keep-alive line "1" may come before it but
  // not after.
  const auto firstWrite = std::find_if(
      lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("$REE", 0) == 0; });
  EXPECT_EQ(std::count(firstWrite, lines.end(), std::string("1")), 0);
  EXPECT_EQ(keepAlivesAtPause, keepAlivesReceived());
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_EQ(host.pauses, std::vector<int>{kRecordsPauseBeforeWriteMs});
  EXPECT_TRUE(prompts.messages().empty());

  // Shows what the editor makes of the edits: outer blanks trimmed from the message, "FF" stored
  // as "ff", and "B1B2" cut to "B1". Short ids and events are still unpadded here.
  const Records written = {
      {"01", "A1", "Alarm in zone 1"},
      {"0", "ab", ""},
      {"01", "A2", "Alarm zone 2"},
      {"ff", "B1", "Power failure"},
      {"03", "C1C2", "Power restored"},
      {"04", "D1D2D3", "Battery low"},
      {"ff", "E1", "Armed by user"},
      {"05", "F1F2F3", "Disarmed by user"},
      {"07", "H1H2H3", ""},
      {},
  };
  EXPECT_EQ(device->memory(kRecordCountAddress), written.size());
  std::vector<std::uint8_t> expected = before;
  expected[kRecordCountAddress] = static_cast<std::uint8_t>(written.size());
  // Builds the bytes of a record: id and events padded with the character '0' to two and six, then
  // the message and its zero. Record 1 becomes "00ab0000" and a zero; the old "larm zone 2" after
  // that zero has to remain, since the write stops there.
  for (std::size_t n = 0; n < written.size(); ++n) {
    std::string bytes = written[n].id;
    bytes.resize(2, '0');
    std::string events = written[n].events;
    events.resize(6, '0');
    bytes += events + written[n].message + '\0';
    std::copy(bytes.begin(), bytes.end(), expected.begin() + recordAddress(static_cast<int>(n)));
  }
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  for (int a = 0; a < devsim::kMemorySize; ++a)
    ASSERT_EQ(after[a], expected[a]) << "address " << std::hex << a;

  EXPECT_EQ(result.kind, ActionKind::Records);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_TRUE(result.readComplete);
  EXPECT_TRUE(result.faults.empty());
  // The count is written ahead of the records, so a write that breaks off later leaves the new
  // count with partly old records.
  EXPECT_EQ(result.written.front(), kRecordCountAddress);
  EXPECT_EQ(result.confirmed.at(kRecordCountAddress), written.size());
  // Record 0's message changed from its seventh character on; its id did not.
  EXPECT_NE(std::find(result.changed.begin(), result.changed.end(), recordAddress(0) + 14),
            result.changed.end());
  // The id is among the bytes sent, yet it is not listed as changed, because its value is the same
  // as before.
  EXPECT_EQ(std::find(result.changed.begin(), result.changed.end(), recordAddress(0)),
            result.changed.end());
  expectResultMatchesDevice(result, *device, before);

  // Read back, short ids and events come with their padding.
  ScriptedRecordEditor reader(false);
  runRecordEditor(context, reader);
  // Only records 1 and 9 had short fields that come back padded; the others must read exactly as
  // they were confirmed.
  Records readBack = written;
  readBack[1] = {"00", "ab0000", ""};
  readBack[9] = {"00", "000000", ""};
  EXPECT_EQ(reader.shown->records(), readBack);
}

TEST_F(RecordFlow, ReadCountsAsTheEditorSeesThem) {
  struct Case {
    std::uint8_t stored;
    int shown;
  };
  // A count of 0 shows one empty record; above 222 reads 222.
  const Case cases[] = {{0, 1}, {1, 1}, {250, 222}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stored));
    device->setMemory(kRecordCountAddress, c.stored);
    ScriptedRecordEditor editor(false);
    const ActionResult result = runRecordEditor(context, editor);
    EXPECT_EQ(result.end, ActionEnd::Cancelled);
    // The result keeps the raw count from the device, such as 250, even though only 222 records
    // are shown.
    EXPECT_EQ(result.read.at(kRecordCountAddress), c.stored);
    ASSERT_TRUE(editor.shown);
    EXPECT_EQ(editor.shown->count(), c.shown);
    if (c.stored == 0) {
      EXPECT_EQ(editor.shown->records(), Records{{}});
    }
  }
}

TEST_F(RecordFlow, EditorDeclinedWritesNothing) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  // The edit is made before the editor is declined, so there is something to write and the test
  // shows that it is thrown away.
  ScriptedRecordEditor editor(false, [](RecordLists& r) { r.setMessage(0, "changed"); });
  const ActionResult result = runRecordEditor(context, editor);
  EXPECT_EQ(editor.timesShown, 1);
  EXPECT_FALSE(anyWrite(device->receivedLines()));
  EXPECT_TRUE(host.pauses.empty()) << "no pause, no purge";
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  // Declined edits are not recorded as confirmed, even though the editor had changed a message.
  EXPECT_TRUE(result.confirmed.empty());
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(RecordFlow, ReadFailureIgnoredShowsWhatWasReadPlusAnEmptyRecord) {
  // Offset 8 is the first byte of the message, so the id and events of record 3 have arrived and
  // its text has not. This is why the record is shown with an empty message and not left out.
  addDeviceFault(*device, "RLE", devsim::Fault::WrongChecksum, recordAddress(3) + 8);
  // Answers are queued before the action starts, because the question is asked while
  // runRecordEditor is still running.
  prompts.answerMessage(PromptButton::Ok);
  ScriptedRecordEditor editor(true);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  const ActionResult result = runRecordEditor(context, editor);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest asked = prompts.messages()[0].request;
  EXPECT_EQ(asked.title, "Error");
  EXPECT_EQ(asked.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(asked.icon, PromptIcon::Question);
  EXPECT_EQ(asked.buttons, (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));

  ASSERT_TRUE(editor.shown);
  EXPECT_EQ(editor.shown->records(),
            (Records{kDemo[0], kDemo[1], kDemo[2], {"03", "C1C2", ""}, {}}));
  // Written as shown: five records now.
  EXPECT_EQ(device->memory(kRecordCountAddress), 5);
  // Nine bytes: eight padding characters for the empty id and events, then the zero of the empty
  // message. The length is given so that the zero takes part in the comparison.
  EXPECT_EQ(memoryText(*device, recordAddress(4), 9), std::string("00000000\0", 9));

  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_FALSE(result.readComplete);
  EXPECT_TRUE(result.readIgnored);
  ASSERT_EQ(result.faults.size(), 1u);
  EXPECT_EQ(result.faults[0].address, recordAddress(3) + 8);
  // Addresses use indexes from 0, but record in a fault counts from 1 as the user sees it: index 3
  // is reported as 4.
  EXPECT_EQ(result.faults[0].record, 4);
  EXPECT_EQ(result.faults[0].why, "checksum wrong");
  expectResultMatchesDevice(result, *device, before);
}

// The count is the first byte read, so without it nothing has been read at all. Going on still
// gives the editor one empty record to show, not an empty list.
TEST_F(RecordFlow, NoAnswerToTheCountThenOkGivesOneEmptyRecord) {
  addDeviceFault(*device, "RLE", devsim::Fault::NoReply, kRecordCountAddress, 0, 1);
  prompts.answerMessage(PromptButton::Ok);
  ScriptedRecordEditor editor(false);
  const ActionResult result = runRecordEditor(context, editor);
  ASSERT_TRUE(editor.shown);
  EXPECT_EQ(editor.shown->records(), Records{{}});
  ASSERT_EQ(result.faults.size(), 1u);
  EXPECT_EQ(result.faults[0].address, kRecordCountAddress);
  EXPECT_EQ(result.faults[0].record, -1) << "the count is no record";
  EXPECT_TRUE(result.read.empty());
}

TEST_F(RecordFlow, ReadFailureCancelledEndsWithoutEditorOrMemoLine) {
  addDeviceFault(*device, "RLE", devsim::Fault::HangUp, recordAddress(1));
  prompts.answerMessage(PromptButton::Cancel);
  ScriptedRecordEditor editor(true);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  const ActionResult result = runRecordEditor(context, editor);
  EXPECT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(editor.timesShown, 0);
  EXPECT_FALSE(anyWrite(device->receivedLines()));
  // The user has already answered a question about the fault, so the memo must not repeat it.
  EXPECT_TRUE(std::none_of(host.memo.begin(), host.memo.end(),
                           [](const std::string& l) { return l == "Communication fault!"; }));
  // Cancelling after a failed read ends as ReadFault, not as Cancelled, which stands for an editor
  // that was declined.
  EXPECT_EQ(result.end, ActionEnd::ReadFault);
  EXPECT_EQ(result.fault.address, recordAddress(1));
  EXPECT_EQ(result.fault.record, 2);
  EXPECT_EQ(result.fault.why, "the line was closed");
  EXPECT_EQ(keepAlivesReceived(), 0) << "no editor, no keep-alive";
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(RecordFlow, WriteFailureMidRecordIsShownInABox) {
  // Record 4 ("04" ...) fails at its message's second character.
  addDeviceFault(*device, "REE", devsim::Fault::NoReply, recordAddress(4) + 9);
  // New texts for all records make old and new bytes easy to tell apart on both sides of the
  // failure.
  ScriptedRecordEditor editor(true, [](RecordLists& r) {
    for (int n = 0; n < r.count(); ++n) r.setMessage(n, "New " + std::to_string(n));
  });
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  const ActionResult result = runRecordEditor(context, editor);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.text, "Communication fault!");
  EXPECT_EQ(box.icon, PromptIcon::Error);
  EXPECT_EQ(box.buttons, std::vector<PromptButton>{PromptButton::Ok});

  // Record 3 is complete with its zero, record 4 stops in the middle and record 5 is untouched, so
  // the write goes in address order and ends at the fault.
  EXPECT_EQ(memoryText(*device, recordAddress(3) + 8, 6), std::string("New 3\0", 6));
  // "Battery low": the unconfirmed "e" was stored, the rest is old.
  EXPECT_EQ(memoryText(*device, recordAddress(4), 12), "04D1D2D3Nett");
  EXPECT_EQ(memoryText(*device, recordAddress(5), 21), "ffE10000Armed by user");
  // 0x489 is 0x400 plus four records of 32 bytes plus 9, and 65 is the hex code of "e". As the
  // last line received, it also shows that nothing was sent after the fault.
  EXPECT_EQ(device->receivedLines().back().substr(0, 13), "$REE,0489,65*");

  EXPECT_EQ(result.end, ActionEnd::WriteFault);
  EXPECT_EQ(result.fault.address, recordAddress(4) + 9);
  EXPECT_EQ(result.fault.record, 5);
  EXPECT_EQ(faultText(result.fault), "record 5, address 0x489: no reply within 300 ms");
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(RecordFlow, DeviceGoneWhileTheEditorWasOpen) {
  // The hang-up happens in the edit step, after the read has succeeded, so the first exchange to
  // notice it is the write of the count.
  ScriptedRecordEditor editor(true, [this](RecordLists&) { device->hangUp(); });
  prompts.answerMessage(PromptButton::Ok);
  const ActionResult result = runRecordEditor(context, editor);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Communication fault!");
  EXPECT_EQ(result.end, ActionEnd::WriteFault);
  EXPECT_EQ(result.fault.address, kRecordCountAddress);
  EXPECT_EQ(result.fault.why, "the line was closed");
  // No write was answered, so none may be listed, although the user had confirmed the records.
  EXPECT_TRUE(result.written.empty());
}

TEST_F(RecordFlow, OverLongTextsAreCutBeforeTheWriteAndNamedInTheMemo) {
  // Covers three slots though only two records are written, so an overrun of the second would show
  // in the third.
  fillMemory(0x0400, 0x0400 + 3 * 32, 0xEE);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedRecordEditor editor(true, [](RecordLists& r) {
    // As a record file can carry them.
    r.clear();
    r.append({"01", "A1", "fits"});
    r.append({"ABC", "1234567", "123456789012345678901234567890"});
  });
  const ActionResult result = runRecordEditor(context, editor);
  const std::vector<std::string> notes = {"Record 2: Device ID cut to 2 characters",
                                          "Record 2: Events cut to 6 characters",
                                          "Record 2: Message cut to 23 characters"};
  // A note is wanted for each field that was cut, so the user can find all three; their order in
  // the memo is not checked.
  for (const auto& note : notes)
    EXPECT_NE(std::find(host.memo.begin(), host.memo.end(), note), host.memo.end()) << note;
  EXPECT_EQ(device->memory(kRecordCountAddress), 2);
  // 33 bytes are one more than a record holds: two of id, six of events, 23 of message and the
  // zero make 32, and the last must still be the 0xEE of the next slot.
  EXPECT_EQ(memoryText(*device, recordAddress(1), 33),
            std::string("AB12345612345678901234567890123\0\xEE", 33));
  EXPECT_TRUE(prompts.messages().empty());
  // What the editor confirmed is what was written: the texts as cut.
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.confirmed.at(recordAddress(1)), 'A');
  EXPECT_EQ(result.confirmed.at(recordAddress(1) + 1), 'B');
  // Offset 8 + 23 = 31 is the last byte of the record and holds the zero. One further is the next
  // record's address, which must not appear among the confirmed bytes.
  EXPECT_EQ(result.confirmed.at(recordAddress(1) + kMessageOffset + 23), 0);
  EXPECT_EQ(result.confirmed.count(recordAddress(1) + kMessageOffset + 24), 0u);
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(RecordFlow, NoLineNoEditor) {
  LineLease terminal = takeLine(LineUse::Terminal);
  ASSERT_TRUE(terminal.held());
  // Cancel declines the box about the held port; the action then ends without asking for the
  // editor.
  prompts.answerMessage(PromptButton::Cancel);
  ScriptedRecordEditor editor(true);
  const ActionResult held = runRecordEditor(context, editor);
  EXPECT_EQ(editor.timesShown, 0);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.detail, "The port is held by the terminal.");
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_EQ(held.end, ActionEnd::PortUnavailable);
  EXPECT_EQ(held.advice, "The port is held by the terminal.");
  // The line is released before the second run, so that only the port setting can be the reason
  // for its refusal.
  terminal.end();

  dir->write("Tovral.ini", "[Port]\r\nCom=0\r\n");
  const ActionResult off = runRecordEditor(context, editor);
  EXPECT_EQ(editor.timesShown, 0);
  EXPECT_TRUE(device->receivedLines().empty());
  EXPECT_EQ(off.end, ActionEnd::PortUnavailable);
  // The number of boxes is still that of the first run, as both runs share the prompts. The same
  // holds for timesShown, since they share the editor too.
  EXPECT_EQ(prompts.messages().size(), 1u) << "Off shows nothing";
}

}  // namespace
}  // namespace tovral::test
