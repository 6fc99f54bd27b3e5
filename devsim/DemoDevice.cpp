#include "devsim/DemoDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/records/RecordLists.h"
#include "core/records/RecordTransfer.h"

namespace devsim {

namespace {

using Memory = std::vector<std::uint8_t>;

// ---- command and event tables --------------------------------------------

template <std::size_t N>
constexpr std::size_t rowOf(const std::array<tovral::TableEntry, N>& table, std::string_view name) {
  for (std::size_t row = 0; row < N; ++row)
    if (name == table[row].name) return row;
  return N;
}

// Commands: bit 4 asks for a reply, bits 0 to 3 are users U1 to U4. The SMS
// commands cycle through a few patterns; the GPRS ones have their own.
constexpr std::uint8_t kCommandFlags[] = {0x11, 0x13, 0x1F, 0x1F, 0x11, 0x13, 0x13, 0x01};
constexpr std::size_t kFirstGprsCommand = rowOf(tovral::CommandTable, "GET_ROUTE_CFG");
constexpr std::uint8_t kGprsCommandFlags[] = {0x11, 0x13, 0x19, 0x19};
static_assert(tovral::CommandTable.size() - kFirstGprsCommand == std::size(kGprsCommandFlags));

// Events: users U1 to U4 in bits 0 to 3; the GPRS events go to U1.
constexpr std::uint8_t kEventFlags[] = {0x01, 0x03, 0x0F, 0x01, 0x05, 0x09, 0x00};
constexpr std::size_t kFirstGprsEvent = rowOf(tovral::EventTable, "GPRS_ERR_CFG");
static_assert(kFirstGprsEvent < tovral::EventTable.size());
constexpr std::uint8_t kGprsEventFlags = 0x01;

void putTables(Memory& memory) {
  for (std::size_t row = 0; row < tovral::CommandTable.size(); ++row)
    memory[tovral::CommandTable[row].address] = row < kFirstGprsCommand
                                                    ? kCommandFlags[row % std::size(kCommandFlags)]
                                                    : kGprsCommandFlags[row - kFirstGprsCommand];
  for (std::size_t row = 0; row < tovral::EventTable.size(); ++row)
    memory[tovral::EventTable[row].address] =
        row < kFirstGprsEvent ? kEventFlags[row % std::size(kEventFlags)] : kGprsEventFlags;
}

// ---- general settings ----------------------------------------------------

// The settings as the General settings dialog shows them; taken back as its
// OK takes them, so that each byte lands where the program reads it.
tovral::GeneralSettingsForm settingsForm() {
  tovral::GeneralSettingsForm form;
  form.text("e_Rt") = "400";     // zones response time, 25 ms steps
  form.text("e_TT") = "144";     // test time every 24 h, 10 min steps
  form.text("e_Bl") = "110";     // battery low
  form.text("e_bn") = "120";     // battery normal
  form.text("e_tf") = "03";      // text format
  form.text("e_pin") = "1234";   // module PIN, hexadecimal digits
  form.text("e_sPin") = "1234";  // SIM PIN, decimal
  form.text("e_ufc") = "01";     // user for call
  form.text("e_eId") = "23";
  form.text("e_Siz") = "12";  // size of a telephone number
  form.text("e__TfCID") = "1";
  form.text("e_U01_Tlf") = "+15550100001";
  form.text("e_U02_Tlf") = "+15550100002";
  form.text("e_U03_Tlf") = "+15550100003";
  form.text("e_U04_Tlf") = "+15550100004";
  form.text("e_Op_name") = "Example Mobile";
  form.text("e_112") = "30";  // query time in online, s
  form.text("e_113") = "3";   // attempts for activating GPRS
  form.text("e_114") = "5";   // reconnect time, min
  form.text("e_115") = "3";   // attempts for reconnect
  form.text("e_APN") = "internet.provider.example";
  form.text("e_Sim") = "TVR0001234";
  form.text("e_Port") = "9000";
  form.text("e_IP") = "192.0.2.10";
  form.text("e_Login") = "tovral";
  form.text("e_PSW") = "secret1";
  form.text("e_Domain_Name") = "tracker.example.net";
  form.text("e_DNS_S_IP") = "192.0.2.53";
  form.check(tovral::kZoneList, 0) = true;  // zone 1 around the clock, as zone 4 always is
  form.check("c_M_GFG_Reg_2") = true;
  form.check("e_CID_ON") = true;
  form.choice("e_IO3cfg") = 2;
  form.choice("e_IO4cfg") = 3;
  return form;
}

// The device's own telephone number, which the dialog only shows.
constexpr char kOwnNumberField[] = "e_TlfIp";
constexpr std::string_view kOwnNumber = "+15550100999";
// What the device keeps in the bytes no field owns; the program must leave it
// as it read it.
constexpr std::uint8_t kUnownedByte = 0x5A;

bool shownOnly(int position) {
  for (const tovral::EditField& field : tovral::editFields())
    if (field.shownOnly && position >= field.position &&
        position < field.position + field.slotBytes)
      return true;
  return false;
}

// Positions of the image that the dialog neither writes nor shows: a fresh
// form taken back writes every position a field owns.
std::vector<int> unownedPositions() {
  tovral::SettingsImageBytes probe;
  probe.fill(0xFF);
  tovral::formIntoImage(tovral::GeneralSettingsForm{}, probe);
  std::vector<int> positions;
  for (int position = 0; position < static_cast<int>(probe.size()); ++position)
    if (probe[position] == 0xFF && tovral::addressOfPosition(position) && !shownOnly(position))
      positions.push_back(position);
  return positions;
}

void putSettings(Memory& memory) {
  tovral::SettingsImageBytes image{};
  for (int position : unownedPositions()) image[position] = kUnownedByte;
  const tovral::EditField& own = *tovral::findEditField(kOwnNumberField);
  std::copy(kOwnNumber.begin(), kOwnNumber.end(), image.begin() + own.position);
  tovral::formIntoImage(settingsForm(), image);
  for (int position = 0; position < static_cast<int>(image.size()); ++position)
    if (const auto address = tovral::addressOfPosition(position))
      memory[static_cast<std::size_t>(*address)] = image[position];
}

// ---- message records -----------------------------------------------------

struct DemoRecord {
  const char* id;
  const char* events;  // the characters that belong to the record, by its id
  const char* message;
};

constexpr DemoRecord kDemoRecords[] = {
    {"01", "A1", "Alarm zone 1"},
    {"01", "A2", "Alarm zone 2"},
    {"02", "B1B2", "Power failure"},
    {"03", "C1C2", "Power restored"},
    {"04", "D1D2D3", "Battery low"},
    {"ff", "E1", "Armed by user"},
    {"05", "F1F2F3", "Disarmed by user"},
    {"06", "G1G2G3", "Speed limit exceeded 90"},  // the longest message the memory holds
    {"07", "H1H2H3", ""},
};
static_assert(std::size(kDemoRecords) <= tovral::MaxRecords);

void putRecords(Memory& memory) {
  // Laid out as the program's own write pass lays them out.
  tovral::RecordLists records;
  for (const DemoRecord& record : kDemoRecords)
    records.append({record.id, record.events, record.message});
  for (const tovral::RecordWrite& write : tovral::recordsWritePlan(records))
    memory[write.address] = write.value;
}

// ---- log -----------------------------------------------------------------

constexpr const char* kDemoEvents[] = {
    "ZONE1 ALARM",  "ZONE1 NORMAL",
    "ZONE2 ALARM",  "ZONE2 NORMAL",
    "ARM",          "DISARM",
    "BAT LOW",      "BAT NORMAL",
    "PWR FAIL",     "PWR NORMAL",
    "TEST TIME",    "GPRS ONLINE",
    "GPRS OFFLINE", "TRACK 52.5200N 013.4050E 048KMH",
};

// A week of traffic from 1 December 2026 on, the same on every run.
std::vector<std::string> demoLog() {
  std::vector<std::string> records;
  unsigned seed = 20261201;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  long minutes = 8 * 60;  // from 08:00 on the first day
  for (int i = 0; i < 300; ++i) {
    minutes += 7 + next() % 53;
    const int day = 1 + static_cast<int>(minutes / (24 * 60));
    const int hour = static_cast<int>(minutes / 60 % 24);
    const int minute = static_cast<int>(minutes % 60);
    const int second = static_cast<int>(next() % 60);
    const char* event = kDemoEvents[next() % std::size(kDemoEvents)];
    char line[96];
    std::snprintf(line, sizeof line, "2026-12-%02d %02d:%02d:%02d %s U%u", day, hour, minute,
                  second, event, 1 + next() % 4);
    records.emplace_back(line);
  }
  return records;
}

}  // namespace

DeviceState demoDevice() {
  DeviceState demo;
  putSettings(demo.memory);
  putTables(demo.memory);
  putRecords(demo.memory);
  demo.log = demoLog();
  return demo;
}

}  // namespace devsim
