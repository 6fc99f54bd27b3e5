// "Config for COMMAND " and "Config for EVENT" end to end without a window:
// the line taken, the rows read from the simulated device, a scripted editor,
// and the rows written back, as the memo, the keep-alive on the wire and the
// action's result show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config/TableConfigFlow.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/MemoEnd.h"
#include "support/ResultChecks.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {
namespace {

// Builds one section of a captions file, with keys L1 to Lcount. The number of captions decides
// how many rows the action handles, so count should match the table's size: 35 for commands, 25
// for events.
std::string allCaptions(const char* section, int count) {
  std::string text = std::string("[") + section + "]\r\n";
  for (int i = 1; i <= count; ++i)
    text += "L" + std::to_string(i) + "=row " + std::to_string(i) + "\r\n";
  return text;
}

// Keeps the table's order, which is the order expected on the wire.
std::vector<int> addressesOf(std::span<const TableEntry> table) {
  std::vector<int> out;
  for (const auto& e : table) out.push_back(e.address);
  return out;
}

// Fixture for both tables. Tests that care about the keep-alive call waitForKeepAlive before the
// run; the others let the editor close at once and may see none.
class TableConfigFlow : public ActionDeviceTest {
 protected:
  void SetUp() override {
    ActionDeviceTest::SetUp();
    device->loadDemo();
    // Rows exist only where there are captions, so both sections are written in full before a test
    // runs. A test may overwrite the file, since the action reads it when it starts.
    dir->write("Vyxstr.ini", allCaptions("Commands", 35) + allCaptions("Events", 25));
    // The tests with silent faults wait this long, and it is the 300 in their fault texts.
    context.replyTimeoutMs = 300;
    // Keep-alives the device had during the pause before the writes, once
    // one still on its way has had time to arrive.
    host.onPause = [this] {
      // Gives a late keep-alive time to be counted, so that a higher count at the end can only
      // mean one sent after the editor closed.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * kTestKeepAliveMs));
      keepAlivesAtPause = keepAlivesReceived();
    };
  }

  // An editor that stays open until the device has had a keep-alive.
  void waitForKeepAlive(ScriptedTableEditor& editor) {
    // The result goes into a member because the lambda runs inside the action, while the test
    // looks at it afterwards.
    editor.whileShown = [this] { keepAliveWhileShown = awaitKeepAlives(1); };
  }

  // Stays -1 if the action never pauses, which no real count can match.
  int keepAlivesAtPause = -1;
  bool keepAliveWhileShown = false;
};

TEST_F(TableConfigFlow, CommandTableReadEditedAndWrittenBack) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  // toggleCell takes column and then row, both from 1. Row 1 is address 0x00, row 32 is 0x80 and
  // row 35 is 0x83.
  ScriptedTableEditor editor(true, [](TableRows& rows) {
    toggleCell(rows, 1, 1);   // Reply of TOGGLE_MODE_CFG
    // This cell cannot be toggled for its row, so the byte at 0x80 must come back unchanged.
    toggleCell(rows, 2, 32);  // U4 of GET_ROUTE_CFG: refused
    toggleCell(rows, 5, 35);  // U1 of GPRS_OFFLINE_CFG
  });
  waitForKeepAlive(editor);

  const ActionResult result = runTableConfig(context, editor, kCommandMode);

  ASSERT_EQ(editor.shown.size(), 1u);
  const TableRows& shown = editor.shown[0];
  EXPECT_EQ(shown.Mode, kCommandMode);
  ASSERT_EQ(shown.rowCount(), 35);
  // Row i must hold the byte from the address of table entry i, which ties the editor's rows to
  // the device.
  for (int i = 0; i < 35; ++i) EXPECT_EQ(shown.RowValues[i], before[CommandTable[i].address]);

