// "Config for COMMAND " and "Config for EVENT" end to end without a window:
// the line taken, the rows read from the simulated device, a scripted editor,
// and the rows written back, as the memo, the keep-alive and the wire show.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/config/TableConfigFlow.h"
#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {
namespace {

std::string allCaptions(const char* section, int count) {
  std::string text = std::string("[") + section + "]\r\n";
  for (int i = 1; i <= count; ++i)
    text += "L" + std::to_string(i) + "=row " + std::to_string(i) + "\r\n";
  return text;
}

// The addresses of one command on the wire, in order.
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

class TableConfigFlow : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
    dir->write("Vyxstr.ini", allCaptions("Commands", 35) + allCaptions("Events", 25));
  }
  void TearDown() override {
    EXPECT_TRUE(lineOwner().isFree()) << "the line is given back";
    EXPECT_EQ(PortHandle, nullptr);
    DeviceTest::TearDown();
  }

  void addFault(const std::string& command, devsim::Fault fault, int address, int times = -1) {
    devsim::FaultRule rule;
    rule.command = command;
    rule.fault = fault;
    rule.address = address;
    rule.times = times;
    device->addFault(rule);
  }

  ScriptedPrompts prompts;
  RecordingHost host;
};

TEST_F(TableConfigFlow, CommandTableReadEditedAndWrittenBack) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedTableEditor editor(true, [](TableRows& rows) {
    toggleCell(rows, 1, 1);   // Reply of TOGGLE_MODE_CFG
    toggleCell(rows, 2, 32);  // U4 of GET_ROUTE_CFG: refused
    toggleCell(rows, 5, 35);  // U1 of GPRS_OFFLINE_CFG
  });

  runTableConfig(host, editor, kCommandMode);

  ASSERT_EQ(editor.shown.size(), 1u);
  const TableRows& shown = editor.shown[0];
  EXPECT_EQ(shown.Mode, kCommandMode);
  ASSERT_EQ(shown.rowCount(), 35);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(shown.RowValues[i], before[CommandTable[i].address]);

  const auto wire = device->receivedLines();
  const std::vector<int> rows = addressesOf(CommandTable);
  EXPECT_EQ(addressesOf(wire, "RLE"), rows);
  EXPECT_EQ(addressesOf(wire, "REE"), rows);
  EXPECT_EQ(wire.size(), 70u);
  EXPECT_EQ(device->memory(0x00), before[0x00] ^ 0x10);
  EXPECT_EQ(device->memory(0x80), before[0x80]);
  EXPECT_EQ(device->memory(0x83), before[0x83] ^ 0x01);
  for (int address = 0x01; address < 0x83; ++address) {
    if (address == 0x80) continue;
    EXPECT_EQ(device->memory(address), before[address]) << address;
  }

  EXPECT_EQ(host.memoClears, 1);
  ASSERT_FALSE(host.memo.empty());
  EXPECT_EQ(host.memo.front(), "==>$RLE,00*77");
  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(host.pauses, std::vector<int>{200});
  EXPECT_EQ(host.gaugeMaximum, 35);
  EXPECT_EQ(host.gaugePositions.back(), 35);
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(TableConfigFlow, EventTableLeavesTheEvenAddressesAlone) {
  for (int address = 0x20; address <= 0x98; address += 2) device->setMemory(address, 0x5A);
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedTableEditor editor(true, [](TableRows& rows) {
    for (int r = 1; r <= 25; ++r) toggleCell(rows, 4, r);  // U1 everywhere
  });

  runTableConfig(host, editor, kEventMode);

  const auto wire = device->receivedLines();
  EXPECT_EQ(addressesOf(wire, "RLE"), addressesOf(EventTable));
  EXPECT_EQ(addressesOf(wire, "REE"), addressesOf(EventTable));
  std::set<int> rows;
  for (const auto& e : EventTable) rows.insert(e.address);
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    const int expected = rows.count(address) ? before[address] ^ 0x01 : before[address];
    ASSERT_EQ(after[address], expected) << "address " << address;
  }
  EXPECT_EQ(host.memo.back(), "Ok");
}

