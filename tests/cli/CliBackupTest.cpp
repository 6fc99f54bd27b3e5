// tovral-cli backup and restore: a whole unit into a folder and back, one unit
// cloned to another, and the folders restore refuses before it sends anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/files/BoundedRead.h"
#include "core/files/IniFile.h"
#include "core/records/RecordLists.h"
#include "core/records/RecordTransfer.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"

namespace tovral::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using Json = nlohmann::json;

// The two arrays run in parallel: kParts[i] is the key of a part in the manifest and kFiles[i] the
// file name that goes with it. Their order is also the numbering partOfWrite returns, 0 for
// settings to 3 for records, so a change to one of the three needs the same change in the others.
const char* const kParts[] = {"settings", "commands", "events", "records"};
const char* const kFiles[] = {"settings.gcf", "commands.cfc", "events.cfe", "records.eep"};

Json jsonOf(const std::string& text) {
  // With exceptions switched off, malformed text yields a discarded value instead of a throw.
  // is_object() is false for it, so a test can assert on that and print the raw text.
  return Json::parse(text, nullptr, false);
}

// The memory a snapshot carries, region by region: the bytes the settings
// write sends, both tables' rows, and the records in use (the count, then
// each record's id and events and its message up to its zero byte; what lies
// past the count or the zero is no record's).
std::vector<std::uint8_t> settingsBytes(const std::vector<std::uint8_t>& m) {
  std::vector<std::uint8_t> bytes;
  // The bytes come out in write order, not address order. That is enough for comparing two
  // snapshots, since both are walked the same way; an address the settings write does not cover is
  // not compared at all.
  for (int a : settingsWriteOrder()) bytes.push_back(m[a]);
  return bytes;
}

std::vector<std::uint8_t> tableBytes(const std::vector<std::uint8_t>& m) {
  std::vector<std::uint8_t> bytes;
  // One byte per row, the command rows before the event rows, each picked by its own address, so
  // memory lying between rows has no say in the comparison.
  for (const TableEntry& e : CommandTable) bytes.push_back(m[e.address]);
  for (const TableEntry& e : EventTable) bytes.push_back(m[e.address]);
  return bytes;
}

std::vector<std::uint8_t> recordBytes(const std::vector<std::uint8_t>& m) {
  std::vector<std::uint8_t> bytes{m[kRecordCountAddress]};
  // The count byte is kept as it stands in the result, but the walk is capped at MaxRecords: a
  // count byte of 255 in a blank memory must not lead the loop past the record area.
  const int count = std::min<int>(m[kRecordCountAddress], MaxRecords);
  for (int n = 0; n < count; ++n) {
    const int at = recordAddress(n);
    bytes.insert(bytes.end(), m.begin() + at, m.begin() + at + kMessageOffset);
    for (int i = at + kMessageOffset; i < at + kRecordSize; ++i) {
      // The byte is pushed before the test for zero, so the terminator is part of the result. A
      // message that fills its slot has no zero and ends at the record's last byte.
      bytes.push_back(m[i]);
      if (m[i] == 0) break;
    }
  }
  return bytes;
}

bool anyWrite(const devsim::Device& d) {
  // Looks at what the device received, not at its memory: a write that happens to store the value
  // already there still counts.
  const auto lines = d.receivedLines();
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.starts_with("$REE"); });
}

// Which part a write of the transcript belongs to: 0 settings, 1 commands,
// 2 events, 3 records.
int partOfWrite(const std::string& line) {
  // The line must start with "$REE,", which is five characters, so the address begins at index 5
  // and runs to the next comma. In a line starting "$REE,0403," that comma is at index 9 and
  // digits becomes "0403".
  const std::size_t comma = line.find(',', 5);
  const std::string digits = line.substr(5, comma - 5);
  // The width of the address decides here, before any table is consulted: four digits mean the
  // records.
  if (digits.size() == 4) return 3;
  const int address = std::stoi(digits, nullptr, 16);
  for (const TableEntry& e : CommandTable)
    if (e.address == address) return 1;
  for (const TableEntry& e : EventTable)
    if (e.address == address) return 2;
  // What is left counts as settings without a check against the settings' own addresses, so a
  // write to a stray short address would also be reported as 0.
  return 0;
}

