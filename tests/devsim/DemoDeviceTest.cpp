// The demo device: plausible content where the program reads it. Read back
// here through the program's own memory maps, as its dialogs show it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/records/RecordLists.h"
#include "core/records/RecordTransfer.h"
#include "devsim/Device.h"

namespace tovral {
namespace {

std::vector<std::uint8_t> demoMemory() {
  devsim::Device device;
  device.loadDemo();
  return device.memorySnapshot();
}

std::string textAt(const std::vector<std::uint8_t>& memory, int address) {
  std::string text;
  while (memory[static_cast<std::size_t>(address)] != 0)
    text += static_cast<char>(memory[static_cast<std::size_t>(address++)]);
  return text;
}

TEST(DemoDeviceTest, SettingsSitWhereTheProgramReadsThem) {
  devsim::Device device;
  device.loadDemo();
  const auto memory = device.memorySnapshot();
  EXPECT_EQ(memory[74] | memory[75] << 8, 400);     // zones response time, low first
  EXPECT_EQ(memory[89] << 8 | memory[90], 0x1234);  // module pin, high first
  EXPECT_EQ(memory[91] << 8 | memory[92], 1234);    // SIM pin, high first
  EXPECT_EQ(memory[83] & 0x08, 0x08);               // zone 4 always on
  EXPECT_EQ(memory[117], 0x03);
  const std::pair<int, const char*> texts[] = {
      {152, "internet.provider.example"},
      {200, "9000"},
      {205, "192.0.2.10"},
      {256, "+15550100001"},
      {273, "+15550100002"},
      {290, "+15550100003"},
      {307, "+15550100004"},
  };
  for (const auto& [address, text] : texts) EXPECT_EQ(textAt(memory, address), text);
  // Slots end within their size.
  const std::pair<int, int> slots[] = {{152, 27}, {179, 16}, {200, 5}, {205, 16},
                                       {221, 16}, {237, 9},  {246, 9}, {256, 17},
                                       {352, 17}, {369, 33}, {401, 17}};
  for (const auto& [address, size] : slots) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(textAt(memory, address).empty());
    EXPECT_LT(textAt(memory, address).size(), static_cast<std::size_t>(size));
  }
  // Every command and event has flags; only users U1 to U4 (and Reply for commands).
  for (int address = 0x00; address <= 0x1E; ++address) EXPECT_EQ(memory[address] & 0xE0, 0);
  for (int address : {0x80, 0x81, 0x82, 0x83}) EXPECT_NE(memory[address], 0);
  for (int address = 0x21; address <= 0x47; address += 2) EXPECT_EQ(memory[address] & 0xF0, 0);
  for (int address : {0x89, 0x8B, 0x8D, 0x8F, 0x97}) EXPECT_NE(memory[address], 0);
}

TEST(DemoDeviceTest, RecordsAndLogAreWellFormed) {
  devsim::Device device;
  device.loadDemo();
  const auto memory = device.memorySnapshot();
  const int count = memory[0x3FF];
  EXPECT_GE(count, 3);
  EXPECT_LE(count, 222);
  for (int n = 0; n < count; ++n) {
    SCOPED_TRACE(n);
    const int base = 0x400 + 32 * n;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isprint(memory[base + i]));  // id and events
    const std::string message = textAt(memory, base + 8);
    EXPECT_LE(message.size(), 23u);
    for (char c : message) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(textAt(memory, 0x400 + 8), "Alarm zone 1");
  EXPECT_EQ(textAt(memory, 0x400), std::string("01A10000Alarm zone 1"));

  const auto log = device.log();
  EXPECT_GE(log.size(), 200u);
  for (const auto& record : log) {
    SCOPED_TRACE(record);
    EXPECT_FALSE(record.empty());
    EXPECT_EQ(record.find_first_of("*$"), std::string::npos);
    for (char c : record) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    EXPECT_TRUE(record.starts_with("2026-12-"));
  }
}

// The settings image as the read pass fills it.
SettingsImageBytes settingsImage(const std::vector<std::uint8_t>& memory) {
  SettingsImageBytes image{};
  for (int address : settingsReadOrder())
    image[*positionOfAddress(address)] = memory[static_cast<std::size_t>(address)];
  return image;
}

TEST(DemoDeviceTest, SettingsReadBackAsTheDialogShowsThem) {
  const GeneralSettingsForm form = imageToForm(settingsImage(demoMemory()));
  const std::pair<const char*, const char*> texts[] = {
      {"e_Rt", "400"},
      {"e_TT", "144"},
      {"e_Bl", "110"},
      {"e_bn", "120"},
      {"e_tf", "03"},
      {"e_pin", "1234"},
      {"e_sPin", "1234"},
      {"e_ufc", "01"},
      {"e_eId", "23"},
      {"e_Siz", "12"},
      {"e__TfCID", "1"},
      {"e_U01_Tlf", "+15550100001"},
      {"e_U02_Tlf", "+15550100002"},
      {"e_U03_Tlf", "+15550100003"},
      {"e_U04_Tlf", "+15550100004"},
      {"e_Op_name", "Example Mobile"},
      {"e_112", "30"},
      {"e_113", "3"},
      {"e_114", "5"},
      {"e_115", "3"},
      {"e_APN", "internet.provider.example"},
      {"e_Sim", "TVR0001234"},
      {"e_Port", "9000"},
      {"e_IP", "192.0.2.10"},
      {"e_TlfIp", "+15550100999"},
      {"e_Login", "tovral"},
      {"e_PSW", "secret1"},
      {"e_Domain_Name", "tracker.example.net"},
      {"e_DNS_S_IP", "192.0.2.53"},
  };
  ASSERT_EQ(std::size(texts), kEditFieldCount) << "every field of the dialog has its text";
  for (const auto& [field, text] : texts) EXPECT_EQ(form.text(field), text) << field;

  struct Check {
    const char* control;
    int item;
    bool checked;
  };
  const Check checks[] = {
      {kZoneList, 0, true},        {kZoneList, 1, false},        {kZoneList, 2, false},
      {"c_M_GFG_Reg_2", -1, true}, {"c_M_GFG_Reg_4", -1, false}, {"e_CID_ON", -1, true},
      {"e_SIA_for", -1, false},
  };
  ASSERT_EQ(std::size(checks), kCheckFieldCount);
  for (const Check& c : checks)
    EXPECT_EQ(form.check(c.control, c.item), c.checked) << c.control << " " << c.item;
  EXPECT_EQ(form.choice("e_IO3cfg"), 2);
  EXPECT_EQ(form.choice("e_IO4cfg"), 3);
}

// Read and confirmed without an edit, the settings go back as the device holds
// them: nothing in the demo is lost on the way through the dialog, not even
// the bytes that are the device's alone.
TEST(DemoDeviceTest, SettingsComeThroughTheDialogUnchanged) {
  const SettingsImageBytes image = settingsImage(demoMemory());
  SettingsImageBytes confirmed = image;
  formIntoImage(imageToForm(image), confirmed);
  for (int address : settingsReadOrder()) {
    const int position = *positionOfAddress(address);
    EXPECT_EQ(confirmed[position], image[position]) << "address " << address;
  }
}

TEST(DemoDeviceTest, TableRowsHoldTheirFlags) {
  const auto memory = demoMemory();
  struct Row {
    std::span<const TableEntry> table;
    const char* name;
    std::uint8_t flags;
  };
  // Commands: Reply in bit 4, U4 to U1 in bits 3 to 0; events: U4 to U1.
  const Row rows[] = {
      {CommandTable, "TOGGLE_MODE_CFG", 0x11},  {CommandTable, "SET_ALARM_CFG", 0x1F},
      {CommandTable, "OUT2_ONTIME_CFG", 0x01},  {CommandTable, "CHANGE_PIN_CFG", 0x13},
      {CommandTable, "GET_ROUTE_CFG", 0x11},    {CommandTable, "GET_LOG_CFG", 0x13},
      {CommandTable, "GPRS_OFFLINE_CFG", 0x19}, {EventTable, "TRACK_CO_CFG", 0x01},
      {EventTable, "IN1_NORMA_CFG", 0x0F},      {EventTable, "IN3_NORMA_CFG", 0x00},
      {EventTable, "BLOCK_ON_CFG", 0x09},       {EventTable, "GPRS_ERR_CFG", 0x01},
      {EventTable, "FORCE_OFFLINE_CFG ", 0x01},
  };
  for (const Row& row : rows) {
    const TableEntry* entry = nullptr;
    for (const TableEntry& candidate : row.table)
      if (std::string(candidate.name) == row.name) entry = &candidate;
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(memory[entry->address], row.flags) << row.name;
  }
  // No row has bits of the device's own, which the program passes through.
  for (const TableEntry& entry : CommandTable) EXPECT_EQ(memory[entry.address] & ~0x1F, 0);
  for (const TableEntry& entry : EventTable) EXPECT_EQ(memory[entry.address] & ~0x0F, 0);
}

TEST(DemoDeviceTest, RecordsReadBackAsTheRecordEditorShowsThem) {
  const auto memory = demoMemory();
  // Up to width characters, ending early at a zero byte.
  auto text = [&](int address, int width) {
    std::string read;
    for (int i = 0; i < width && memory[static_cast<std::size_t>(address + i)] != 0; ++i)
      read += static_cast<char>(memory[static_cast<std::size_t>(address + i)]);
    return read;
  };
  const MessageRecord expected[] = {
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
  ASSERT_EQ(memory[kRecordCountAddress], std::size(expected));
  for (std::size_t n = 0; n < std::size(expected); ++n) {
    SCOPED_TRACE(n);
    const int base = recordAddress(static_cast<int>(n));
    const std::string id = text(base, kIdWidth);
    EXPECT_EQ(id, expected[n].id);
    EXPECT_EQ(text(base + kIdWidth, eventsWidth(id)), expected[n].events);
    EXPECT_EQ(text(base + kMessageOffset, kMessageWidth + 1), expected[n].message);
    // The events the record does not own are filled, as the program writes them.
    EXPECT_EQ(text(base + kIdWidth, kEventsWidth).size(), static_cast<std::size_t>(kEventsWidth));
  }
}

// Every byte the demo sets is one the program reads: settings, a table row,
// the record count or a record.
TEST(DemoDeviceTest, NothingLiesOutsideTheProgramsMaps) {
  const auto memory = demoMemory();
  std::vector<bool> mapped(memory.size(), false);
  for (int address : settingsReadOrder()) mapped[static_cast<std::size_t>(address)] = true;
  for (const TableEntry& entry : CommandTable) mapped[entry.address] = true;
  for (const TableEntry& entry : EventTable) mapped[entry.address] = true;
  mapped[kRecordCountAddress] = true;
  for (int address = kFirstRecordAddress; address < recordAddress(memory[kRecordCountAddress]);
       ++address)
    mapped[static_cast<std::size_t>(address)] = true;
  int set = 0;
  for (std::size_t address = 0; address < memory.size(); ++address) {
    if (memory[address] == 0) continue;
    ++set;
    EXPECT_TRUE(mapped[address]) << "address " << address;
  }
  EXPECT_GT(set, 0);
}

}  // namespace
}  // namespace tovral
