// The session log against the simulated device: each action's file read line
// by line (its name on the line, every sentence sent and received with its
// time, its summary), the rotation at the size limit, and the ways it fails
// without failing the action: a folder that is missing or read-only, a full
// disk, a FIFO or a device node where the file would be.
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/action/SessionLog.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/TableConfigFlow.h"
#include "core/logdl/LogDownloadAction.h"
#include "core/records/RecordFlow.h"
#include "core/terminal/TermAction.h"
#include "support/ActionDeviceTest.h"
#include "support/OrdinaryUser.h"
#include "support/RecordingLogReport.h"
#include "support/RecordingTermReport.h"
#include "support/ScriptedRecordEditor.h"
#include "support/ScriptedSettingsEditor.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

// Both parts stay text. The time has a fixed width with leading zeros, so comparing two times as
// strings puts them in clock order within one day ("09:59:59.999" before "10:00:00.000"), and the
// order checks below rely on that.
struct LogLine {
  std::string time;  // "hh:mm:ss.zzz"
  std::string text;
};

// A line that is no record fails the test but is skipped, so the caller still gets the others.
// Empty content gives an empty list and no failure, so a caller that needs records has to check
// for them.
std::vector<LogLine> parseLog(const std::string& content) {
  // The dot does not match a carriage return in this grammar, so a raw one left in a record makes
  // the whole line fail instead of slipping into its text.
  static const std::regex record(R"(^(\d\d:\d\d:\d\d\.\d\d\d)  (.*)$)");
  std::vector<LogLine> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, record)) << "not a record: " << line;
    if (!m.empty()) lines.push_back({m[1], m[2]});
  }
  // getline returns a last line with or without its newline, so a cut ending needs this check of
  // its own.
  EXPECT_TRUE(content.empty() || content.back() == '\n') << "the file ends in a cut line";
  return lines;
}

// A file that cannot be opened reads as empty, the same as one with nothing in it. Tests that need
// a log therefore assert that there is content or that there are records.
std::string readFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  std::string content;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    content.append(buffer, n);
  std::fclose(file);
  return content;
}

// lstat looks at the name itself and does not follow a link, so even a link that leads nowhere
// counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class SessionLogTest : public ActionDeviceTest {
 protected:
  void SetUp() override {
    ActionDeviceTest::SetUp();
    device->loadDemo();
    // A table row is transferred only when it has a caption; without these the command table would
    // have no traffic to log.
    dir->write("Vyxstr.ini", captions("Commands", 35) + captions("Events", 25));
    device->setLog({"first", "second", "third"});
    ASSERT_EQ(::mkdir(logFolder().c_str(), 0755), 0);
    keep(logFolder());
    context.sessionLog = &log;
  }

  // captions("Events", 2) gives "[Events]", "L1=row 1" and "L2=row 2", each ended by CR LF.
  static std::string captions(const char* section, int count) {
    std::string text = std::string("[") + section + "]\r\n";
    for (int i = 1; i <= count; ++i)
      text += "L" + std::to_string(i) + "=row " + std::to_string(i) + "\r\n";
    return text;
  }

  std::string logFolder() const { return dir->file("logs"); }
  // The default limit of 1 MiB is far above what one action here writes, so its records stay in a
  // single file, from start to end.
  void keep(const std::string& folder, std::uint64_t maxBytes = 1024 * 1024) {
    log.configure({true, folder, maxBytes});
  }
  // The name comes from the log itself, so no test builds it. It has to be known before an action
  // starts, because the FIFO test puts something at that path first.
  std::string logPath() const { return log.currentPath(); }

  // The editor cancels, so the action reads its bytes and writes none: its traffic is read
  // requests and replies alone, and the expected end is Cancelled.
  ActionResult readSettings() {
    ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Cancel);
    return runGeneralSettings(context, editor);
  }

  // What the memo showed that the session log said.
  std::vector<std::string> logMessages() const {
    // rfind with position 0 matches only at the start of the line, so a memo line that mentions
    // the session log further on is not counted.
    std::vector<std::string> said;
    for (const std::string& line : host.memo)
      if (line.rfind("Session log", 0) == 0) said.push_back(line);
    return said;
  }

  // The records of the log as the file has them: the start, the middle and the end.
  void expectFramed(const std::vector<LogLine>& lines, const std::string& name,
                    const std::string& summary) {
    // The first and the last record must be two different ones. This assertion leaves only the
    // helper; the calling test goes on.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines.front().text, StartsWith("=== Start: " + name + " on Com1 ("));
    EXPECT_EQ(lines.back().text, "=== End: " + summary);
    for (std::size_t i = 1; i < lines.size(); ++i)
      EXPECT_LE(lines[i - 1].time, lines[i].time) << "record " << i << " is earlier";
  }

  // The memory exchanges: each request the device saw, then its reply, with
  // the line end as it came (escaped).
  void expectExchanges(const std::vector<LogLine>& lines, const std::string& request, int count) {
    // The request name goes into the pattern as it is, followed by hexadecimal digits and a
    // two-digit checksum, as in "==>$RLE,00*31".
    const std::regex sent("==>\\$" + request + ",[0-9A-F]+\\*[0-9A-Fa-f]{2}");
    // The four backslashes in the source become one literal backslash to match: the log holds the
    // eight characters \x0D\x0A, not the two bytes.
    const std::regex reply("<==\\$" + request + ",[0-9A-F]+\\*[0-9A-Fa-f]{2}\\\\x0D\\\\x0A");
    int pairs = 0;
    // A pair counts only when the reply is the very next record, so a record between the two, or a
    // missing reply, makes the count fall short.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
      if (std::regex_match(lines[i].text, sent) && std::regex_match(lines[i + 1].text, reply))
        ++pairs;
    EXPECT_EQ(pairs, count);
  }

  SessionLog log;
};