// A second unit of the demo's kind that differs from the first in every
// region: other settings, other table rows, and more records than the demo's.
void makeOtherUnit(devsim::Device& unit) {
  // Starting from the demo keeps both units alike except for the changes below, each of which
  // makes one region differ.
  unit.loadDemo();
  const EditField& apn = *findEditField("e_APN");
  std::string text = "other.apn.example";
  // Padding with zero bytes to the full slot overwrites whatever the demo's longer text might
  // leave behind the new one.
  text.resize(static_cast<std::size_t>(apn.slotBytes), '\0');
  unit.setMemory(*addressOfPosition(apn.position), text);
  unit.setMemory(*addressOfPosition(findEditField("e_TT")->position), 42);
  unit.setMemory(CommandTable[2].address, 0x01);
  unit.setMemory(EventTable[0].address, 0x0F);
  RecordLists records;
  // Twelve records against the demo's nine, so a clone has to lower the count as well as replace
  // records. The ids take the last digit of i, so 10 and 11 repeat "00" and "01".
  for (int i = 0; i < 12; ++i)
    records.append({"0" + std::to_string(i % 10), "A1", "Other unit " + std::to_string(i)});
  // The plan a records write would send is put straight into the unit's memory, so preparing the
  // unit leaves no $REE line in its transcript.
  for (const RecordWrite& w : recordsWritePlan(records)) unit.setMemory(w.address, w.value);
}

// Two simulated units stand side by side: device, which comes from the base fixture and is reached
// by a plain runCli, and other, which is reached through onOther. A test can thus read from one
// and write to the other, and check each one's transcript separately.
class CliBackup : public WindowDeviceTest {
 protected:
  void SetUp() override {
    // The base goes first because the lines below already use dir and device.
    WindowDeviceTest::SetUp();
    fs::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
    device->loadDemo();
    other = std::make_unique<devsim::Device>();
    other->start();
    makeOtherUnit(*other);
  }
  void TearDown() override {
    // The second unit ends before the base fixture is taken down, the reverse of the order in
    // SetUp.
    other.reset();
    WindowDeviceTest::TearDown();
  }

  // tovral-cli on the second unit.
  CliResult onOther(std::vector<std::string> args, int timeoutMs = 60000) {
    // The port option is put in front of the command word, so {"restore", "unit7"} becomes
    // {"--port", <line>, "restore", "unit7"}.
    args.insert(args.begin(), {"--port", other->linePath()});
    return runCli(args, timeoutMs);
  }
  Json manifest(const std::string& folder) const {
    return jsonOf(dir->read(folder + "/manifest.json"));
  }

  std::unique_ptr<devsim::Device> other;
};

