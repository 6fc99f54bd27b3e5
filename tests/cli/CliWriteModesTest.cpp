// tovral-cli's write commands in their three ways: the full write, as the
// device has always been written; --changed-only, which sends only what
// differs from what the same command read; --dry-run, which lists what would
// change and sends nothing. What went on the wire is taken from the simulated
// device's transcript, what it holds from its memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "cli/WriteModeFixture.h"
#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsCaptions.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsChanges.h"
#include "core/config/SettingsImage.h"
#include "core/records/RecordTransfer.h"

namespace tovral::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class CliWriteModes : public WriteModeTest {
 protected:
  // The device address of a table row, by its key in the table file.
  int rowAddress(int mode, const std::string& key) const {
    const TableRows rows = buildTableRows(mode, IniFile(dir->file("Vyxstr.ini")));
    for (int r = 0; r < rows.rowCount(); ++r)
      if (rows.RowNames[r] == key) return rows.RowAddresses[r];
    ADD_FAILURE() << "no row " << key;
    return -1;
  }
  // The device addresses of a general-settings text field.
  static std::set<int> fieldAddresses(const std::string& key) {
    std::set<int> addresses;
    for (const SettingField& f : settingFields(IniFile("Vyxstr.ini")))
      if (f.key == key)
        for (int a : settingFieldAddresses(f)) addresses.insert(a);
    EXPECT_FALSE(addresses.empty()) << key;
    return addresses;
  }
  // The event places past those each record's id gives it, in record memory
  // of these bytes.
  static std::set<int> unusedEventPlaces(const std::vector<std::uint8_t>& memory) {
    std::set<int> places;
    for (int n = 0; n < std::min<int>(memory[kRecordCountAddress], MaxRecords); ++n) {
      const int start = recordAddress(n);
      const std::string id = {static_cast<char>(memory[start]),
                              static_cast<char>(memory[start + 1])};
      for (int e = eventsWidth(id); e < kEventsWidth; ++e) places.insert(start + kIdWidth + e);
    }
    return places;
  }
  // The name a fleet run gives a port: "pts7" for /dev/pts/7.
  static std::string shortName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string last = path.substr(slash + 1);
    return path.starts_with("/dev/pts/") ? "pts" + last : last;
  }
  static std::vector<std::string> with(std::vector<std::string> args,
                                       const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// Each edit is written in full, then only what changed from the same old
// device, then dry-run. The full write sends the whole batch; the
// changed-only one sends, in the same order, exactly the bytes whose value
// the write changes or that the read never got (and the record count), and
// leaves the device as the full write did; the dry run lists the change as
// the window's question does and sends nothing.
TEST_F(CliWriteModes, EachEditWrittenInFullOnlyWhatChangedOrNotAtAll) {
  const std::string apn = IniFile("s.gcf").readString("GCF", "e_APN", "");
  ASSERT_FALSE(apn.empty());
  copyWith("s.gcf", "apn.gcf", "GCF", "e_APN", "new.apn.example");
  ASSERT_EQ(IniFile("c.cfc").readString("CFC", "TOGGLE_MODE_CFG", ""), "11") << "the demo's row";
  copyWith("c.cfc", "toggle.cfc", "CFC", "TOGGLE_MODE_CFG", "10");
  ASSERT_EQ(IniFile("e.cfe").readString("CFE", "TRACK_CO_CFG", ""), "01") << "the demo's row";
  copyWith("e.cfe", "track.cfe", "CFE", "TRACK_CO_CFG", "03");
  std::string records = dir->read("r.eep");
  const std::string zone2 = "01\tA2\tAlarm zone 2\r\n";
  ASSERT_NE(records.find(zone2), std::string::npos) << "the demo's record 2";
  dir->write("added.eep", records + "02\tB2C3\tA new one\r\n");
  records.replace(records.find(zone2), zone2.size(), "01\tA2\tZone 2 open\r\n");
  dir->write("message.eep", records);

  struct Edit {
    std::string legend;
    std::vector<std::string> command;
    std::vector<std::string> listed;  // the dry run's lines
    std::size_t fullBatch;
    bool records = false;
    // Where every changed-only write must fall; empty: anywhere.
    std::set<int> within = {};
  };
  const std::set<int> none = {-1};  // no address at all
  const Edit edits[] = {
      {"one setting changed",
       {"settings", "write", "apn.gcf"},
       {"APN: \"" + apn + "\" -> \"new.apn.example\""},
       238,
       false,
       fieldAddresses("e_APN")},
      {"the settings unchanged", {"settings", "write", "s.gcf"}, {}, 238, false, none},
      {"the command table unchanged",
       {"table", "write", "commands", "c.cfc"},
       {},
       CommandTable.size(),
       false,
       none},
      {"a command table cell switched",
       {"table", "write", "commands", "toggle.cfc"},
       {"Toggle mode, U1: on -> off"},
       CommandTable.size(),
       false,
       {rowAddress(kCommandMode, "TOGGLE_MODE_CFG")}},
      {"an event table cell switched",
       {"table", "write", "events", "track.cfe"},
       {"Track coordinates, U2: off -> on"},
       25,
       false,
       {rowAddress(kEventMode, "TRACK_CO_CFG")}},
      {"a record's message changed",
       {"records", "write", "message.eep"},
       {"Record 2: message \"Alarm zone 2\" -> message \"Zone 2 open\""},
       0,
       true},
      {"a record added",
       {"records", "write", "added.eep"},
       {"Record 10 added: \"02\" \"B2C3\" \"A new one\""},
       0,
       true},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.legend);

    // In full.
    setMemory(original);
    const CliResult full = runCli(with({"--json"}, e.command));
    ASSERT_EQ(full.status, 0) << full.err;
    const std::vector<int> fullOrder = written();
    const std::set<int> read = readBeforeWriting();
    const std::vector<std::uint8_t> after = device->memorySnapshot();
    if (e.fullBatch > 0) {
      EXPECT_EQ(fullOrder.size(), e.fullBatch);
    }
    const Json fullReport = report(full);
    EXPECT_EQ(fullReport["dry_run"], false);
    EXPECT_EQ(fullReport["changed_only"], false);
    EXPECT_EQ(fullReport["full_batch"], fullOrder.size());
    EXPECT_EQ(fullReport["planned"], fullOrder.size());
    EXPECT_EQ(fullReport["written"], fullOrder.size());
    EXPECT_EQ(fullReport["written_addresses"], Json(fullOrder));
    EXPECT_THAT(listedTexts(fullReport["change_list"]), ElementsAreArray(e.listed));

    // Only what changed, from the same old device; the event places a
    // record's id leaves unused are padding the device never looks at.
    const std::set<int> padding = e.records ? unusedEventPlaces(after) : std::set<int>{};
    std::vector<int> expected;
    for (int a : fullOrder)
      if (!padding.count(a) &&
          (original[a] != after[a] || !read.count(a) || (e.records && a == kRecordCountAddress)))
        expected.push_back(a);
    setMemory(original);
    const CliResult changed = runCli(with({"--json"}, with(e.command, {"--changed-only"})));
    ASSERT_EQ(changed.status, 0) << changed.err;
    const std::vector<int> sent = written();
    EXPECT_EQ(sent, expected);
    EXPECT_LT(sent.size(), fullOrder.size());
    for (int a : sent) EXPECT_TRUE(e.within.empty() || e.within.count(a)) << "address " << a;
    if (e.records) {
      EXPECT_EQ(sent.front(), kRecordCountAddress) << "the count always goes";
    }
    std::vector<std::uint8_t> left = device->memorySnapshot();
    for (int a : padding) left[a] = after[a];
    EXPECT_EQ(left, after) << "the device as the full write leaves it, padding aside";
    const Json changedReport = report(changed);
    EXPECT_EQ(changedReport["changed_only"], true);
    EXPECT_EQ(changedReport["full_batch"], fullOrder.size());
    EXPECT_EQ(changedReport["planned"], sent.size());
    EXPECT_EQ(changedReport["written"], sent.size());
    EXPECT_EQ(changedReport["written_addresses"], Json(sent));
    EXPECT_THAT(changed.err,
                HasSubstr(sent.empty() ? "nothing written, the device already holds"
                                       : "only what changed: " + std::to_string(sent.size()) +
                                             " of " + std::to_string(fullOrder.size()) + " bytes"));

    // A dry run, which says what either write would send.
    setMemory(original);
    const CliResult dry = runCli(with(e.command, {"--dry-run"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_THAT(lines(dry.out), ElementsAreArray(e.listed));
    EXPECT_THAT(written(), IsEmpty());
    EXPECT_EQ(device->memorySnapshot(), original);
    EXPECT_THAT(dry.err,
                HasSubstr("dry run, nothing written: " +
                          (e.listed.empty()       ? std::string("nothing changed")
                           : e.listed.size() == 1 ? std::string("1 change")
                                                  : std::to_string(e.listed.size()) + " changes")));
    EXPECT_THAT(dry.err,
                HasSubstr("the write sends " + std::to_string(fullOrder.size()) + " bytes, " +
                          std::to_string(sent.size()) + " with --changed-only"));
    const CliResult dryJson =
        runCli(with({"--json"}, with(e.command, {"--dry-run", "--changed-only"})));
    ASSERT_EQ(dryJson.status, 0) << dryJson.err;
    EXPECT_EQ(dryJson.out.find("\n"), dryJson.out.size() - 1) << "the report alone on stdout";
    const Json dryReport = report(dryJson);
    EXPECT_EQ(dryReport["end"], "done");
    EXPECT_EQ(dryReport["dry_run"], true);
    EXPECT_EQ(dryReport["changed_only"], true);
    EXPECT_EQ(dryReport["full_batch"], fullOrder.size());
    EXPECT_EQ(dryReport["planned"], sent.size());
    EXPECT_EQ(dryReport["written"], 0);
    EXPECT_EQ(dryReport["written_addresses"], Json::array());
    EXPECT_THAT(listedTexts(dryReport["change_list"]), ElementsAreArray(e.listed));
    EXPECT_THAT(written(), IsEmpty());
  }
}

// The change list's fields for scripts: kind, what, key, before and after
// as the list shows them (null where a side does not exist, or a secret not
// asked for), not_read.
TEST_F(CliWriteModes, TheDryRunsChangeListForScripts) {
  copyWith("s.gcf", "two.gcf", "GCF", "e_APN", "web");
  IniFile(dir->file("two.gcf")).writeString("GCF", "e_PSW", "other9");
  const std::string apn = IniFile("s.gcf").readString("GCF", "e_APN", "");
  const std::string password = IniFile("s.gcf").readString("GCF", "e_PSW", "");
  ASSERT_NE(password, "other9");

  const CliResult hidden = runCli({"--json", "settings", "write", "two.gcf", "--dry-run"});
  ASSERT_EQ(hidden.status, 0) << hidden.err;
  const Json list = report(hidden)["change_list"];
  ASSERT_EQ(list.size(), 2u) << list.dump();
  Json byKey = Json::object();
  for (const Json& c : list) byKey[c["key"].get<std::string>()] = c;
  EXPECT_EQ(byKey["e_APN"], Json({{"kind", "changed"},
                                  {"what", "APN"},
                                  {"key", "e_APN"},
                                  {"before", "\"" + apn + "\""},
                                  {"after", "\"web\""},
                                  {"not_read", false},
                                  {"text", "APN: \"" + apn + "\" -> \"web\""}}));
  EXPECT_EQ(byKey["e_PSW"]["kind"], "changed");
  EXPECT_TRUE(byKey["e_PSW"]["before"].is_null());
  EXPECT_TRUE(byKey["e_PSW"]["after"].is_null());
  EXPECT_EQ(byKey["e_PSW"]["text"], "Password: (hidden) -> (hidden), changed");
  EXPECT_THAT(hidden.out, Not(HasSubstr("other9")));
  EXPECT_THAT(hidden.err, Not(HasSubstr("other9")));

  const CliResult shown = runCli({"settings", "write", "two.gcf", "--dry-run", "--show-secrets"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(lines(shown.out),
              ::testing::UnorderedElementsAre("APN: \"" + apn + "\" -> \"web\"",
                                              "Password: \"" + password + "\" -> \"other9\""));
  const Json shownList = report(runCli(
      {"--json", "--show-secrets", "settings", "write", "two.gcf", "--dry-run"}))["change_list"];
  for (const Json& c : shownList)
    if (c["key"] == "e_PSW") {
      EXPECT_EQ(c["after"], "\"other9\"");
    }

  // Records added and removed: no before, or no after.
  dir->write("one.eep", "01\tA1\tAlarm zone 1\r\n01\tA9\tOnly this\r\n");
  const Json records = report(runCli({"--json", "records", "write", "one.eep", "--dry-run"}));
  ASSERT_TRUE(records["change_list"].is_array());
  std::map<std::string, int> kinds;
  for (const Json& c : records["change_list"]) {
    ++kinds[c["kind"].get<std::string>()];
    EXPECT_EQ(c["before"].is_null(), c["kind"] == "added") << c.dump();
    EXPECT_EQ(c["after"].is_null(), c["kind"] == "removed") << c.dump();
    EXPECT_EQ(c["not_read"], false);
  }
  EXPECT_EQ(kinds["removed"], 7) << records["change_list"].dump();
  EXPECT_EQ(kinds["changed"], 1) << records["change_list"].dump();
  EXPECT_THAT(written(), IsEmpty());
}

// --dry-run and --verify together ask for a reading back of nothing.
TEST_F(CliWriteModes, ADryRunWithVerifyIsAUsageError) {
  device->clearTranscript();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings", "write", "s.gcf", "--dry-run", "--verify"},
        {"table", "write", "events", "e.cfe", "--verify", "--dry-run"},
        {"records", "write", "r.eep", "--dry-run", "--verify"},
        {"restore", "snap", "--dry-run", "--verify"}}) {
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_THAT(r.err, HasSubstr("--dry-run writes nothing"));
  }
  EXPECT_TRUE(device->receivedLines().empty()) << "refused before the line was opened";
}

// A restore in both new ways: the dry run lists each part's changes under
// its name; changed-only writes back just the bytes changed since the
// backup, and the reading back checks just those.
TEST_F(CliWriteModes, RestoreListsAndWritesOnlyWhatChangedSinceTheBackup) {
  const CliResult backup = runCli({"backup", "unit7"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  const std::string apn = IniFile("s.gcf").readString("GCF", "e_APN", "");
  // Changed on the unit since, in other ways.
  copyWith("s.gcf", "sms.gcf", "GCF", "e_APN", "set.by.sms");
  ASSERT_EQ(runCli({"settings", "write", "sms.gcf"}).status, 0);
  copyWith("c.cfc", "toggle.cfc", "CFC", "TOGGLE_MODE_CFG", "10");
  ASSERT_EQ(runCli({"table", "write", "commands", "toggle.cfc"}).status, 0);
  const std::vector<std::uint8_t> changed = device->memorySnapshot();

  setMemory(changed);
  const CliResult dry = runCli({"restore", "unit7", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_THAT(lines(dry.out),
              ElementsAreArray({"settings: APN: \"set.by.sms\" -> \"" + apn + "\"",
                                std::string("commands: Toggle mode, U1: off -> on")}));
  EXPECT_THAT(dry.err, HasSubstr("Event table: dry run, nothing written: nothing changed"));
  EXPECT_THAT(dry.err, HasSubstr("Records: dry run, nothing written: nothing changed"));
  EXPECT_THAT(dry.err, HasSubstr("Dry run of a restore from unit7"));
  EXPECT_THAT(written(), IsEmpty());
  EXPECT_EQ(device->memorySnapshot(), changed);

  setMemory(changed);
  ASSERT_EQ(runCli({"restore", "unit7"}).status, 0);
  const std::vector<std::uint8_t> restored = device->memorySnapshot();
  const std::size_t fullWrites = written().size();
  setMemory(changed);
  const CliResult restore = runCli({"--json", "restore", "unit7", "--changed-only", "--verify"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(device->memorySnapshot(), restored) << "as the full restore leaves the device";
  const std::vector<int> sent = written();
  EXPECT_LT(sent.size(), fullWrites);
  // Every byte the restore changes goes; beside them only the record count
  // and the record bytes the read pass never asks for (the zero byte after
  // a message of all 23 characters, where the read stops).
  for (int a = 0; a < devsim::kMemorySize; ++a) {
    if (changed[a] == restored[a]) continue;
    EXPECT_NE(std::find(sent.begin(), sent.end(), a), sent.end()) << "address " << a;
  }
  for (int a : sent)
    EXPECT_TRUE(changed[a] != restored[a] || a >= kRecordCountAddress) << "address " << a;
  const Json r = report(restore);
  EXPECT_EQ(r["changed_only"], true);
  EXPECT_EQ(r["parts"]["events"]["planned"], 0);
  EXPECT_EQ(r["parts"]["commands"]["written_addresses"],
            Json({rowAddress(kCommandMode, "TOGGLE_MODE_CFG")}));
  for (const char* part : {"settings", "commands", "events", "records"}) {
    EXPECT_EQ(r["parts"][part]["changed_only"], true) << part;
    EXPECT_EQ(r["parts"][part]["verify"]["agrees"], true) << part;
    EXPECT_EQ(r["parts"][part]["verify"]["checked"], r["parts"][part]["written"]) << part;
  }
}

// Several ports: each unit gets the options, and the dry run's lists come
// back under each unit's name.
TEST_F(CliWriteModes, AFleetRunPassesTheOptionsToEveryUnit) {
  auto other = std::make_unique<devsim::Device>();
  other->loadDemo();
  other->start();
  const std::vector<std::string> ports = {"--port", "Com1", "--port", other->linePath()};
  const std::string apn = IniFile("s.gcf").readString("GCF", "e_APN", "");
  copyWith("s.gcf", "apn.gcf", "GCF", "e_APN", "fleet.apn");

  device->clearTranscript();
  const CliResult dry = runCli(with(ports, {"settings", "write", "apn.gcf", "--dry-run"}));
  ASSERT_EQ(dry.status, 0) << dry.err;
  const std::string line = "APN: \"" + apn + "\" -> \"fleet.apn\"";
  EXPECT_THAT(lines(dry.out),
              ::testing::UnorderedElementsAre("[Com1] " + line,
                                              "[" + shortName(other->linePath()) + "] " + line));
  EXPECT_THAT(written(), IsEmpty());
  EXPECT_THAT(addressesSent(*other, "REE"), IsEmpty());

  device->clearTranscript();
  other->clearTranscript();
  const CliResult changed =
      runCli(with(ports, {"--json", "settings", "write", "apn.gcf", "--changed-only", "--verify"}));
  ASSERT_EQ(changed.status, 0) << changed.err;
  const std::set<int> apnBytes = fieldAddresses("e_APN");
  for (const devsim::Device* unit : {device.get(), other.get()}) {
    const std::vector<int> sent = addressesSent(*unit, "REE");
    EXPECT_FALSE(sent.empty());
    for (int a : sent) EXPECT_TRUE(apnBytes.count(a)) << "address " << a;
  }
  const Json all = report(changed);
  ASSERT_EQ(all["ports"].size(), 2u);
  for (const Json& unit : all["ports"]) {
    EXPECT_EQ(unit["changed_only"], true);
    EXPECT_EQ(unit["verify"]["agrees"], true);
    EXPECT_EQ(unit["verify"]["checked"], unit["written"]);
  }
}

}  // namespace
}  // namespace tovral::test