// Five actions share one log object and one path. The file is removed between the parts, so each
// part parses only what its own action wrote.
TEST_F(SessionLogTest, EachActionWritesItsNameItsTrafficAndItsSummary) {
  {
    SCOPED_TRACE("general settings");
    const ActionResult result = readSettings();
    ASSERT_EQ(result.end, ActionEnd::Cancelled);
    const auto lines = parseLog(readFile(logPath()));
    // The summary is the last line an action puts in the memo, and the log's end record must
    // repeat it word for word.
    expectFramed(lines, "general settings", host.memo.back());
    expectExchanges(lines, "RLE", result.exchanges);
    // Every memo line once, the summary as the end, and the start.
    EXPECT_EQ(lines.size(), host.memo.size() + 1);
    ::unlink(logPath().c_str());
  }
  {
    SCOPED_TRACE("command table");
    ScriptedTableEditor editor(false);
    const ActionResult result = runTableConfig(context, editor, kCommandMode);
    ASSERT_EQ(result.end, ActionEnd::Cancelled);
    const auto lines = parseLog(readFile(logPath()));
    expectFramed(lines, "command table", host.memo.back());
    expectExchanges(lines, "RLE", result.exchanges);
    ::unlink(logPath().c_str());
  }
  {
    SCOPED_TRACE("records");
    ScriptedRecordEditor editor(false);
    const ActionResult result = runRecordEditor(context, editor);
    ASSERT_EQ(result.end, ActionEnd::Cancelled);
    const auto lines = parseLog(readFile(logPath()));
    expectFramed(lines, "records", host.memo.back());
    EXPECT_GT(result.exchanges, 0);
    // Each record byte: a request with four address digits, then its reply.
    const std::regex sent(R"(==>\$RLE,[0-9A-F]{4}\*[0-9A-Fa-f]{2})");
    int requests = 0;
    // regex_match gives a bool, so each matching record adds one. Start, end and reply records add
    // nothing.
    for (const LogLine& line : lines) requests += std::regex_match(line.text, sent);
    EXPECT_EQ(requests, result.exchanges);
    ::unlink(logPath().c_str());
  }
  {
    SCOPED_TRACE("log download");
    LogDownloadAction action(context, dir->file("log.txt"), 1);
    ASSERT_TRUE(action.begin());
    Event stop(Event::Reset::Manual);
    RecordingLogReport report;
    report.answers = {false};
    action.run(stop, report, 2);
    // The end record is written by the time end() returns, so the file is read only after it.
    action.end();
    ASSERT_EQ(action.result().end, ActionEnd::Done);
    const auto lines = parseLog(readFile(logPath()));
    expectFramed(lines, "log download", summaryLine(action.result()));
    std::vector<std::string> texts;
    for (const LogLine& line : lines) texts.push_back(line.text);
    for (const char* record : {"first", "second", "third"})
      EXPECT_THAT(texts, ::testing::Contains(HasSubstr(record)));
    // Here a space follows the arrow; the memory exchanges above have none.
    EXPECT_THAT(texts, ::testing::Contains(StartsWith("==> $RDM,1*")));
    EXPECT_THAT(texts, ::testing::Contains(StartsWith("<== $LOG,third*")));
    ::unlink(logPath().c_str());
  }
  {
    SCOPED_TRACE("terminal");
    // The wait further down compares everything the device has received with the command, so the
    // requests of the earlier actions must be gone.
    device->clearTranscript();
    TermAction action(context);
    ASSERT_TRUE(action.begin());
    Event stop(Event::Reset::Manual);
    TermSession session(action.port(), stop);
    session.setSessionLog(&log);
    session.setReopenWindow(0);
    RecordingTermReport report;
    // run() goes on until the stop is set, so it needs a thread of its own. Until the join the
    // checks are EXPECT, not ASSERT: returning early would destroy a joinable thread and end the
    // whole test program.
    std::thread worker([&] { session.run(report); });
    device->sendRaw("hello\r\n\x1B[2J");
    // The 11 bytes are "hello" (5), CR and LF (2), and ESC with "[2J" (4).
    EXPECT_TRUE(report.waitForReceived([](const std::string& r) { return r.size() == 11; }));
    session.sendCommand("AT\\1");
    EXPECT_TRUE(
        device->waitForReceived([](const std::string& r) { return r == "AT\\1"; }, kSafetyMs));
    // The stop is set only after both directions have been waited for; earlier, the session could
    // end before the traffic to be checked had passed.
    stop.set();
    worker.join();
    action.end(&session);
    const auto lines = parseLog(readFile(logPath()));
    expectFramed(lines, "terminal", summaryLine(action.result()));
    // The bytes may arrive in several pieces, each with a record of its own, so the pieces are
    // joined before they are compared.
    std::string received;
    std::vector<std::string> sent;
    for (const LogLine& line : lines) {
      if (line.text.rfind("<==", 0) == 0) received += line.text.substr(3);
      if (line.text.rfind("==>", 0) == 0) sent.push_back(line.text.substr(3));
    }
    // Raw bytes escaped, the backslash doubled: the file stays one line per record.
    EXPECT_EQ(received, "hello\\x0D\\x0A\\x1B[2J");
    // The command has one backslash and its record two, so a typed backslash cannot be mistaken
    // for the start of an escaped byte.
    EXPECT_EQ(sent, std::vector<std::string>{"AT\\\\1"});
  }
  EXPECT_TRUE(logMessages().empty());
  EXPECT_FALSE(log.active());
}

