// CfgCMNDClick with Tags 1 and 2 end to end: the real table dialog over the
// simulated device, the demo captions, and the keep-alive on the line while
// the dialog is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EditorWire.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/config/ConfigTables.h"
#include "gui/ConfigAction.h"
#include "gui/UADialog.h"
#include "support/DeviceFixture.h"
#include "support/MemoEnd.h"
#include "support/RecordingHost.h"
#include "support/ResultChecks.h"
#include "support/ScriptedPrompts.h"
#include "ui_UADialog.h"

namespace tovral::test {
namespace {

// The tests get no pointer to the dialog from runConfigAction, so it is looked up among the
// application's top-level widgets. One that exists but is not shown is passed over. Null means
// that no dialog is open, which callers must expect: both timers in whenDialogShown ask before and
// after its lifetime.
TADialog* shownDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<TADialog*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// Rows count from 1 here but from 0 in the model, while columns count from 0 in both: (1, 32) is
// model row 31, column 1.
void doubleClickCell(TADialog& dialog, int column, int row) {
  QTableWidget* grid = dialog.ui->StringGrid1;
  const QModelIndex index = grid->model()->index(row - 1, column);
  // Scrolling has to come before visualRect, which gives the cell's place in the viewport as it
  // stands now; a far row such as 32 could otherwise lie outside the visible part and miss the
  // click.
  grid->scrollTo(index);
  const QPoint at = grid->visualRect(index).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Order and repeats are kept, so comparing with a table's addresses also checks the sequence and
// that no row went out twice. For "$RLE,21" followed by a comma or a star, start is 5, the digits
// are "21" and the result is 0x21. With neither delimiter the rest of the line is parsed, and
// std::stoi throws when no hex digit is there.
std::vector<int> addressesOf(const std::vector<std::string>& lines, const std::string& command) {
  std::vector<int> out;
  for (const auto& line : lines) {
    if (line.rfind("$" + command + ",", 0) != 0) continue;
    const std::size_t start = command.size() + 2;
    const std::size_t end = line.find_first_of(",*", start);
    out.push_back(std::stoi(line.substr(start, end - start), nullptr, 16));
  }
  return out;
}

std::vector<int> addressesOf(std::span<const TableEntry> table) {
  std::vector<int> out;
  for (const auto& e : table) out.push_back(e.address);
  return out;
}

class TableAction : public DeviceTest {
 protected:
  // The base SetUp runs first because device and dir are used right after it. The ini file is
  // copied as raw bytes, so its line ends stay as they are.
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
    std::ifstream in(TOVRAL_DEMO_DIR "/Vyxstr.ini", std::ios::binary);
    std::ostringstream demo;
    demo << in.rdbuf();
    dir->write("Vyxstr.ini", demo.str());
  }
  // These checks run for each test of the fixture, so a cancelled, faulty or refused action has to
  // release the line and the port just like a finished one.
  void TearDown() override {
    EXPECT_TRUE(line.isFree()) << "the action gives the line back";
    EXPECT_TRUE(portClosed()) << "the action closes the port";
    DeviceTest::TearDown();
  }

  // CfgCMNDClick with the Tag, on a context of the test's own: its
  // directory's files and a short keep-alive interval.
  ActionResult run(int tag) { return runConfigAction(nullptr, actionContext(host, &prompts), tag); }
  // The timers go before the members do, since this body runs ahead of their destruction. A
  // callback that fired later would count into a fixture that is gone.
  ~TableAction() override {
    for (auto& f : cleanup) f();
  }

  // Once the dialog is shown and `ready` holds, `act` runs on it. A dialog
  // still open after a few seconds is closed with Cancel, and the test fails.
  void whenDialogShown(
      std::function<void(TADialog&)> act, std::function<bool()> ready = [] { return true; }) {
    // Call this before run(), which does not return until the dialog is closed. The timers fire
    // from the event loop that runs meanwhile, and that is how `act` reaches the dialog.
    auto* poll = new QTimer;
    auto* guard = new QTimer;
    poll->setInterval(10);
    guard->setSingleShot(true);
    guard->setInterval(10000);
    // `act` and `ready` are copied into the callback because whenDialogShown has returned by the
    // time the timer first fires.
    QObject::connect(poll, &QTimer::timeout, [this, poll, act, ready] {
      TADialog* dialog = shownDialog();
      if (!dialog || !ready()) return;
      // Stopping comes before `act`, which may run events of its own; another timeout during it
      // would start `act` a second time.
      poll->stop();
      ++dialogsShown;
      act(*dialog);
    });
    // The dialog is looked up anew instead of being remembered, so one that has closed in time
    // gives null and no failure. Rejecting it lets run() return instead of hanging the test.
    QObject::connect(guard, &QTimer::timeout, [] {
      if (TADialog* dialog = shownDialog()) {
        ADD_FAILURE() << "the dialog did not close";
        dialog->reject();
      }
    });
    poll->start();
    guard->start();
    cleanup.push_back([poll, guard] {
      delete poll;
      delete guard;
    });
  }

  ScriptedPrompts prompts;
  RecordingHost host;
  // Expectations inside `act` are skipped silently if the dialog never appears; checking this
  // count for 1 rules that out.
  int dialogsShown = 0;
  std::vector<std::function<void()>> cleanup;
};

TEST_F(TableAction, CommandTableReadToggledSavedAndWrittenBack) {
  // Later expectations are worked out from this snapshot, so it must be taken before the action
  // writes anything.
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  prompts.answerFile(dir->file("commands.cfc"));
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  // The second function holds the clicks back until two keep-alives have arrived, which gives the
  // count of at least 2 checked further down.
  whenDialogShown(
      [this, &before](TADialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Config for COMMAND ");
        EXPECT_EQ(dialog.ui->StringGrid1->item(0, 0)->text(), "Toggle mode");
        EXPECT_EQ(dialog.ui->StringGrid1->item(34, 0)->text(), "GPRS offline");
        for (int i = 0; i < 35; ++i)
          EXPECT_EQ(dialog.table().RowValues[i], before[CommandTable[i].address]) << i;
        // The first double click flips 0x10 at address 0x00 and the second flips 0x01 at 0x80. A
        // refused click that still changed a bit would break the check of 0x80 below.
        doubleClickCell(dialog, 1, 1);   // Reply of "Toggle mode"
        doubleClickCell(dialog, 5, 32);  // U1 of "Get route"
        doubleClickCell(dialog, 3, 32);  // U3 of "Get route": refused
        // The file is saved while the dialog is still open, so it takes the edited values from the
        // table and not from the device.
        dialog.ui->BitBtn2->click();
        dialog.ui->OKBtn->click();
      },
      [this] { return keepAlivesReceived() >= 2; });

  const ActionResult result = run(1);

  EXPECT_EQ(dialogsShown, 1);
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  EXPECT_EQ(host.pauses, std::vector<int>{200});
  EXPECT_TRUE(prompts.allAnswersUsed());
  EXPECT_EQ(result.kind, ActionKind::CommandTable);
  EXPECT_EQ(result.end, ActionEnd::Done);
  expectResultMatchesDevice(result, *device, before);
  EXPECT_EQ(result.changed, (std::vector<int>{0x00, 0x80}));

  const auto lines = device->receivedLines();
  // All rows are read and written in table order, the unchanged ones too, although `changed` names
  // just two addresses.
  EXPECT_EQ(addressesOf(lines, "RLE"), addressesOf(CommandTable));
  EXPECT_EQ(addressesOf(lines, "REE"), addressesOf(CommandTable));
  EXPECT_GE(expectKeepAlivesOnlyWhileEditing(lines), 2);

  EXPECT_EQ(device->memory(0x00), before[0x00] ^ 0x10);
  EXPECT_EQ(device->memory(0x80), before[0x80] ^ 0x01);
  // 0x00 and 0x80 were checked above; the other addresses in this span must be untouched, whether
  // or not a table row uses them.
  for (int address = 0x01; address <= 0x83; ++address) {
    if (address == 0x80) continue;
    EXPECT_EQ(device->memory(address), before[address]) << address;
  }
  const std::string saved = dir->read("commands.cfc");
  char line[64];
  // Two upper-case hex digits are expected: a byte of 0x01 before would be saved as 11. The rfind
  // at position 0 below tests for a prefix, so the remaining rows are left open.
  std::snprintf(line, sizeof line, "[CFC]\r\nTOGGLE_MODE_CFG=%02X\r\n", before[0x00] ^ 0x10);
  EXPECT_EQ(saved.rfind(line, 0), 0u) << saved;
}

TEST_F(TableAction, EventTableLoadedFromAFileAndWritten) {
  // Nonzero neighbours make a stray write visible in the sweep at the end. They are set before the
  // snapshot so that it includes them.
  for (int address = 0x20; address <= 0x98; address += 2) device->setMemory(address, 0x5A);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  // A whole .cfe: every row's key, two of them set.
  std::string file = "[CFE]\r\n";
  for (const TableEntry& e : EventTable) {
    std::string name = e.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();  // as the ini file reads it
    // "0f" in lower case must be read as hex 0x0F. The zeros matter as well: they have to replace
    // what the demo had in the other rows.
    const char* value = name == "TRACK_CO_CFG" ? "0f" : name == "FORCE_OFFLINE_CFG" ? "01" : "00";
    file += name + "=" + value + "\r\n";
  }
  dir->write("events.cfe", file);
  prompts.answerFile(dir->file("events.cfe"));
  prompts.answerMessage(PromptButton::No);   // "Save?": stay
  prompts.answerMessage(PromptButton::Yes);  // "Save?" again
  whenDialogShown([](TADialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Config for EVENT");
    EXPECT_EQ(dialog.ui->StringGrid1->columnCount(), 5);
    // BitBtn1 loads the file into the table. The first OK then meets the queued No and leaves the
    // dialog open, and the second meets Yes and closes it.
    dialog.ui->BitBtn1->click();
    dialog.ui->OKBtn->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.ui->OKBtn->click();
  });

  const ActionResult result = run(2);

  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  EXPECT_EQ(result.kind, ActionKind::EventTable);
  EXPECT_EQ(result.end, ActionEnd::Done);
  expectResultMatchesDevice(result, *device, before);
  EXPECT_EQ(addressesOf(device->receivedLines(), "REE"), addressesOf(EventTable));
  std::set<int> rows;
  for (const auto& e : EventTable) rows.insert(e.address);
  // The sweep covers the whole memory: table rows hold the file's values, everything else the
  // snapshot's. ASSERT stops at the first mismatch instead of reporting one per address.
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    int expected = rows.count(address) ? 0 : before[address];
    if (address == 0x21) expected = 0x0F;
    if (address == 0x97) expected = 0x01;
    ASSERT_EQ(device->memory(address), expected) << "address " << address;
  }
}

TEST_F(TableAction, CancelWritesNothing) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  whenDialogShown([](TADialog& dialog) {
    // The edit is what makes Cancel ask; in the read fault test below, Cancel without an edit
    // brings no question.
    doubleClickCell(dialog, 1, 1);
    dialog.ui->CancelBtn->click();
  });