// The clone: backup of one unit, restore onto another, and the second holds
// what the first does wherever a snapshot reaches.
TEST_F(CliBackup, BackupThenRestoreClonesOneUnitToAnother) {
  const std::vector<std::uint8_t> source = device->memorySnapshot();
  const std::vector<std::uint8_t> before = other->memorySnapshot();
  // The units must differ in each region beforehand; otherwise the equalities at the end would
  // hold even if restore had written nothing.
  ASSERT_NE(settingsBytes(before), settingsBytes(source));
  ASSERT_NE(tableBytes(before), tableBytes(source));
  ASSERT_NE(recordBytes(before), recordBytes(source));

  const CliResult backup = runCli({"--json", "backup", "unit7"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("Backup of Com1 in unit7: settings, commands, events and "
                                    "records"));
  EXPECT_FALSE(anyWrite(*device)) << "a backup only reads";
  EXPECT_THAT(dir->storeLeftovers(), IsEmpty());

  // Each file is the one its read command writes.
  ASSERT_EQ(runCli({"settings", "read", "s.gcf"}).status, 0);
  ASSERT_EQ(runCli({"table", "read", "commands", "c.cfc"}).status, 0);
  ASSERT_EQ(runCli({"table", "read", "events", "e.cfe"}).status, 0);
  ASSERT_EQ(runCli({"records", "read", "r.eep"}).status, 0);
  // Compared byte for byte with the files of the single read commands, so a backup's files can be
  // used wherever those are.
  EXPECT_EQ(dir->read("unit7/settings.gcf"), dir->read("s.gcf"));
  EXPECT_EQ(dir->read("unit7/commands.cfc"), dir->read("c.cfc"));
  EXPECT_EQ(dir->read("unit7/events.cfe"), dir->read("e.cfe"));
  EXPECT_EQ(dir->read("unit7/records.eep"), dir->read("r.eep"));

  const Json m = manifest("unit7");
  ASSERT_TRUE(m.is_object()) << dir->read("unit7/manifest.json");
  EXPECT_EQ(m["format"], 1);
  EXPECT_EQ(m["tool"], "tovral-cli");
  EXPECT_TRUE(m["version"].is_string());
  EXPECT_THAT(m["date"].get<std::string>(),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_EQ(m["port"], "Com1");
  EXPECT_EQ(m["complete"], true);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kParts[i]);
    const Json& part = m["parts"][kParts[i]];
    EXPECT_EQ(part["file"], kFiles[i]);
    EXPECT_EQ(part["read"], true);
    EXPECT_EQ(part["end"], "done");
    EXPECT_GT(part["exchanges"].get<int>(), 0);
    EXPECT_TRUE(part["fault"].is_null());
  }
  // One exchange per settings byte read. The fault tests below count on this number: their skip
  // counts start from 255 to get past the settings.
  EXPECT_EQ(m["parts"]["settings"]["exchanges"], 255);

  const Json report = jsonOf(backup.out);
  ASSERT_TRUE(report.is_object()) << backup.out;
  EXPECT_EQ(report["command"], "backup");
  EXPECT_EQ(report["dir"], "unit7");
  EXPECT_EQ(report["exit_status"], 0);
  // The report embeds the very manifest written to the folder, so a script can use either one.
  EXPECT_EQ(report["manifest"], m);
  EXPECT_TRUE(report["parts"]["settings"]["settings"].is_object());
  EXPECT_EQ(report["parts"]["commands"]["rows"].size(), CommandTable.size());
  EXPECT_EQ(report["parts"]["events"]["table"], "events");
  EXPECT_EQ(report["parts"]["records"]["record_count"], 9);
  for (const char* part : kParts) {
    EXPECT_EQ(report["parts"][part]["end"], "done") << part;
    EXPECT_EQ(report["parts"][part]["exit_status"], 0) << part;
    // The folder is named once at the top of the report; a part that repeated it would show that
    // the report of a single command was passed through unchanged.
    EXPECT_FALSE(report["parts"][part].contains("dir")) << part;
  }

  const CliResult restore = onOther({"--json", "restore", "unit7", "--verify"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_THAT(restore.err, HasSubstr("Verified: the general settings as written."));
  // The 35 command rows and 25 event rows expected here are the same numbers the interrupt test
  // adds to 255 to reach the records.
  EXPECT_THAT(restore.err, HasSubstr("Verified: 35 rows as written."));
  EXPECT_THAT(restore.err, HasSubstr("Verified: 25 rows as written."));
  EXPECT_THAT(restore.err, HasSubstr("Verified: 9 records as written."));
  EXPECT_THAT(restore.err, HasSubstr("Restored settings, commands, events, records to " +
                                     other->linePath() + " from unit7 (backup of Com1, "));
  const Json restored = jsonOf(restore.out);
  ASSERT_TRUE(restored.is_object()) << restore.out;
  EXPECT_EQ(restored["dir"], "unit7");
  for (const char* part : kParts) {
    EXPECT_EQ(restored["parts"][part]["end"], "done") << part;
    EXPECT_EQ(restored["parts"][part]["exit_status"], 0) << part;
    EXPECT_EQ(restored["parts"][part]["verify"]["agrees"], true) << part;
    EXPECT_FALSE(restored["parts"][part].contains("dir")) << part;
  }
  // The target held twelve other records, so a restore of nine must have changes to list.
  EXPECT_FALSE(restored["parts"]["records"]["changes"].empty());

  const std::vector<std::uint8_t> after = other->memorySnapshot();
  EXPECT_EQ(settingsBytes(after), settingsBytes(source));
  EXPECT_EQ(tableBytes(after), tableBytes(source));
  EXPECT_EQ(recordBytes(after), recordBytes(source));

  // Written in the order settings, commands, events, records.
  std::vector<int> order;
  // Each write becomes its part number, so the transcript turns into a run such as 0, 0, 1, 2, 3.
  // It is sorted exactly when no part is taken up again after a later one: 0, 1, 0 would fail.
  for (const std::string& line : other->receivedLines())
    if (line.starts_with("$REE,")) order.push_back(partOfWrite(line));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // Sorting alone would also accept an empty list or a missing part, so this requires at least one
  // write from each of the four.
  EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2, 3}));
}