TEST_F(SessionLogTest, AFileNeverPassesItsLimitAndTheOldestRotationGoes) {
  constexpr std::uint64_t kLimit = 1024;
  keep(logFolder(), kLimit);
  ASSERT_EQ(readSettings().end, ActionEnd::Cancelled);  // some 200 exchanges, far past 4 KiB
  const std::string path = logPath();
  std::vector<LogLine> all;
  // From .3 to the current file is the order of writing, so the time check below also covers the
  // step from one file to the next. parseLog checks each file alone, which shows that rotation
  // falls between records and cuts none.
  for (const std::string& name : {path + ".3", path + ".2", path + ".1", path}) {  // oldest first
    SCOPED_TRACE(name);
    const std::string content = readFile(name);
    ASSERT_FALSE(content.empty());
    EXPECT_LE(content.size(), kLimit);
    for (const LogLine& line : parseLog(content)) all.push_back(line);
  }
  // Four files of at most 1024 bytes hold 4096 at most. The action writes more, so the oldest
  // records, the start among them, are gone and no fifth file keeps them.
  EXPECT_FALSE(exists(path + ".4"));
  EXPECT_EQ(all.back().text, "=== End: " + host.memo.back());
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].time, all[i].time);
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(SessionLogTest, AMissingFolderIsSaidOnceAndTheActionGoesOn) {
  keep(dir->file("no-such-folder"));
  const ActionResult result = readSettings();
  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  // The number shows that the reading ran on in full, not that the action merely ended in the
  // expected way.
  EXPECT_GT(result.exchanges, 100);
  ASSERT_EQ(logMessages().size(), 1u);
  EXPECT_THAT(logMessages()[0], HasSubstr("no-such-folder"));
  EXPECT_THAT(logMessages()[0], HasSubstr("The action goes on without it"));
  // The log does not create the folder it was given.
  EXPECT_FALSE(exists(dir->file("no-such-folder")));
  EXPECT_THAT(host.memo.back(), StartsWith("General settings:")) << "the summary still comes";

  // Once the folder is there, the next action is logged.
  ASSERT_EQ(::mkdir(dir->file("no-such-folder").c_str(), 0755), 0);
  // The memo keeps growing from action to action; uncleared, the first action's message would be
  // found again.
  host.memo.clear();
  ASSERT_EQ(readSettings().end, ActionEnd::Cancelled);
  EXPECT_TRUE(logMessages().empty());
  EXPECT_FALSE(readFile(logPath()).empty());
}

