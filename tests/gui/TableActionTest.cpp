// CfgCMNDClick with Tags 1 and 2 end to end: the real table dialog over the
// simulated device, the demo captions, and the keep-alive on a real timer.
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

#include "core/config/ConfigTables.h"
#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "gui/ConfigAction.h"
#include "gui/UADialog.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "ui_UADialog.h"

namespace tovral::test {
namespace {

// A host whose keep-alive writes "1" CR LF to the port on a real timer, as
// the main window's Timer1 does, only faster.
class KeepAliveHost : public RecordingHost {
 public:
  KeepAliveHost() {
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [] {
      if (PortHandle) PortHandle->write("1\r\n", 100);
    });
  }
  void setKeepAliveEnabled(bool enabled) override {
    RecordingHost::setKeepAliveEnabled(enabled);
    if (enabled)
      timer.start();
    else
      timer.stop();
  }
  QTimer timer;
};

TADialog* shownDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<TADialog*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

void doubleClickCell(TADialog& dialog, int column, int row) {
  QTableWidget* grid = dialog.ui->StringGrid1;
  const QModelIndex index = grid->model()->index(row - 1, column);
  grid->scrollTo(index);
  const QPoint at = grid->visualRect(index).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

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
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
    std::ifstream in(TOVRAL_DEMO_DIR "/Vyxstr.ini", std::ios::binary);
    std::ostringstream demo;
    demo << in.rdbuf();
    dir->write("Vyxstr.ini", demo.str());
  }
  void TearDown() override {
    EXPECT_TRUE(lineOwner().isFree());
    EXPECT_FALSE(PortHandle);
    DeviceTest::TearDown();
  }
  ~TableAction() override {
    for (auto& f : cleanup) f();
  }

  // Once the dialog is shown and `ready` holds, `act` runs on it. A dialog
  // still open after a few seconds is closed with Cancel, and the test fails.
  void whenDialogShown(
      std::function<void(TADialog&)> act, std::function<bool()> ready = [] { return true; }) {
    auto* poll = new QTimer;
    auto* guard = new QTimer;
    poll->setInterval(10);
    guard->setSingleShot(true);
    guard->setInterval(10000);
    QObject::connect(poll, &QTimer::timeout, [this, poll, act, ready] {
      TADialog* dialog = shownDialog();
      if (!dialog || !ready()) return;
      poll->stop();
      ++dialogsShown;
      act(*dialog);
    });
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

  int keepAlives() const {
    const auto lines = device->receivedLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), "1"));
  }

  ScriptedPrompts prompts;
  KeepAliveHost host;
  int dialogsShown = 0;
  std::vector<std::function<void()>> cleanup;
};

TEST_F(TableAction, CommandTableReadToggledSavedAndWrittenBack) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  prompts.answerFile(dir->file("commands.cfc"));
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  whenDialogShown(
      [this, &before](TADialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Config for COMMAND ");
        EXPECT_EQ(dialog.ui->StringGrid1->item(0, 0)->text(), "Toggle mode");
        EXPECT_EQ(dialog.ui->StringGrid1->item(34, 0)->text(), "GPRS offline");
        for (int i = 0; i < 35; ++i)
          EXPECT_EQ(dialog.table().RowValues[i], before[CommandTable[i].address]) << i;
        EXPECT_TRUE(host.keepAlive);
        doubleClickCell(dialog, 1, 1);   // Reply of "Toggle mode"
        doubleClickCell(dialog, 5, 32);  // U1 of "Get route"
        doubleClickCell(dialog, 3, 32);  // U3 of "Get route": refused
        dialog.ui->BitBtn2->click();
        dialog.ui->OKBtn->click();
      },
      [this] { return keepAlives() >= 2; });

  runConfigAction(nullptr, host, 1);

  EXPECT_EQ(dialogsShown, 1);
  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(host.pauses, std::vector<int>{200});
  EXPECT_TRUE(prompts.allAnswersUsed());

  const auto lines = device->receivedLines();
  EXPECT_EQ(addressesOf(lines, "RLE"), addressesOf(CommandTable));
  EXPECT_EQ(addressesOf(lines, "REE"), addressesOf(CommandTable));
  // Keep-alives only between the last read and the first write.
  std::size_t lastRead = 0, firstWrite = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("$RLE,", 0) == 0) lastRead = i;
    if (lines[i].rfind("$REE,", 0) == 0) firstWrite = std::min(firstWrite, i);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "1") continue;
    EXPECT_TRUE(i > lastRead && i < firstWrite) << "keep-alive at " << i;
  }
  EXPECT_GE(keepAlives(), 2);

  EXPECT_EQ(device->memory(0x00), before[0x00] ^ 0x10);
  EXPECT_EQ(device->memory(0x80), before[0x80] ^ 0x01);
  for (int address = 0x01; address <= 0x83; ++address) {
    if (address == 0x80) continue;
    EXPECT_EQ(device->memory(address), before[address]) << address;
  }
  const std::string saved = dir->read("commands.cfc");
  char line[64];
  std::snprintf(line, sizeof line, "[CFC]\r\nTOGGLE_MODE_CFG=%02X\r\n", before[0x00] ^ 0x10);
  EXPECT_EQ(saved.rfind(line, 0), 0u) << saved;
}