// A part that fails leaves the others read; the manifest says which, the
// older file of that part goes, and restore takes the folder only for the
// parts that were read.
TEST_F(CliBackup, APartThatFailsIsLeftOutAndRestoreTakesOnlyTheOthers) {
  // A complete backup comes first so that a records.eep exists; its absence after the second run
  // then shows that the second run removed it.
  ASSERT_EQ(runCli({"backup", "unit7"}).status, 0);
  ASSERT_TRUE(dir->exists("unit7/records.eep"));
  // The fault sits on the record count, the first thing needed to know how many records to read,
  // so this part yields nothing while the other three are untouched.
  addFault("RLE", devsim::Fault::NoReply, kRecordCountAddress);

  const CliResult backup = runCli({"backup", "unit7"});
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("Communication fault! reading, address 0x3FF: no reply"));
  EXPECT_THAT(backup.err, HasSubstr("the backup in unit7 is incomplete, not read: records. Its "
                                    "manifest says so; restore takes only the parts read (--only "
                                    "settings,commands,events)"));
  const Json m = manifest("unit7");
  EXPECT_EQ(m["complete"], false);
  EXPECT_EQ(m["parts"]["records"]["read"], false);
  EXPECT_EQ(m["parts"]["records"]["end"], "read fault");
  EXPECT_THAT(m["parts"]["records"]["fault"].get<std::string>(), HasSubstr("no reply within"));
  for (const char* part : {"settings", "commands", "events"})
    EXPECT_EQ(m["parts"][part]["read"], true) << part;
  EXPECT_FALSE(dir->exists("unit7/records.eep")) << "the older file passes for this snapshot";
  EXPECT_THAT(dir->storeLeftovers(), IsEmpty());

  const CliResult refused = onOther({"restore", "unit7"});
  EXPECT_EQ(refused.status, 4) << refused.err;
  EXPECT_THAT(refused.err, HasSubstr("unit7/manifest.json: the backup did not read the records "
                                     "(Communication fault! reading, address 0x3FF"));
  EXPECT_THAT(refused.err, HasSubstr("can be restored alone: --only settings,commands,events"));
  EXPECT_THAT(refused.err, HasSubstr("restore refused: nothing was sent to the device"));
  // The refusal covers the whole folder: the three parts that were read are not sent either until
  // --only asks for them.
  EXPECT_TRUE(other->receivedLines().empty());

  // Taken right before the partial restore, as the reference for the records that must stay as
  // they were.
  const std::vector<std::uint8_t> before = other->memorySnapshot();
  const CliResult some = onOther({"restore", "unit7", "--only", "settings,commands,events"});
  ASSERT_EQ(some.status, 0) << some.err;
  const std::vector<std::uint8_t> after = other->memorySnapshot();
  EXPECT_EQ(settingsBytes(after), settingsBytes(device->memorySnapshot()));
  EXPECT_EQ(tableBytes(after), tableBytes(device->memorySnapshot()));
  EXPECT_EQ(recordBytes(after), recordBytes(before)) << "the records were not asked for";
}

// A line that hangs up takes the port with it: the backup stops there and
// says so, and what it read stands.
TEST_F(CliBackup, AHangUpStopsTheBackupAndTheManifestSaysWhere) {
  // The first 255 reads are the settings and five more are command rows, so the line hangs up in
  // the middle of the commands.
  addFault("RLE", devsim::Fault::HangUp, -1, 255 + 5, 1);
  const CliResult backup = runCli({"backup", "unit7"});
  EXPECT_EQ(backup.status, 1) << backup.err;
  EXPECT_THAT(backup.err, HasSubstr("the line was closed"));
  EXPECT_THAT(backup.err, HasSubstr("the backup stopped: the line hung up during the commands"));
  const Json m = manifest("unit7");
  EXPECT_EQ(m["parts"]["settings"]["read"], true);
  EXPECT_EQ(m["parts"]["commands"]["end"], "read fault");
  for (const char* part : {"events", "records"}) {
    EXPECT_EQ(m["parts"][part]["read"], false) << part;
    // The part being read at the hang-up ends as "read fault", while the parts never begun end as
    // "skipped" and carry the reason as their fault.
    EXPECT_EQ(m["parts"][part]["end"], "skipped") << part;
    EXPECT_EQ(m["parts"][part]["fault"], "not read: the line hung up during the commands");
  }
  EXPECT_TRUE(dir->exists("unit7/settings.gcf"));
  // A part read halfway leaves no file, so a file in the folder stands for a complete read.
  EXPECT_FALSE(dir->exists("unit7/commands.cfc"));
}