// Root writes anywhere: an ordinary user meets the read-only folder.
TEST_F(SessionLogTest, AReadOnlyFolderIsSaidOnceAndNothingIsWritten) {
  const std::string folder = dir->file("read-only");
  ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir->path().c_str(), 0755), 0);  // the user may look in, not write
  // The log is driven directly, without a device. Each call returns what there is to say and an
  // empty string for nothing, so only actionStarted may give text. Failed expectations in the
  // lambda come back through run.passed and run.failure.
  const OrdinaryUserRun run = runAsOrdinaryUser([&] {
    SessionLog own;
    own.configure({true, folder, SessionLogSettings::kDefaultMaxBytes});
    const std::string said = own.actionStarted("general settings", "Com1");
    EXPECT_THAT(said, HasSubstr(folder));
    EXPECT_THAT(said, HasSubstr("Permission denied"));
    EXPECT_EQ(own.memoLine("==>$RLE,00*31"), "") << "said once";
    EXPECT_EQ(own.actionEnded("General settings: done."), "");
    EXPECT_FALSE(own.active());
  });
  EXPECT_TRUE(run.passed) << run.failure;
  // The substr drops the folder and its slash and leaves the bare file name, which is then looked
  // for in the read-only folder.
  EXPECT_FALSE(exists(folder + "/" + log.currentPath().substr(logFolder().size() + 1)));
}

// A file that may not pass a few hundred bytes (RLIMIT_FSIZE stands in for a
// full disk, EFBIG): the log stops, whole lines only, and the action is done.
TEST_F(SessionLogTest, AFullDiskStopsTheLogAndNotTheAction) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with EFBIG, which the log can report.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit goes down. The hard one stays, so the process may raise the soft limit
  // again afterwards. The limit holds for every file the process writes, so it is put back before
  // the checks.
  small.rlim_cur = 700;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ActionResult result = readSettings();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  EXPECT_GT(result.exchanges, 100) << "the action went on";
  ASSERT_EQ(logMessages().size(), 1u);
  EXPECT_THAT(logMessages()[0], HasSubstr("Session log stopped"));
  EXPECT_THAT(logMessages()[0], HasSubstr("File too large"));
  const std::string content = readFile(logPath());
  // A write that crosses the limit can leave part of a record in the file. parseLog below fails
  // unless that part has been taken off again.
  EXPECT_LE(content.size(), 700u);
  const auto lines = parseLog(content);  // whole lines only
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.front().text, StartsWith("=== Start: general settings"));
  EXPECT_FALSE(log.active());
}