  const ActionResult result = run(1);

  EXPECT_EQ(dialogsShown, 1);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Drop the changes?");
  EXPECT_TRUE(addressesOf(device->receivedLines(), "REE").empty());
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_NE(host.memo.back(), "Ok");
  EXPECT_TRUE(host.pauses.empty());
  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  EXPECT_TRUE(result.written.empty());
}

TEST_F(TableAction, ReadFaultIgnoredShowsTheRowsReadAndZeros) {
  devsim::FaultRule rule;
  rule.command = "RLE";
  rule.fault = devsim::Fault::NoReply;
  // The third row, address 0x25, gets no reply, so rows 0 and 1 hold real values and rows 2 to 24
  // stay zero.
  rule.address = EventTable[2].address;
  device->addFault(rule);
  prompts.answerMessage(PromptButton::Ok);  // "Ignore?"
  whenDialogShown([this](TADialog& dialog) {
    EXPECT_EQ(dialog.table().RowValues[0], device->memory(0x21));
    EXPECT_EQ(dialog.table().RowValues[1], device->memory(0x23));
    for (int i = 2; i < 25; ++i) EXPECT_EQ(dialog.table().RowValues[i], 0) << i;
    dialog.ui->CancelBtn->click();
  });

  const ActionResult result = run(2);

  EXPECT_EQ(dialogsShown, 1);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Communication fault!\nIgnore?");
  // Reading ends at the fault: 0x25 is asked for once and no later row is tried.
  EXPECT_EQ(addressesOf(device->receivedLines(), "RLE"), (std::vector<int>{0x21, 0x23, 0x25}));
  EXPECT_FALSE(result.readComplete);
  EXPECT_TRUE(result.readIgnored);
  EXPECT_EQ(result.end, ActionEnd::Cancelled) << "the dialog was cancelled";
  ASSERT_FALSE(result.faults.empty());
  EXPECT_EQ(result.faults.back().address, 0x25);
}

TEST_F(TableAction, PortOffDoesNothingButClearTheMemo) {
  writeSettings(0);
  for (int tag : {1, 2}) {
    // No dialog handler is set up, so run() has to come back by itself for both tags.
    const ActionResult result = run(tag);
    EXPECT_EQ(result.end, ActionEnd::PortUnavailable) << tag;
    EXPECT_EQ(result.port, "") << tag;
  }
  EXPECT_TRUE(prompts.messages().empty()) << "Off warns of nothing";
  EXPECT_EQ(host.memoClears, 2);
  EXPECT_TRUE(host.memo.empty());
  EXPECT_EQ(dialogsShown, 0);
  EXPECT_TRUE(device->received().empty());
}

}  // namespace
}  // namespace tovral::test