// Ctrl-C stops the backup at once; the manifest holds what was read.
TEST_F(CliBackup, CtrlCStopsTheBackupAndTheManifestHoldsWhatWasRead) {
  devsim::FaultRule slow;
  slow.command = "RLE";
  slow.fault = devsim::Fault::Delay;
  slow.delayMs = 30;
  // 255 settings reads, 35 command rows and 25 event rows make 315 reads at full speed. From there
  // each reply takes 30 ms, which leaves time for the signal to arrive before the records are
  // done.
  slow.skipFirst = 255 + 35 + 25;  // the records alone answer slowly
  device->addFault(slow);
  CliProcess process = startCli({"backup", "unit7"});
  // The signal is sent only once a read at 0403, just past the record count at 3FF, has reached
  // the device. Sent on a timer instead, it could land in an earlier part and change the expected
  // messages.
  ASSERT_TRUE(device->waitForReceived(
      [](const std::string& received) { return received.find("$RLE,0403") != std::string::npos; },
      30000));
  ::kill(process.pid, SIGINT);
  const CliResult r = finishCli(process);
  // 130 is 128 plus the number of SIGINT, 2, the status shells use for a program ended by Ctrl-C.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_THAT(r.err, HasSubstr("interrupted while reading the records"));
  EXPECT_THAT(r.err, HasSubstr("the backup stopped: a signal came during the records"));
  const Json m = manifest("unit7");
  EXPECT_EQ(m["complete"], false);
  EXPECT_EQ(m["parts"]["records"]["end"], "stopped");
  for (const char* part : {"settings", "commands", "events"})
    EXPECT_EQ(m["parts"][part]["read"], true) << part;
  EXPECT_FALSE(dir->exists("unit7/records.eep"));
  EXPECT_THAT(dir->storeLeftovers(), IsEmpty());
}

// Folders that a backup cannot fill are refused before the line is taken.
TEST_F(CliBackup, AFolderItCannotFillIsRefusedBeforeTheLineIsTaken) {
  dir->write("plain", "a file\n");
  fs::create_directories(dir->file("linked"));
  // The link carries the name of a file the backup would have to replace, and its target is an
  // endless device. The mkfifo below sets up the same trap with a pipe, on which a plain open can
  // block.
  fs::create_symlink("/dev/zero", dir->file("linked/settings.gcf"));
  fs::create_directories(dir->file("piped"));
  ASSERT_EQ(::mkfifo(dir->file("piped/records.eep").c_str(), 0644), 0);
  struct Case {
    const char* folder;
    const char* says;
  };
  const Case cases[] = {
      {"plain", "plain is a regular file, not a folder"},
      {"/dev/null", "/dev/null is a character device, not a folder"},
      {"no/such/unit7/",
       "cannot make the folder no/such/unit7/: its parent folder no/such does not exist"},
      {"linked", "linked/settings.gcf is a symbolic link, not a regular file"},
      {"piped", "piped/records.eep is a FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const CliResult r = runCli({"backup", c.folder}, 20000);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_TRUE(device->receivedLines().empty());
  }
  // The missing parent must not have been created on the way to the refusal, and the folder with
  // the link must not have gained a manifest.
  EXPECT_FALSE(dir->exists("no"));
  EXPECT_FALSE(dir->exists("linked/manifest.json"));

  // Permissions do not stop root.
  fs::create_directories(dir->file("locked"));
  // Read and enter, but not write: the folder can be looked into, so the refusal has to come from
  // the check for writing.
  ASSERT_EQ(::chmod(dir->file("locked").c_str(), 0555), 0);
  const OrdinaryUserRun run = runAsOrdinaryUser(
      [&] {
        const CliResult r = runCli({"backup", "locked"});
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr("cannot write in the folder locked: Permission denied"));
      },
      {.handOver = {dir->path()}});
  // Expectations that fail inside the lambda are reported through run, so they count only because
  // passed is checked here.
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_TRUE(fs::is_empty(dir->file("locked")));
  EXPECT_TRUE(device->receivedLines().empty());
}