TEST_F(SessionLogTest, AFifoOrADeviceNodeInPlaceOfTheFileIsRefused) {
  struct Case {
    const char* legend;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/null",
       [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }},
      {"a folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The path is the same in every case, so whatever is put there has to be removed at the end of
    // the round.
    const std::string path = logPath();
    c.make(path);
    host.memo.clear();
    // Opening a FIFO only for writing normally waits for a reader, and there is none here, so it
    // is part of the check that this call returns.
    const ActionResult result = readSettings();
    EXPECT_EQ(result.end, ActionEnd::Cancelled);
    ASSERT_EQ(logMessages().size(), 1u);
    EXPECT_THAT(logMessages()[0], HasSubstr("not a regular file"));
    struct stat st {};
    // lstat sees the link and not /dev/null behind it. A regular file here would mean that the log
    // had replaced what it found.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
    if (S_ISDIR(st.st_mode))
      ::rmdir(path.c_str());
    else
      ::unlink(path.c_str());
  }
}

TEST_F(SessionLogTest, TheTerminalLogSaysWhenTheLineWentAndClosesCleanly) {
  TermAction action(context);
  ASSERT_TRUE(action.begin());
  Event stop(Event::Reset::Manual);
  TermSession session(action.port(), stop);
  session.setSessionLog(&log);
  session.setReopenWindow(0);
  RecordingTermReport report;
  std::thread worker([&] { session.run(report); });
  device->sendRaw("bye");
  // Waiting for the bytes before hanging up fixes the order of the records: "bye" first, then the
  // closed line.
  EXPECT_TRUE(report.waitForReceived([](const std::string& r) { return r == "bye"; }));
  device->hangUp();
  // The session has reported the closed line before the stop is set, so that record cannot be lost
  // to the stop.
  EXPECT_TRUE(report.waitForLines(1));
  stop.set();
  worker.join();
  action.end(&session);
  const auto lines = parseLog(readFile(logPath()));
  // At least four: the start, the received text, the closed line and the end.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 2].text, TermSession::kLineClosedText);
  EXPECT_THAT(lines.back().text, StartsWith("=== End: Terminal: stopped"));
  EXPECT_FALSE(log.active());
}

TEST(SessionLogSettings, KeptInTheSettingsFileAndOffByDefault) {
  TempDir dir;
  IniFile ini(dir.file("Tovral.ini"));
  const SessionLogSettings none = readSessionLogSettings(ini);
  EXPECT_FALSE(none.keep);
  EXPECT_EQ(none.maxBytes, SessionLogSettings::kDefaultMaxBytes);
  storeSessionLogSettings(ini, {true, "/var/tmp/logs", 3 * 1024 * 1024});
  // A new IniFile reads the settings back, so the values come from the file and not from the
  // object that stored them.
  const SessionLogSettings back = readSessionLogSettings(IniFile(dir.file("Tovral.ini")));
  EXPECT_TRUE(back.keep);
  EXPECT_EQ(back.folder, "/var/tmp/logs");
  EXPECT_EQ(back.maxBytes, 3u * 1024 * 1024);
  EXPECT_THAT(dir.read("Tovral.ini"), HasSubstr("[SessionLog]"));
  // A limit too small for a record is raised to the least.
  dir.write("Tovral.ini", "[SessionLog]\r\nKeep=1\r\nMaxBytes=10\r\n");
  EXPECT_EQ(readSessionLogSettings(IniFile(dir.file("Tovral.ini"))).maxBytes,
            SessionLogSettings::kMinMaxBytes);
}

}  // namespace
}  // namespace tovral::test