  const auto wire = device->receivedLines();
  const std::vector<int> rows = addressesOf(CommandTable);
  EXPECT_EQ(addressesSent(wire, "RLE"), rows);
  // Two rows were changed, but the full table goes back, in the same order as it was read.
  EXPECT_EQ(addressesSent(wire, "REE"), rows);
  // The keep-alives while the editor was open, between the reads and the
  // writes, and none after it closed.
  EXPECT_TRUE(keepAliveWhileShown);
  const int keepAlives = keepAlivesReceived();
  // 35 reads and 35 writes, with the keep-alives between them. The size is asserted first because
  // the loop below indexes into wire.
  ASSERT_EQ(wire.size(), 70u + keepAlives);
  for (int i = 0; i < keepAlives; ++i) EXPECT_EQ(wire[35 + i], "1") << i;
  // No keep-alive came after the pause, so none got in between the writes.
  EXPECT_EQ(keepAlivesAtPause, keepAlives);
  // The toggle flips one bit: column 1 is 0x10 and, two lines down, column 5 is 0x01. XOR with the
  // old value holds whether the bit was set or clear.
  EXPECT_EQ(device->memory(0x00), before[0x00] ^ 0x10);
  EXPECT_EQ(device->memory(0x80), before[0x80]);
  EXPECT_EQ(device->memory(0x83), before[0x83] ^ 0x01);
  // Covers the other rows and also the addresses between them that are not in the table; 0x80 was
  // checked above.
  for (int address = 0x01; address < 0x83; ++address) {
    if (address == 0x80) continue;
    EXPECT_EQ(device->memory(address), before[address]) << address;
  }

  EXPECT_EQ(host.memoClears, 1);
  ASSERT_FALSE(host.memo.empty());
  // The first row's address is 0x00. The checksum 77 is the XOR of the characters between $ and *.
  EXPECT_EQ(host.memo.front(), "==>$RLE,00*77");
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  EXPECT_THAT(
      host.memo.back(),
      testing::StartsWith("Command table: read 35 bytes, wrote 35 bytes, 70 exchanges in "));
  EXPECT_EQ(host.pauses, std::vector<int>{200});
  // Both batches have 35 rows, so the gauge has the same maximum for the reads and the writes.
  EXPECT_EQ(host.gaugeMaximum, 35);
  EXPECT_EQ(host.gaugePositions.back(), 35);
  ASSERT_FALSE(host.progressTexts.empty());
  EXPECT_EQ(host.progressTexts.front(), "Reading row 0 of 35");
  EXPECT_EQ(host.progressTexts.back(), "Writing row 35 of 35");
  EXPECT_TRUE(prompts.messages().empty());