// Every folder restore must refuse: the reason named with its file, exit
// status 4 (2 for a slip in --only), and not one byte sent.
TEST_F(CliBackup, RestoreRefusesAFolderBeforeAnythingIsSent) {
  // This folder stays untouched as the model; each case spoils a fresh copy of it.
  ASSERT_EQ(runCli({"backup", "good"}).status, 0);
  struct Case {
    const char* legend;
    // The folder arrives as the bare name "case" and is used both through dir and directly with
    // std::filesystem, which works only while the test folder is the current directory.
    std::function<void(const std::string& folder)> spoil;
    std::vector<std::string> says;
    std::vector<std::string> extra = {};  // after "restore case"
    int status = 4;
  };
  const auto put = [&](const std::string& path, const std::string& content) {
    dir->write(path, content);
  };
  const std::vector<Case> cases = {
      {"no manifest",
       [](const std::string& f) { fs::remove(f + "/manifest.json"); },
       {"case/manifest.json: No such file: case is no snapshot folder"}},
      {"a manifest that is no JSON",
       [&](const std::string& f) { put(f + "/manifest.json", "{\"format\": 1,"); },
       {"case/manifest.json is no snapshot manifest: it does not hold a JSON object"}},
      {"a manifest of another format",
       [&](const std::string& f) {
         // A valid manifest is altered in one field, so nothing but that field can be the reason
         // for the refusal.
         Json m = jsonOf(dir->read(f + "/manifest.json"));
         m["format"] = 2;
         put(f + "/manifest.json", m.dump());
       },
       {"case/manifest.json: format 2; this program reads snapshots of format 1"}},
      {"a manifest over its size limit",
       [&](const std::string& f) {
         // Spaces after the object are still valid JSON, so only the size can be objected to:
         // 70000 of them already exceed the limit of 65536 bytes.
         put(f + "/manifest.json", dir->read(f + "/manifest.json") + std::string(70000, ' '));
       },
       {"Unable to read case/manifest.json: ", "more than the 65536 bytes"}},
      {"a manifest that names a file outside the folder",
       [&](const std::string& f) {
         Json m = jsonOf(dir->read(f + "/manifest.json"));
         m["parts"]["settings"]["file"] = "../../etc/passwd";
         put(f + "/manifest.json", m.dump());
       },
       {"case/manifest.json names ../../etc/passwd for the settings; a snapshot keeps them in "
        "settings.gcf"}},
      {"a file missing",
       [](const std::string& f) { fs::remove(f + "/events.cfe"); },
       {"case/events.cfe: No such file or directory"}},
      {"a symbolic link to /dev/zero",
       [](const std::string& f) {
         fs::remove(f + "/settings.gcf");
         fs::create_symlink("/dev/zero", f + "/settings.gcf");
       },
       {"case/settings.gcf is a symbolic link, not a regular file"}},
      {"a FIFO",
       [](const std::string& f) {
         fs::remove(f + "/records.eep");
         ASSERT_EQ(::mkfifo((f + "/records.eep").c_str(), 0644), 0);
       },
       {"case/records.eep is a FIFO, not a regular file"}},
      {"a folder",
       [](const std::string& f) {
         fs::remove(f + "/records.eep");
         fs::create_directory(f + "/records.eep");
       },
       {"case/records.eep is a folder, not a regular file"}},
      {"a .cfe where commands.cfc should be",
       [](const std::string& f) {
         // The file is intact but belongs to the other table, so its content has to be checked,
         // not its name. Without overwrite_existing the copy would throw, because commands.cfc is
         // already there.
         fs::copy_file(f + "/events.cfe", f + "/commands.cfc",
                       fs::copy_options::overwrite_existing);
       },
       {"case/commands.cfc is no .cfc file of this table", "has no section [CFC]"}},
      {"a .cfc over the size limit",
       [&](const std::string& f) {
         // The added characters alone equal the limit, so together with the original content the
         // file is over it.
         put(f + "/commands.cfc", dir->read(f + "/commands.cfc") + std::string(kIniFileLimit, ';'));
       },
       {"Unable to read case/commands.cfc: ", "more than the 1048576 bytes (1 MiB)"}},
      {"a .gcf with a value out of range",
       [](const std::string& f) {
         // Written through IniFile, the file stays well formed and only the value is wrong: 70000
         // lies above the upper bound of 65535.
         IniFile(f + "/settings.gcf").writeString("GCF", "e_Rt", "70000");
       },
       {"case/settings.gcf: e_Rt \"70000\"", "allowed (1..65535)"}},
      {"an .eep with a bad line",
       [&](const std::string& f) {
         put(f + "/records.eep", dir->read(f + "/records.eep") + "no tabs on this line\r\n");
       },
       {"case/records.eep: line 10: not <id> TAB <events> TAB <message>: \"no tabs on this "
        "line\""}},
      {"two faults, both named",
       [&](const std::string& f) {
         fs::remove(f + "/events.cfe");
         // The line holds an escape sequence that a terminal would obey. The message must show it
         // spelled out as \x1B and \x07, and the loop below checks that no raw escape character
         // gets through.
         put(f + "/records.eep", "\x1B]0;x\x07\r\n");
       },
       {"case/events.cfe: No such file or directory", "case/records.eep: line 1: not <id>",
        "\\x1B]0;x\\x07"}},
      {"an unknown word in --only",
       [](const std::string&) {},
       {"--only: 'recrods' is no part of a snapshot; did you mean 'records'?",
        "It takes a comma-separated list of settings, commands, events, records."},
       {"--only", "settings,recrods"},
       2},
      {"an empty word in --only",
       [](const std::string&) {},
       {"--only: an empty part in the list"},
       {"--only", "settings,,events"},
       2},
  };
  const std::vector<std::uint8_t> memory = device->memorySnapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The old copy has to go first: the plain copy below fails on files that already exist, and
    // leftovers of one case would spoil the next.
    fs::remove_all(dir->file("case"));
    fs::copy(dir->file("good"), dir->file("case"));
    c.spoil("case");
    // The backup that made the model folder has filled the transcript with reads; without clearing
    // it the check for an empty transcript could not pass.
    device->clearTranscript();
    std::vector<std::string> args = {"restore", "case"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliResult r = runCli(args, 20000);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& says : c.says) EXPECT_THAT(r.err, HasSubstr(says));
    // A slip in --only ends with status 2 as a usage error, so the refusal message is expected
    // just for status 4.
    if (c.status == 4) {
      EXPECT_THAT(r.err, HasSubstr("restore refused: nothing was sent"));
    }
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
    EXPECT_FALSE(anyWrite(*device));
    EXPECT_TRUE(device->receivedLines().empty());
  }
  EXPECT_EQ(device->memorySnapshot(), memory);

  // The folder as backup made it goes.
  const CliResult good = runCli({"restore", "good"});
  // The counter-check: the unspoiled folder is accepted and does cause writes, so the refusals
  // above come from what each case changed.
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_TRUE(anyWrite(*device));
}