TEST_F(TableAction, EventTableLoadedFromAFileAndWritten) {
  for (int address = 0x20; address <= 0x98; address += 2) device->setMemory(address, 0x5A);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  dir->write("events.cfe", "[CFE]\r\nTRACK_CO_CFG=0f\r\nFORCE_OFFLINE_CFG=01\r\n");
  prompts.answerFile(dir->file("events.cfe"));
  prompts.answerMessage(PromptButton::No);   // "Save?": stay
  prompts.answerMessage(PromptButton::Yes);  // "Save?" again
  whenDialogShown([](TADialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Config for EVENT");
    EXPECT_EQ(dialog.ui->StringGrid1->columnCount(), 5);
    dialog.ui->BitBtn1->click();
    dialog.ui->OKBtn->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.ui->OKBtn->click();
  });

  runConfigAction(nullptr, host, 2);

  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_EQ(addressesOf(device->receivedLines(), "REE"), addressesOf(EventTable));
  std::set<int> rows;
  for (const auto& e : EventTable) rows.insert(e.address);
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    int expected = rows.count(address) ? 0 : before[address];  // keys missing: 0
    if (address == 0x21) expected = 0x0F;
    if (address == 0x97) expected = 0x01;
    ASSERT_EQ(device->memory(address), expected) << "address " << address;
  }
}

TEST_F(TableAction, CancelWritesNothing) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  whenDialogShown([](TADialog& dialog) {
    doubleClickCell(dialog, 1, 1);
    dialog.ui->CancelBtn->click();
  });

  runConfigAction(nullptr, host, 1);

  EXPECT_EQ(dialogsShown, 1);
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(addressesOf(device->receivedLines(), "REE").empty());
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_NE(host.memo.back(), "Ok");
  EXPECT_TRUE(host.pauses.empty());
}

TEST_F(TableAction, ReadFaultIgnoredShowsTheRowsReadAndZeros) {
  devsim::FaultRule rule;
  rule.command = "RLE";
  rule.fault = devsim::Fault::NoReply;
  rule.address = EventTable[2].address;
  device->addFault(rule);
  prompts.answerMessage(PromptButton::Ok);  // "Ignore?"
  whenDialogShown([this](TADialog& dialog) {
    EXPECT_EQ(dialog.table().RowValues[0], device->memory(0x21));
    EXPECT_EQ(dialog.table().RowValues[1], device->memory(0x23));
    for (int i = 2; i < 25; ++i) EXPECT_EQ(dialog.table().RowValues[i], 0) << i;
    dialog.ui->CancelBtn->click();
  });

  runConfigAction(nullptr, host, 2);

  EXPECT_EQ(dialogsShown, 1);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(addressesOf(device->receivedLines(), "RLE"), (std::vector<int>{0x21, 0x23, 0x25}));
}

TEST_F(TableAction, PortOffDoesNothingButClearTheMemo) {
  writeSettings(0);
  for (int tag : {1, 2}) runConfigAction(nullptr, host, tag);
  EXPECT_EQ(host.memoClears, 2);
  EXPECT_TRUE(host.memo.empty());
  EXPECT_EQ(dialogsShown, 0);
  EXPECT_TRUE(device->received().empty());
}

}  // namespace
}  // namespace tovral::test