TEST_F(TableConfigFlow, ReadFaultAtTheThirdRowIgnoredShowsZerosAndWritesEveryRow) {
  addFault("RLE", devsim::Fault::NoReply, CommandTable[2].address);
  prompts.answerMessage(PromptButton::Ok);  // "Ignore?"
  ScriptedTableEditor editor;

  runTableConfig(host, editor, kCommandMode);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest question = prompts.messages()[0].request;
  EXPECT_EQ(question.title, "Error");
  EXPECT_EQ(question.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(question.icon, PromptIcon::Question);
  ASSERT_EQ(editor.shown.size(), 1u);
  const TableRows& shown = editor.shown[0];
  EXPECT_EQ(shown.RowValues[0], device->memory(0x00));
  EXPECT_EQ(shown.RowValues[1], device->memory(0x01));
  for (int i = 2; i < 35; ++i) EXPECT_EQ(shown.RowValues[i], 0) << i;
  EXPECT_NE(device->memory(0x00), 0);  // the demo table holds flags to lose

  const auto wire = device->receivedLines();
  EXPECT_EQ(addressesOf(wire, "RLE"), (std::vector<int>{0x00, 0x01, 0x02}));
  EXPECT_EQ(addressesOf(wire, "REE"), addressesOf(CommandTable));
  for (int i = 2; i < 35; ++i) EXPECT_EQ(device->memory(CommandTable[i].address), 0) << i;
  EXPECT_EQ(host.memo.back(), "Ok");
}

TEST_F(TableConfigFlow, ReadFaultNotIgnoredEndsTheAction) {
  addFault("RLE", devsim::Fault::WrongChecksum, EventTable[2].address);
  prompts.answerMessage(PromptButton::Cancel);
  ScriptedTableEditor editor;

  runTableConfig(host, editor, kEventMode);

  EXPECT_TRUE(editor.shown.empty());
  EXPECT_EQ(host.memo.back(), "Communication fault!");
  EXPECT_EQ(addressesOf(device->receivedLines(), "RLE"), (std::vector<int>{0x21, 0x23, 0x25}));
  EXPECT_TRUE(addressesOf(device->receivedLines(), "REE").empty());
  EXPECT_EQ(host.keepAliveCalls, std::vector<bool>{false});
  EXPECT_TRUE(host.pauses.empty());
}

TEST_F(TableConfigFlow, EditorCancelledWritesNothingAndSaysNothing) {
  ScriptedTableEditor editor(false, [](TableRows& rows) { rows.RowValues.fill(0); });
  const std::vector<std::uint8_t> before = device->memorySnapshot();

  runTableConfig(host, editor, kCommandMode);

  EXPECT_EQ(editor.shown.size(), 1u);
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_TRUE(addressesOf(device->receivedLines(), "REE").empty());
  ASSERT_FALSE(host.memo.empty());
  EXPECT_EQ(host.memo.back().rfind("<==$RLE,", 0), 0u) << host.memo.back();
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(host.pauses.empty());
}

TEST_F(TableConfigFlow, WriteFaultIsReportedInTheMemo) {
  addFault("REE", devsim::Fault::NoReply, CommandTable[2].address);
  ScriptedTableEditor editor;

  runTableConfig(host, editor, kCommandMode);

  EXPECT_EQ(addressesOf(device->receivedLines(), "REE"), (std::vector<int>{0x00, 0x01, 0x02}));
  EXPECT_EQ(host.memo.back(), "Communication fault!");
  EXPECT_TRUE(prompts.messages().empty()) << "no question after a write";
}

TEST_F(TableConfigFlow, DeviceHangingUpMidBatch) {
  devsim::FaultRule rule;
  rule.command = "RLE";
  rule.fault = devsim::Fault::HangUp;
  rule.skipFirst = 2;
  device->addFault(rule);
  prompts.answerMessage(PromptButton::Ok);
  ScriptedTableEditor editor;

  runTableConfig(host, editor, kEventMode);

  ASSERT_EQ(editor.shown.size(), 1u);
  EXPECT_EQ(editor.shown[0].RowValues[1], device->memory(0x23));
  EXPECT_EQ(editor.shown[0].RowValues[2], 0);
  EXPECT_EQ(host.memo.back(), "Communication fault!");
}

TEST_F(TableConfigFlow, NoCaptionsMeansNoExchangeAndOk) {
  dir->write("Vyxstr.ini", "[ADialog]\r\nOKBtn=OK\r\n");
  for (int mode : {kCommandMode, kEventMode}) {
    ScriptedTableEditor editor(true, [](TableRows& rows) { toggleCell(rows, 1, 1); });
    runTableConfig(host, editor, mode);
    ASSERT_EQ(editor.shown.size(), 1u);
    EXPECT_EQ(editor.shown[0].rowCount(), 0);
    EXPECT_EQ(host.memo, std::vector<std::string>{"Ok"});
  }
  EXPECT_TRUE(device->received().empty());
}

TEST_F(TableConfigFlow, OnlyTheValuesComeBackFromTheEditor) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedTableEditor editor(true, [](TableRows& rows) {
    rows.RowAddresses.fill(0x40);  // a general-settings address
    rows.RowValues.fill(0x03);
    rows.Mode = kEventMode;
  });

  runTableConfig(host, editor, kCommandMode);

  EXPECT_EQ(addressesOf(device->receivedLines(), "REE"), addressesOf(CommandTable));
  EXPECT_EQ(device->memory(0x40), before[0x40]);
  for (const auto& e : CommandTable) EXPECT_EQ(device->memory(e.address), 0x03);
}

TEST_F(TableConfigFlow, PortOffOrLineHeldDoesNothingButClearTheMemo) {
  ScriptedTableEditor editor;
  writeSettings(0);
  runTableConfig(host, editor, kCommandMode);
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_TRUE(host.memo.empty());

  writeSettings(1);
  ASSERT_TRUE(lineOwner().acquire(LineUse::Terminal));
  prompts.answerMessage(PromptButton::Cancel);
  runTableConfig(host, editor, kEventMode);
  lineOwner().release(LineUse::Terminal);
  EXPECT_EQ(host.memoClears, 2);
  EXPECT_TRUE(host.memo.empty());
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.detail, "The port is held by the terminal.");

  EXPECT_TRUE(editor.shown.empty());
  EXPECT_TRUE(device->received().empty());
}

}  // namespace
}  // namespace tovral::test