// A part that fails while writing stops the restore: the parts after it are
// not written, and the message says what was restored and what not.
TEST_F(CliBackup, AWriteThatFailsStopsTheRestore) {
  ASSERT_EQ(runCli({"backup", "unit7"}).status, 0);
  // The fault is tied to the address of one command row, so the settings have gone through
  // completely when it strikes and the events have not begun.
  other->addFault({"REE", devsim::Fault::NoReply, 1, 0, 1, 0, CommandTable[3].address});
  const std::vector<std::uint8_t> before = other->memorySnapshot();
  const CliResult r = onOther({"--json", "restore", "unit7"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Communication fault! writing"));
  EXPECT_THAT(r.err, HasSubstr("the restore stopped at the commands: restored settings; not "
                               "restored commands, events, records"));
  const std::vector<std::uint8_t> after = other->memorySnapshot();
  EXPECT_EQ(settingsBytes(after), settingsBytes(device->memorySnapshot()));
  EXPECT_EQ(recordBytes(after), recordBytes(before));
  for (const std::string& line : other->receivedLines()) {
    if (line.starts_with("$REE,")) {
      // Settings (0) and commands (1) may appear, since rows can be written before the failing
      // one; a 2 or 3 would mean the restore went on after the fault.
      EXPECT_LE(partOfWrite(line), 1) << line;
    }
  }
  const Json report = jsonOf(r.out);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(report["parts"]["settings"]["exit_status"], 0);
  EXPECT_EQ(report["parts"]["commands"]["end"], "write fault");
  EXPECT_EQ(report["parts"]["commands"]["exit_status"], 1);
  EXPECT_EQ(report["parts"]["records"]["end"], "skipped");
  // A part that was never started has no status of its own: null sets it apart from the 0 of a
  // finished part and the 1 of a failed one.
  EXPECT_TRUE(report["parts"]["records"]["exit_status"].is_null());
}

}  // namespace
}  // namespace tovral::test