  EXPECT_EQ(result.kind, ActionKind::CommandTable);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.exchanges, 70);
  EXPECT_EQ(result.written, rows);
  // Just the two rows whose bytes differ, although 35 were written; the refused cell is not among
  // them.
  EXPECT_EQ(result.changed, (std::vector<int>{0x00, 0x83}));
  EXPECT_EQ(result.confirmed.at(0x00), before[0x00] ^ 0x10);
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(TableConfigFlow, EventTableLeavesTheEvenAddressesAlone) {
  // Puts a known nonzero value next to the event rows, which sit at odd addresses. It must come
  // before the snapshot, or the fill itself would look like a change.
  for (int address = 0x20; address <= 0x98; address += 2) device->setMemory(address, 0x5A);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedTableEditor editor(true, [](TableRows& rows) {
    // The event table has its U1 in column 4, not 5 as in the command table; here too it is bit
    // 0x01.
    for (int r = 1; r <= 25; ++r) toggleCell(rows, 4, r);  // U1 everywhere
  });

  const ActionResult result = runTableConfig(context, editor, kEventMode);

  const auto wire = device->receivedLines();
  EXPECT_EQ(addressesSent(wire, "RLE"), addressesOf(EventTable));
  EXPECT_EQ(addressesSent(wire, "REE"), addressesOf(EventTable));
  std::set<int> rows;
  for (const auto& e : EventTable) rows.insert(e.address);
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    // Event rows have bit 0x01 flipped and other addresses are as before, the filled even ones
    // included.
    const int expected = rows.count(address) ? before[address] ^ 0x01 : before[address];
    ASSERT_EQ(after[address], expected) << "address " << address;
  }
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  EXPECT_EQ(result.kind, ActionKind::EventTable);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.changed, addressesOf(EventTable));
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(TableConfigFlow, ReadFaultAtTheThirdRowIgnoredShowsZerosAndWritesEveryRow) {
  // The third row, address 0x02. The two rows before it are answered.
  addFault("RLE", devsim::Fault::NoReply, CommandTable[2].address);
  prompts.answerMessage(PromptButton::Ok);  // "Ignore?"
  ScriptedTableEditor editor;
  // Needed for the final check, because this run really alters the device: the rows that were not
  // read are overwritten with zeros.
  const std::vector<std::uint8_t> before = device->memorySnapshot();

  const ActionResult result = runTableConfig(context, editor, kCommandMode);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest question = prompts.messages()[0].request;
  EXPECT_EQ(question.title, "Error");
  EXPECT_EQ(question.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(question.icon, PromptIcon::Question);
  ASSERT_EQ(editor.shown.size(), 1u);
  const TableRows& shown = editor.shown[0];
  EXPECT_EQ(shown.RowValues[0], device->memory(0x00));
  EXPECT_EQ(shown.RowValues[1], device->memory(0x01));
  // The batch stops at the fault, so the rows after the failing one were never asked for and read
  // as zero as well.
  for (int i = 2; i < 35; ++i) EXPECT_EQ(shown.RowValues[i], 0) << i;
  EXPECT_NE(device->memory(0x00), 0);  // the demo table holds flags to lose

  const auto wire = device->receivedLines();
  // Three reads, the last without a reply, and 35 writes give the 38 exchanges in the summary.
  EXPECT_EQ(addressesSent(wire, "RLE"), (std::vector<int>{0x00, 0x01, 0x02}));
  EXPECT_EQ(addressesSent(wire, "REE"), addressesOf(CommandTable));
  // The price of ignoring the fault: the zeros shown for unread rows are written over the flags
  // the device held.
  for (int i = 2; i < 35; ++i) EXPECT_EQ(device->memory(CommandTable[i].address), 0) << i;
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  // Done, and the summary counts the fault it went past.
  EXPECT_THAT(host.memo.back(), testing::StartsWith("Command table: read 2 bytes, wrote 35 bytes, "
                                                    "38 exchanges in "));
  EXPECT_THAT(host.memo.back(), testing::EndsWith(", 1 fault."));

  // Done, with the fault it went past on record.
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_FALSE(result.readComplete);
  EXPECT_TRUE(result.readIgnored);
  ASSERT_EQ(result.faults.size(), 1u);
  EXPECT_EQ(result.faults[0].address, 0x02);
  EXPECT_EQ(result.faults[0].why, "no reply within 300 ms");
  // Two rows were answered; the 33 shown as zero are not recorded as read.
  EXPECT_EQ(result.read.size(), 2u);
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(TableConfigFlow, ReadFaultNotIgnoredEndsTheAction) {
  // Here a reply does arrive but is refused for its checksum, so the fault is named without
  // waiting for the timeout.
  addFault("RLE", devsim::Fault::WrongChecksum, EventTable[2].address);
  prompts.answerMessage(PromptButton::Cancel);
  ScriptedTableEditor editor;

  const ActionResult result = runTableConfig(context, editor, kEventMode);

  EXPECT_TRUE(editor.shown.empty());
  EXPECT_EQ(verdictLine(host.memo, result), "Communication fault!");
  EXPECT_THAT(host.memo.back(),
              testing::StartsWith("Event table: read fault (address 0x25: checksum wrong), "));
  // The read stops at the bad reply and does not ask again.
  EXPECT_EQ(addressesSent(*device, "RLE"), (std::vector<int>{0x21, 0x23, 0x25}));
  EXPECT_TRUE(addressesSent(*device, "REE").empty());
  EXPECT_EQ(keepAlivesReceived(), 0) << "no editor, no keep-alive";
  EXPECT_TRUE(host.pauses.empty());
  EXPECT_EQ(result.end, ActionEnd::ReadFault);
  EXPECT_EQ(result.fault.address, 0x25);
  EXPECT_EQ(result.fault.why, "checksum wrong");
  // The refused reply still counts as an exchange: two good reads and this one.
  EXPECT_EQ(result.exchanges, 3);
}

TEST_F(TableConfigFlow, EditorCancelledWritesNothingAndSaysNothing) {
  // The script blanks the rows before cancelling, so if the edits were written in spite of the
  // cancel, the device would show zeros.
  ScriptedTableEditor editor(false, [](TableRows& rows) { rows.RowValues.fill(0); });
  waitForKeepAlive(editor);
  const std::vector<std::uint8_t> before = device->memorySnapshot();

  const ActionResult result = runTableConfig(context, editor, kCommandMode);

  EXPECT_EQ(editor.shown.size(), 1u);
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_TRUE(addressesSent(*device, "REE").empty());
  // Nothing between the last read's reply and the summary.
  const std::string beforeSummary = verdictLine(host.memo, result);
  // The line before the summary is the last read's reply, so a cancel adds no verdict of its own.
  EXPECT_EQ(beforeSummary.rfind("<==$RLE,", 0), 0u) << beforeSummary;
  EXPECT_THAT(host.memo.back(), testing::StartsWith("Command table: cancelled, read 35 bytes, "));
  EXPECT_TRUE(keepAliveWhileShown);
  EXPECT_TRUE(host.pauses.empty());
  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  EXPECT_TRUE(result.confirmed.empty());
  EXPECT_TRUE(result.written.empty());
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(TableConfigFlow, WriteFaultIsReportedInTheMemo) {
  // The reads are answered; the write to the third row is not.
  addFault("REE", devsim::Fault::NoReply, CommandTable[2].address);
  ScriptedTableEditor editor;
  const std::vector<std::uint8_t> before = device->memorySnapshot();

  const ActionResult result = runTableConfig(context, editor, kCommandMode);

  // 0x02 was sent but not confirmed, so it shows here and not in result.written. With the 35 reads
  // these three writes make 38 exchanges.
  EXPECT_EQ(addressesSent(*device, "REE"), (std::vector<int>{0x00, 0x01, 0x02}));
  EXPECT_THAT(linesBeforeSummary(host.memo, result.kind, 2),
              testing::ElementsAre("Communication fault!",
                                   "Written before the fault: 2 bytes of 35 (0x00-0x01)."));
  EXPECT_EQ(host.memo.back(), summaryLine(result));
  EXPECT_THAT(host.memo.back(),
              testing::StartsWith("Command table: write fault (address 0x02: no reply within 300 "
                                  "ms), read 35 bytes, wrote 2 of 35 bytes, 38 exchanges in "));
  EXPECT_TRUE(prompts.messages().empty()) << "no question after a write";
  EXPECT_EQ(result.end, ActionEnd::WriteFault);
  EXPECT_EQ(result.fault.address, 0x02);
  EXPECT_EQ(result.written, (std::vector<int>{0x00, 0x01}));
  // confirmed is what the editor handed back, so it holds the full table however far the writes
  // got.
  EXPECT_EQ(result.confirmed.size(), 35u);
  EXPECT_TRUE(result.changed.empty()) << "the rows went back as read";
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(TableConfigFlow, DeviceHangingUpMidBatch) {
  // Two reads are answered and the device hangs up on the third, address 0x25.
  addFault("RLE", devsim::Fault::HangUp, -1, 2);
  // OK lets the action go on to the editor and to a write over a line that is no longer there.
  prompts.answerMessage(PromptButton::Ok);
  ScriptedTableEditor editor;

  const ActionResult result = runTableConfig(context, editor, kEventMode);

  ASSERT_EQ(editor.shown.size(), 1u);
  // Row index 1 is the last one answered; index 2 is where the line dropped, and it shows zero.
  EXPECT_EQ(editor.shown[0].RowValues[1], device->memory(0x23));
  EXPECT_EQ(editor.shown[0].RowValues[2], 0);
  EXPECT_THAT(linesBeforeSummary(host.memo, result.kind, 2),
              testing::ElementsAre("Communication fault!",
                                   "Written before the fault: 0 bytes of 25 (none)."));
  EXPECT_EQ(host.memo.back(), summaryLine(result));
  EXPECT_THAT(host.memo.back(), testing::StartsWith("Event table: write fault (address 0x21: the "
                                                    "line was closed), "));
  // The first write finds the line gone.
  EXPECT_EQ(result.end, ActionEnd::WriteFault);
  // 0x21 is the first event row, so the write batch failed at its start and no byte counts as
  // written.
  EXPECT_EQ(result.fault.address, 0x21);
  EXPECT_EQ(result.fault.why, "the line was closed");
  // Both faults are kept in order, the ignored read at 0x25 and then the write at 0x21;
  // result.fault holds the one that ended the action.
  ASSERT_EQ(result.faults.size(), 2u);
  EXPECT_EQ(result.faults[0].address, 0x25);
  EXPECT_TRUE(result.written.empty());
}

TEST_F(TableConfigFlow, NoCaptionsMeansNoExchangeAndOk) {
  // Replaces the file from SetUp with one that has neither a Commands nor an Events section, so
  // both tables come out with no rows.
  dir->write("Vyxstr.ini", "[ADialog]\r\nOKBtn=OK\r\n");
  for (int mode : {kCommandMode, kEventMode}) {
    // The toggle aims at row 1 of a table without rows and must have no effect.
    ScriptedTableEditor editor(true, [](TableRows& rows) { toggleCell(rows, 1, 1); });
    const ActionResult result = runTableConfig(context, editor, mode);
    ASSERT_EQ(editor.shown.size(), 1u);
    EXPECT_EQ(editor.shown[0].rowCount(), 0);
    // The same host serves both modes, so exactly two lines also shows that the memo was cleared
    // between the runs.
    EXPECT_THAT(host.memo, testing::ElementsAre("Ok", IsSummaryOf(result.kind)));
    EXPECT_THAT(host.memo.back(), testing::HasSubstr(": nothing written, 0 exchanges in "));
    EXPECT_EQ(result.end, ActionEnd::Done);
    EXPECT_EQ(result.exchanges, 0);
    EXPECT_TRUE(result.confirmed.empty());
  }
  // Checked after both modes: with no rows the device does not get a single byte.
  EXPECT_TRUE(device->received().empty());
}

TEST_F(TableConfigFlow, OnlyTheValuesComeBackFromTheEditor) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  // The script changes the addresses and the mode along with the values. Had the action taken
  // these back, the writes would go to 0x40 or to the event table.
  ScriptedTableEditor editor(true, [](TableRows& rows) {
    rows.RowAddresses.fill(0x40);  // a general-settings address
    rows.RowValues.fill(0x03);
    rows.Mode = kEventMode;
  });

  const ActionResult result = runTableConfig(context, editor, kCommandMode);

  // The writes go to the addresses that the action started with, in table order.
  EXPECT_EQ(addressesSent(*device, "REE"), addressesOf(CommandTable));
  EXPECT_EQ(device->memory(0x40), before[0x40]);
  // The values are taken back, so each row of the table now holds 0x03.
  for (const auto& e : CommandTable) EXPECT_EQ(device->memory(e.address), 0x03);
  EXPECT_EQ(result.kind, ActionKind::CommandTable);
  EXPECT_EQ(result.confirmed.count(0x40), 0u);
  expectResultMatchesDevice(result, *device, before);
}

TEST_F(TableConfigFlow, PortOffOrLineHeldDoesNothingButClearTheMemo) {
  ScriptedTableEditor editor;
  // First run: the port is turned off in the settings. No question is asked, and the result names
  // no port.
  writeSettings(0);
  const ActionResult off = runTableConfig(context, editor, kCommandMode);
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_TRUE(host.memo.empty());
  EXPECT_EQ(off.end, ActionEnd::PortUnavailable);
  EXPECT_EQ(off.port, "");

  // Second run: the port is on again, but the terminal takes the line before the action can.
  writeSettings(1);
  LineLease terminal = takeLine(LineUse::Terminal);
  ASSERT_TRUE(terminal.held());
  // Queued for the question about the held port; Cancel gives up and leaves the line with the
  // terminal.
  prompts.answerMessage(PromptButton::Cancel);
  const ActionResult held = runTableConfig(context, editor, kEventMode);
  EXPECT_TRUE(line.holds(LineUse::Terminal)) << "the refused action leaves the holder alone";
  // The lease is given back only after the check that the refused action did not take it away.
  terminal.end();
  EXPECT_EQ(host.memoClears, 2);
  EXPECT_TRUE(host.memo.empty());
  // One message for the two runs, so the port that was off raised none.
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.detail, "The port is held by the terminal.");
  EXPECT_EQ(held.end, ActionEnd::PortUnavailable);
  // Unlike the run with the port off, the port is known here, and the result gives the reason as
  // advice.
  EXPECT_EQ(held.port, "Com1");
  EXPECT_EQ(held.advice, "The port is held by the terminal.");

  // One editor served both runs, so this shows that neither opened it.
  EXPECT_TRUE(editor.shown.empty());
  EXPECT_TRUE(device->received().empty());
}

// The rows come from the captions: a captions file that cannot be read
// (here past the size limit) ends the action as a file error with a memo line
// that says why, and the device gets nothing.
TEST_F(TableConfigFlow, CaptionsThatCannotBeReadEndTheActionBeforeAnythingIsSent) {
  // The captions are valid and come first; the 2,000,000 newlines put the file past 1048576 bytes,
  // so its size alone is the reason to refuse it.
  dir->write("Vyxstr.ini", allCaptions("Commands", 35) + std::string(2'000'000, '\n'));
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedTableEditor editor(true);
  const ActionResult result = runTableConfig(context, editor, kCommandMode);
  EXPECT_EQ(result.end, ActionEnd::FileError);
  EXPECT_EQ(result.file, dir->file("Vyxstr.ini"));
  // The reason gives the true size, captions plus padding, and not the point where reading would
  // have stopped.
  EXPECT_EQ(result.fileReason,
            std::to_string(allCaptions("Commands", 35).size() + 2'000'000) +
                " bytes, more than the 1048576 bytes (1 MiB) a file of this kind may hold");
  ASSERT_FALSE(host.memo.empty());
  EXPECT_EQ(verdictLine(host.memo, result),
            "Unable to read " + dir->file("Vyxstr.ini") + ": " + result.fileReason);
  EXPECT_THAT(host.memo.back(), testing::StartsWith("Command table: file error, 0 exchanges in "));
  EXPECT_TRUE(editor.shown.empty());
  // The captions are needed before the first read, since they decide the rows, so the failure
  // comes before any request.
  EXPECT_TRUE(wire().empty());
  EXPECT_EQ(device->memorySnapshot(), before);
  // The early end must also leave the port closed, as it would be after a complete run.
  EXPECT_TRUE(portClosed());
}

}  // namespace
}  // namespace tovral::test
