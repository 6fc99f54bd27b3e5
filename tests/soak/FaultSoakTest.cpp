// The fault soak: every device action, one after the other, against the
// simulated device spoiling replies at random (no reply, wrong checksum, no
// line feed, garbage before "$", NUL bytes, delays, over-long replies,
// replies split over several reads, hang-ups; and for the log, error
// sentences, late replies and bytes after the line feed in either reading,
// an erase answered with an error). Each round checks that the
// action ends, with the memo line or box it prescribes, gives the line back,
// that "Ok" (for the records: a write pass without the fault box) means the
// device holds what the user confirmed, that nothing outside the settings,
// the table or the record memory is written, and that a log is erased only
// when every record is in the file. The result each action returns must say
// the same as its memo, its boxes and the device.
//
// Seeded and bounded; prints its seed and what it ran. Environment:
//   TOVRAL_SOAK_SEED=<n>     replay the rounds of that seed
//   TOVRAL_SOAK_ROUNDS=<n>   rounds to run (default: each action three times)
//   TOVRAL_SOAK_SECONDS=<n>  run rounds until n seconds have passed instead
//   TOVRAL_SOAK_VERBOSE=1    print a line for each round
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/action/OpenPort.h"
#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/config/TableConfigFlow.h"
#include "core/logdl/LogDownload.h"
#include "core/logdl/LogDownloadAction.h"
#include "core/protocol/Sentence.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordTransfer.h"
#include "core/terminal/TermAction.h"
#include "core/terminal/TermDisplay.h"
#include "core/terminal/TermSession.h"
#include "devsim/Device.h"
#include "support/DeviceFixture.h"
#include "support/MemoEnd.h"
#include "support/RecordingHost.h"
#include "support/RecordingTermReport.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {
namespace {

using Clock = std::chrono::steady_clock;
using devsim::Fault;
using devsim::FaultRule;

// Long enough that no delay of the soak passes for a lost reply, even on a
// machine slowed by sanitizers; the delays stay well below it.
constexpr int kLogReplyTimeoutMs = 400;
constexpr int kMaxDelayMs = 40;
// The log download's reply time-out in rounds of a worn device.
constexpr int kWornReplyTimeoutMs = 1000;
constexpr int kMaxSplitGapMs = 10;
// So that an editor that "has the dialog open" for a moment sees keep-alives.
constexpr int kSoakKeepAliveMs = 15;
// A round that takes longer than this has hung.
constexpr int kRoundLimitMs = 90000;

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Ends the process when a round does not end in time, naming the round.
class Watchdog {
 public:
  Watchdog(int limitMs, std::string what)
      : thread_([this, limitMs, what = std::move(what)] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return over_; })) {
            std::fprintf(stderr, "\nFault soak: %s did not end within %d ms: hung.\n", what.c_str(),
                         limitMs);
            std::fflush(stderr);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

// One round: a fresh device (a hang-up ends a line for good), its faults, and
// what the action needs of it.
struct Round {
  std::mt19937_64 random;
  TempDir& dir;
  std::unique_ptr<devsim::Device> device;
  LineOwner line;

  // What an action of the round is handed: the round's line owner, the
  // directory's Tovral.ini and Vyxstr.ini.
  ActionContext context(ActionHost& host, Prompts* prompts) {
    ActionContext made(line, host, prompts);
    made.port.settingsFile = dir.file("Tovral.ini");
    made.captionsFile = dir.file("Vyxstr.ini");
    made.keepAliveIntervalMs = kSoakKeepAliveMs;
    return made;
  }

  // The editor keeps the dialog open for a moment, long enough at times for
  // a keep-alive or two.
  void holdEditor() { std::this_thread::sleep_for(std::chrono::milliseconds(number(0, 40))); }

  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(number(0, static_cast<int>(items.size()) - 1))];
  }

  // One to three rules on the given commands ("" for any), each firing a few
  // times at most, so that every action can still come to its end. A rule
  // starts within the first `span` exchanges of its command, and fires on
  // every one to every (span / 10 + 1)th after that.
  void addFaults(const std::vector<std::string>& commands, int span) {
    const std::vector<Fault> kinds = {Fault::NoReply, Fault::WrongChecksum, Fault::NoLineFeed,
                                      Fault::Garbage, Fault::Delay,         Fault::OverLong,
                                      Fault::HangUp,  Fault::NulBytes,      Fault::Split};
    const int rules = number(1, 3);
    for (int i = 0; i < rules; ++i) {
      FaultRule rule;
      rule.command = pick(commands);
      rule.fault = pick(kinds);
      // A hang-up ends the round's line: rarely, so that most rounds run long.
      if (rule.fault == Fault::HangUp && !chance(0.3)) rule.fault = Fault::WrongChecksum;
      rule.everyNth = number(1, span / 10 + 1);
      rule.skipFirst = number(0, span);
      rule.times = number(1, 3);
      rule.delayMs =
          rule.fault == Fault::Split ? number(1, kMaxSplitGapMs) : number(1, kMaxDelayMs);
      device->addFault(rule);
    }
  }
};

// ---- log download -----------------------------------------------------------

// What the download shows; the user answers the erase question mostly as a
// careful user would, Yes after a clean download and not always then, but at
// times Yes after an unclean one too: the second reading must save the log.
class SoakLogReport : public LogDownloadReport {
 public:
  explicit SoakLogReport(Round& round) : round_(round) {}
  void memoLine(const std::string& bytes) override { memo.push_back(bytes); }
  void progress(int, int) override {}
  bool askErase(const ActionResult::Log& log) override {
    const bool yes = round_.chance(log.clean ? 0.75 : 0.3);
    answers.push_back(yes);
    return yes;
  }
  void fileError(const LogFileError& error) override { fileErrors.push_back(error.reason); }

  std::vector<std::string> memo;
  std::vector<bool> answers;
  std::vector<std::string> fileErrors;

 private:
  Round& round_;
};

// "CheckSum Error" lines that belong to a record of the download: not to the
// count's reply, nor to the second reading before the erase.
long recordChecksumFaults(const std::vector<std::string>& memo) {
  long faults = 0;
  bool counted = false, checking = false;
  for (const std::string& line : memo) {
    if (line.starts_with("RecordCount=")) counted = true;
    if (line == "Reading the log again to check the file...") checking = true;
    if (line == "The second reading agrees with the file." ||
        line.ends_with("the device log was kept."))
      checking = false;
    if (line == "CheckSum Error" && counted && !checking) ++faults;
  }
  return faults;
}

// However an action ended, the line is free and the port closed: the line
// can be taken again at once, and the port opened exclusively.
void expectLineGivenBack(Round& round) {
  EXPECT_TRUE(round.line.isFree());
  if (round.device->hungUp()) return;
  LineLease again = round.line.acquire(LineUse::Configuration, {{}, round.dir.file("Tovral.ini")});
  EXPECT_TRUE(again.held()) << "the port is still open: " << again.refusal().detail;
}

std::string framedRecord(const std::string& record) {
  std::string sentence = frameSentence("LOG," + record);
  sentence.resize(sentence.size() - 2);
  return sentence + "\r\n";
}

void logDownloadRound(Round& round) {
  std::vector<std::string> records;
  const int count = round.chance(0.1) ? 0 : round.number(1, 40);
  static const std::string kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 :-.";
  for (int i = 0; i < count; ++i) {
    std::string text = "2026-12-0" + std::to_string(1 + i % 9) + " " + std::to_string(i) + " ";
    const int length = round.number(0, 60);
    for (int c = 0; c < length; ++c)
      text += kLetters[static_cast<std::size_t>(
          round.number(0, static_cast<int>(kLetters.size()) - 1))];
    records.push_back(text);
  }
  round.device->setLog(records);
  round.addFaults({"", "RDM", "RSA", "RGO", "RNM"}, 2 * count);
  // A worn device: an error sentence whose checksum holds, bytes after the
  // line feed, a reply just later than the time-out, in place of records.
  const bool worn = round.chance(0.5);
  if (worn) {
    const std::vector<Fault> kinds = {Fault::ErrorSentence, Fault::TrailingBytes, Fault::Delay,
                                      Fault::Late};
    FaultRule rule;
    rule.command = "RGO";
    rule.fault = round.pick(kinds);
    // Within the first reading, or the second one before the erase.
    rule.skipFirst = round.number(0, 2 * count);
    rule.times = round.number(1, 2);
    rule.delayMs = kWornReplyTimeoutMs + round.number(1, 30);
    if (rule.fault == Fault::Late) {
      rule.timeoutMs = kWornReplyTimeoutMs;
      rule.delayMs = round.number(1, 30);
    }
    // Or the erase answered with an error sentence.
    if (round.chance(0.2)) {
      rule = FaultRule{};
      rule.command = "RNM";
      rule.fault = Fault::ErrorSentence;
      rule.times = 1;
    }
    round.device->addFault(rule);
  }

  RecordingHost host;
  ScriptedPrompts prompts;
  ActionContext context = round.context(host, &prompts);
  // Short enough that a reply later than it keeps the round short.
  context.replyTimeoutMs = worn ? kWornReplyTimeoutMs : kLogReplyTimeoutMs;
  LogDownloadAction action(context, round.dir.file("log.txt"), 1);
  ASSERT_TRUE(action.begin());
  tovral::Event stop{tovral::Event::Reset::Manual};
  SoakLogReport report(round);
  const bool pressStop = round.chance(0.1);
  const int stopAfterMs = round.number(0, 300);
  std::thread worker([&] { action.run(stop, report); });
  if (pressStop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
    stop.set();
  }
  worker.join();
  action.end();
  expectLineGivenBack(round);
  EXPECT_TRUE(report.fileErrors.empty());
  const ActionResult& result = action.result();

  // Whole records of the log in the file, each one at most once, in order.
  // Only when the erase got no answer may more follow: the download then asks
  // again past the end of the log, and what the device answers there is
  // written as one more line.
  std::string file = round.dir.exists("log.txt") ? round.dir.read("log.txt") : "";
  // An error sentence is written in place of its record; it is counted, and
  // the records around it stay whole and in order.
  const std::string errorLine = frameSentence("ERR");
  long errorLines = 0;
  for (std::size_t found; (found = file.find(errorLine)) != std::string::npos; ++errorLines)
    file.erase(found, errorLine.size());
  std::string allRecords;
  std::size_t at = 0;
  for (const auto& record : records) {
    const std::string line = framedRecord(record);
    allRecords += line;
    if (file.compare(at, line.size(), line) == 0) at += line.size();
  }
  bool eraseUnanswered = false;
  for (std::size_t i = 0; i + 1 < report.memo.size(); ++i)
    if (report.memo[i] == "==> $RNM,1*4c" && report.memo[i + 1] == "Communication fault!")
      eraseUnanswered = true;
  if (!eraseUnanswered) {
    EXPECT_EQ(at, file.size()) << "the file holds more than records of the log, or not in order:\n"
                               << file;
  }

  const bool erased = !records.empty() && round.device->log().empty();
  // Confirmed means erased; an erase the device did, whatever its reply, was sent.
  if (result.log.erased) {
    EXPECT_TRUE(erased) << "the result says erased, the device holds the log";
  }
  if (erased) {
    EXPECT_TRUE(result.log.eraseSent);
  }
  // Each record left out of the file is one "CheckSum Error" after the count.
  EXPECT_EQ(result.log.missing, recordChecksumFaults(report.memo));
  EXPECT_EQ(result.exchanges,
            std::count_if(report.memo.begin(), report.memo.end(),
                          [](const std::string& line) { return line.starts_with("==> "); }));
  if (!eraseUnanswered) {
    EXPECT_EQ(errorLines, result.log.errorReplies);
  }
  // Erased only after a download that is wholly in the file, as the second
  // reading showed, whatever the user answered.
  if (result.log.eraseSent && !eraseUnanswered) {
    EXPECT_TRUE(result.log.checkAgreed) << "erased without an agreeing second reading";
    EXPECT_EQ(errorLines, 0);
  }
  if (erased) {
    EXPECT_TRUE(file.starts_with(allRecords))
        << "the log was erased, but not every record is in the file:\n"
        << file;
    const std::string whole = round.dir.read("log.txt");
    for (const auto& record : records) {
      const std::string line = framedRecord(record);
      std::size_t times = 0;
      for (std::size_t at = whole.find(line); at != std::string::npos;
           at = whole.find(line, at + 1))
        ++times;
      EXPECT_EQ(times, 1u) << "the log was erased, but a record is in the file " << times
                           << " times: " << record;
    }
    EXPECT_NE(std::find(report.answers.begin(), report.answers.end(), true), report.answers.end())
        << "the log was erased without Yes to the question";
  }

  // The summary comes last, whatever the end, and tells the result; the line
  // before it is the one that the way the download ended prescribes.
  ASSERT_FALSE(report.memo.empty());
  expectSummaryAgrees(report.memo.back(), result);
  const std::string last = verdictLine(report.memo, result);
  if (last == "Ok") {
    EXPECT_TRUE(erased) << "\"Ok\", but the log is still on the device";
    EXPECT_TRUE(result.log.erased);
  }
  if (round.device->hungUp()) {
    EXPECT_EQ(last, "The serial line was closed by the other side; the download has ended.");
    EXPECT_EQ(result.end, ActionEnd::Stopped);
  } else if (stop.isSet()) {
    // Stopped: whatever the download was doing.
    EXPECT_TRUE(result.end == ActionEnd::Stopped || result.end == ActionEnd::Done ||
                result.end == ActionEnd::WriteFault || result.end == ActionEnd::ReadFault)
        << actionEndName(result.end);
  } else if (records.empty()) {
    EXPECT_EQ(last, "RecordCount=0");
    EXPECT_EQ(result.end, ActionEnd::Done);
  } else {
    ASSERT_FALSE(report.answers.empty()) << "the download ended without asking: " << last;
    if (report.answers.back() && result.log.checked && !result.log.checkAgreed) {
      // The second reading differed or failed: the log stays, and the memo says so.
      EXPECT_TRUE(last.ends_with("; the device log was kept.")) << last;
      EXPECT_EQ(result.end, ActionEnd::ReadFault);
      EXPECT_FALSE(result.log.checkFailure.empty());
    } else if (report.answers.back()) {
      // Answered by the device, checksum and "OK": erased; otherwise it says so.
      EXPECT_TRUE(last == "Ok" || last == kEraseNotConfirmed) << last;
      EXPECT_EQ(result.end, last == "Ok" ? ActionEnd::Done : ActionEnd::WriteFault);
    } else {
      // No: the last line says what was saved, as it did before the question.
      EXPECT_EQ(result.end, ActionEnd::Done);
      EXPECT_EQ(last, recordsSavedLine(result.log.inFile, round.dir.file("log.txt")));
    }
  }
}

// ---- general settings -------------------------------------------------------

// Changes fields of the form at random, keeps the keep-alive going while it
// "has the dialog open", and confirms or cancels.
class SoakSettingsEditor : public GeneralSettingsEditor {
 public:
  explicit SoakSettingsEditor(Round& round) : round_(round) {}
  bool edit(GeneralSettingsForm& form) override {
    called = true;
    round_.holdEditor();
    if (round_.chance(0.15)) return false;
    for (int i = round_.number(0, 10); i > 0; --i) {
      std::string& text = form.texts[static_cast<std::size_t>(
          round_.number(0, static_cast<int>(kEditFieldCount) - 1))];
      text = std::to_string(round_.number(0, 255));
    }
    for (bool& check : form.checks)
      if (round_.chance(0.2)) check = !check;
    for (int& choice : form.choices)
      if (round_.chance(0.2)) choice = round_.number(-1, 6);
    confirmed = form;
    return true;
  }
  bool called = false;
  std::optional<GeneralSettingsForm> confirmed;

 private:
  Round& round_;
};

// The form as the device holds it after a write: fields that are never
// written (shown only, or kept off the file like the EEPROM id) left out.
GeneralSettingsForm writtenPart(GeneralSettingsForm form) {
  const auto fields = editFields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].shownOnly || !fields[i].inGcf) form.texts[i].clear();
  return form;
}

// A modal action, however it ended, gives the line back, stops the keep-alive
// and asks nothing but the questions its way of ending prescribes; its result
// names what was written as the wire shows it.
void expectActionGaveEverythingBack(Round& round, const ScriptedPrompts& prompts,
                                    const ActionResult& result) {
  expectLineGivenBack(round);
  EXPECT_TRUE(prompts.unexpected().empty());
  // Nothing goes out after the action: no keep-alive is left running.
  const std::size_t lines = round.device->receivedLines().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kSoakKeepAliveMs));
  EXPECT_EQ(round.device->receivedLines().size(), lines) << "the line is still written to";
  // Every write the result names went out, in its order, as the last try of
  // its address; the count of requests on the wire is the result's.
  std::vector<int> requested;
  int requests = 0;
  for (const std::string& line : round.device->receivedLines()) {
    if (line.starts_with("$RLE,") || line.starts_with("$REE,")) ++requests;
    if (!line.starts_with("$REE,")) continue;
    requested.push_back(std::stoi(line.substr(5, line.find(',', 5) - 5), nullptr, 16));
  }
  EXPECT_EQ(result.exchanges, requests);
  std::size_t at = 0;
  for (int address : result.written) {
    while (at < requested.size() && requested[at] != address) ++at;
    EXPECT_LT(at, requested.size()) << "written " << address << " never went out";
    ++at;
  }
  for (int address : result.written) EXPECT_EQ(result.confirmed.count(address), 1u) << address;
}

// No address for which mayChange says no differs between the two snapshots;
// the first one that does is named.
template <typename MayChange>
void expectOnlyWritten(const std::vector<std::uint8_t>& before,
                       const std::vector<std::uint8_t>& after, MayChange mayChange,
                       const char* whose) {
  for (int address = 0; address < devsim::kMemorySize; ++address) {
    const auto at = static_cast<std::size_t>(address);
    if (!mayChange(address) && after[at] != before[at]) {
      ADD_FAILURE() << "address " << address << " is " << whose << ", yet it changed";
      return;
    }
  }
}

// The result of a settings or table action says what its memo says: the
// verdict before the summary is "Ok" when done, "Communication fault!" for a
// fault, nothing of its own when the editor cancelled; the summary names the
// end and counts as the result does; and a failed write batch, and nothing
// else, says which bytes the device took.
void expectResultOfModalAction(const ActionResult& result, const RecordingHost& host,
                               bool editorCalled, bool editorConfirmed) {
  const MemoEnding ending = memoEnding(host.memo);
  const std::string& last = ending.verdict;
  expectSummaryAgrees(ending.summary, result);
  if (result.end == ActionEnd::WriteFault) {
    EXPECT_EQ(
        ending.writtenBefore.rfind(
            "Written before the fault: " + std::to_string(result.written.size()) + " byte", 0),
        0u)
        << ending.writtenBefore;
  } else {
    EXPECT_EQ(ending.writtenBefore, "");
  }
  switch (result.end) {
    case ActionEnd::Done:
      EXPECT_EQ(last, "Ok");
      EXPECT_EQ(result.written.size(), result.confirmed.size());
      break;
    case ActionEnd::Cancelled:
      EXPECT_TRUE(editorCalled && !editorConfirmed);
      EXPECT_TRUE(result.written.empty());
      break;
    case ActionEnd::ReadFault:
      EXPECT_FALSE(editorCalled);
      EXPECT_EQ(last, "Communication fault!");
      EXPECT_FALSE(result.fault.why.empty());
      break;
    case ActionEnd::WriteFault:
      EXPECT_TRUE(editorConfirmed);
      EXPECT_EQ(last, "Communication fault!");
      EXPECT_FALSE(result.fault.why.empty());
      EXPECT_LT(result.written.size(), result.confirmed.size());
      break;
    default:
      ADD_FAILURE() << "ended " << actionEndName(result.end);
  }
}

// The two endings of a modal action that write nothing: a read fault not
// ignored (the editor never shown), and an editor that cancelled. True when
// the action ended one of these ways.
bool expectedEndingWithoutWrite(bool askedIgnore, bool ignoreReadFault, bool editorCalled,
                                bool editorConfirmed, const std::string& last,
                                const std::vector<std::uint8_t>& before,
                                const std::vector<std::uint8_t>& after) {
  if (askedIgnore && !ignoreReadFault) {
    EXPECT_FALSE(editorCalled);
    EXPECT_EQ(last, "Communication fault!");
    EXPECT_EQ(after, before);
    return true;
  }
  if (!editorConfirmed) {
    EXPECT_TRUE(editorCalled);
    EXPECT_TRUE(last.empty() || last.starts_with("<==") || last.starts_with("==>")) << last;
    EXPECT_EQ(after, before);
    return true;
  }
  return false;
}

void generalSettingsRound(Round& round) {
  if (round.chance(0.5)) {
    round.device->loadDemo();
  } else {
    for (int address = 0; address < 0x200; ++address)
      round.device->setMemory(address, static_cast<std::uint8_t>(round.number(0, 255)));
  }
  round.addFaults({"", "RLE", "REE"}, 400);
  const std::vector<std::uint8_t> before = round.device->memorySnapshot();

  ScriptedPrompts prompts;
  const bool ignoreReadFault = round.chance(0.6);
  prompts.answerMessage(ignoreReadFault ? PromptButton::Ok : PromptButton::Cancel);
  RecordingHost host;
  SoakSettingsEditor editor(round);
  const ActionResult result = runGeneralSettings(round.context(host, &prompts), editor);

  expectActionGaveEverythingBack(round, prompts, result);
  expectResultOfModalAction(result, host, editor.called, editor.confirmed.has_value());
  const bool askedIgnore = !prompts.messages().empty();
  ASSERT_FALSE(host.memo.empty());
  const std::string last = memoEnding(host.memo).verdict;
  const std::vector<std::uint8_t> after = round.device->memorySnapshot();
  const std::set<int> written(settingsWriteOrder().begin(), settingsWriteOrder().end());
  expectOnlyWritten(
      before, after, [&](int address) { return written.count(address) > 0; },
      "never written by the general settings");

  if (expectedEndingWithoutWrite(askedIgnore, ignoreReadFault, editor.called,
                                 editor.confirmed.has_value(), last, before, after))
    return;
  if (last == "Ok") {
    SettingsImageBytes expected{}, onDevice{};
    formIntoImage(*editor.confirmed, expected);
    for (int address : settingsWriteOrder())
      onDevice[static_cast<std::size_t>(*positionOfAddress(address))] =
          after[static_cast<std::size_t>(address)];
    EXPECT_EQ(writtenPart(imageToForm(onDevice)), writtenPart(imageToForm(expected)))
        << "\"Ok\", but the device holds other settings than confirmed";
  } else {
    EXPECT_EQ(last, "Communication fault!");
  }
}

// ---- command and event tables ---------------------------------------------------

// Toggles cells as the grid does, keeps the keep-alive going while it "has the
// dialog open", and confirms or cancels.
class SoakTableEditor : public TableEditor {
 public:
  explicit SoakTableEditor(Round& round) : round_(round) {}
  bool edit(TableRows& rows) override {
    called = true;
    round_.holdEditor();
    if (round_.chance(0.15)) return false;
    for (int i = round_.number(0, 20); i > 0; --i)
      toggleCell(rows, round_.number(0, kMaxBitColumns), round_.number(0, kRowSlots));
    confirmed = rows.RowValues;
    return true;
  }
  bool called = false;
  std::optional<std::array<std::uint8_t, kRowSlots>> confirmed;

 private:
  Round& round_;
};

void tableRound(Round& round, int mode) {
  // Mostly every caption; now and then some left out, so that rows move up.
  const bool all = round.chance(0.7);
  std::string captions = "[Commands]\r\n";
  for (std::size_t i = 1; i <= CommandTable.size(); ++i)
    if (all || round.chance(0.6)) captions += "L" + std::to_string(i) + "=Command\r\n";
  captions += "[Events]\r\n";
  for (std::size_t i = 1; i <= EventTable.size(); ++i)
    if (all || round.chance(0.6)) captions += "L" + std::to_string(i) + "=Event\r\n";
  round.dir.write("Vyxstr.ini", captions);
  for (int address = 0; address < 0x100; ++address)
    round.device->setMemory(address, static_cast<std::uint8_t>(round.number(0, 255)));
  round.addFaults({"", "RLE", "REE"}, 2 * tableCapacity(mode));
  const std::vector<std::uint8_t> before = round.device->memorySnapshot();
  const TableRows rows = buildTableRows(mode, IniFile(round.dir.file("Vyxstr.ini")));

  ScriptedPrompts prompts;
  const bool ignoreReadFault = round.chance(0.6);
  prompts.answerMessage(ignoreReadFault ? PromptButton::Ok : PromptButton::Cancel);
  RecordingHost host;
  SoakTableEditor editor(round);
  const ActionResult result = runTableConfig(round.context(host, &prompts), editor, mode);

  expectActionGaveEverythingBack(round, prompts, result);
  expectResultOfModalAction(result, host, editor.called, editor.confirmed.has_value());
  const bool askedIgnore = !prompts.messages().empty();
  ASSERT_FALSE(host.memo.empty()) << "not even a summary";
  const std::string last = memoEnding(host.memo).verdict;
  const std::vector<std::uint8_t> after = round.device->memorySnapshot();
  std::set<int> tableAddresses;
  for (int r = 0; r < rows.rowCount(); ++r) tableAddresses.insert(rows.RowAddresses[r]);
  expectOnlyWritten(
      before, after, [&](int address) { return tableAddresses.count(address) > 0; },
      "not the table's");

  if (expectedEndingWithoutWrite(askedIgnore, ignoreReadFault, editor.called,
                                 editor.confirmed.has_value(), last, before, after))
    return;
  if (last == "Ok") {
    for (int r = 0; r < rows.rowCount(); ++r) {
      EXPECT_EQ(after[rows.RowAddresses[r]], (*editor.confirmed)[r])
          << "\"Ok\", but row " << r + 1 << " holds other than confirmed";
    }
  } else {
    EXPECT_EQ(last, "Communication fault!");
  }
}

void commandTableRound(Round& round) {
  tableRound(round, kCommandMode);
}

void eventTableRound(Round& round) {
  tableRound(round, kEventMode);
}

// ---- records --------------------------------------------------------------------

// Edits records as the window or a loaded file can (texts of any length and
// any bytes, inserts, deletes, appends), keeps the keep-alive going, and
// writes or declines.
class SoakRecordEditor : public RecordEditor {
 public:
  explicit SoakRecordEditor(Round& round) : round_(round) {}
  bool edit(RecordLists& records) override {
    called = true;
    round_.holdEditor();
    if (round_.chance(0.15)) return false;
    for (int i = round_.number(0, 8); i > 0; --i) {
      const int n = round_.number(0, records.count() - 1);
      const auto at = static_cast<std::size_t>(n);
      switch (round_.number(0, 5)) {
        case 0:
          records.IdList[at] = text(4);
          break;
        case 1:
          records.EventsList[at] = text(9);
          break;
        case 2:
          records.MessageList[at] = text(30);
          break;
        case 3:
          records.insertEmpty(n);
          break;
        case 4:
          records.remove(n);
          break;
        case 5:
          records.setId(n, round_.chance(0.5) ? "01" : "ff");
          break;
      }
    }
    confirmed = records;
    return true;
  }
  bool called = false;
  std::optional<RecordLists> confirmed;

 private:
  // Mostly text, now and then a control byte or one above 0x7F.
  std::string text(int longest) {
    std::string t;
    for (int i = round_.number(0, longest); i > 0; --i)
      t +=
          static_cast<char>(round_.chance(0.9) ? round_.number(0x20, 0x7E) : round_.number(1, 255));
    return t;
  }
  Round& round_;
};

// The records of the record memory, read as the read pass reads them.
std::vector<MessageRecord> recordsOnDevice(const std::vector<std::uint8_t>& memory) {
  std::vector<MessageRecord> records;
  const int count = std::min<int>(memory[kRecordCountAddress], MaxRecords);
  for (int n = 0; n < count; ++n) {
    const std::size_t at = recordAddress(n);
    MessageRecord r;
    for (int i = 0; i < kIdWidth; ++i) r.id += recordChar(memory[at + i]);
    for (int i = 0; i < eventsWidth(r.id); ++i) r.events += recordChar(memory[at + kIdWidth + i]);
    for (int i = 0; i < kMessageWidth; ++i) {
      const char c = recordTextChar(memory[at + kMessageOffset + i]);
      if (c == '\0') break;
      r.message += c;
    }
    records.push_back(r);
  }
  return records;
}

// What the device holds of confirmed records once all are written: fields
// cut to their widths, id and events padded with "0", bytes as read back.
std::vector<MessageRecord> asWritten(RecordLists records) {
  fitRecordsToMemory(records);
  std::vector<MessageRecord> out;
  for (MessageRecord r : records.records()) {
    r.id.resize(kIdWidth, '0');
    r.events.resize(kEventsWidth, '0');
    r.message = r.message.substr(0, r.message.find('\0'));
    for (std::string* text : {&r.id, &r.events, &r.message})
      for (char& c : *text) c = recordChar(static_cast<std::uint8_t>(c));
    r.events.resize(static_cast<std::size_t>(eventsWidth(r.id)));
    out.push_back(r);
  }
  return out;
}

void recordsRound(Round& round) {
  round.device->loadDemo();
  // A few records, so that a round stays short: every byte is an exchange.
  const int count = round.chance(0.1) ? 0 : round.number(1, 6);
  round.device->setMemory(kRecordCountAddress, static_cast<std::uint8_t>(count));
  round.addFaults({"", "RLE", "REE"}, 40 * (count + 1));
  const std::vector<std::uint8_t> before = round.device->memorySnapshot();

  ScriptedPrompts prompts;
  const bool ignoreReadFault = round.chance(0.6);
  prompts.answerMessage(ignoreReadFault ? PromptButton::Ok : PromptButton::Cancel);
  prompts.answerMessage(PromptButton::Ok);  // the write fault's box
  RecordingHost host;
  SoakRecordEditor editor(round);
  const ActionResult result = runRecordEditor(round.context(host, &prompts), editor);

  expectActionGaveEverythingBack(round, prompts, result);
  const std::vector<AskedMessage> boxes = prompts.messages();
  const bool askedIgnore = !boxes.empty() && boxes.front().request.icon == PromptIcon::Question;
  const bool writeFault = !boxes.empty() && boxes.back().request.icon == PromptIcon::Error;
  EXPECT_EQ(result.end == ActionEnd::WriteFault, writeFault);
  EXPECT_EQ(result.end == ActionEnd::ReadFault, askedIgnore && !ignoreReadFault);
  EXPECT_EQ(result.end == ActionEnd::Cancelled, editor.called && !editor.confirmed);
  // The memo sums the action up as the result has it; a write pass that
  // failed says which bytes the device took.
  const MemoEnding ending = memoEnding(host.memo);
  expectSummaryAgrees(ending.summary, result);
  EXPECT_EQ(ending.writtenBefore.rfind("Written before the fault: ", 0) == 0, writeFault)
      << ending.writtenBefore;
  if (result.end == ActionEnd::WriteFault || result.end == ActionEnd::ReadFault) {
    EXPECT_GE(result.fault.address, kRecordCountAddress) << faultText(result.fault);
  }
  const std::vector<std::uint8_t> after = round.device->memorySnapshot();
  expectOnlyWritten(
      before, after,
      [](int address) {
        return address >= kRecordCountAddress && address < recordAddress(MaxRecords);
      },
      "no record's");

  if (askedIgnore && !ignoreReadFault) {
    EXPECT_FALSE(editor.called);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(after, before);
  } else if (!editor.confirmed) {
    EXPECT_TRUE(editor.called);
    EXPECT_EQ(boxes.size(), askedIgnore ? 1u : 0u);
    EXPECT_EQ(after, before);
  } else if (writeFault) {
    EXPECT_EQ(boxes.back().request.text, "Communication fault!");
  } else {
    EXPECT_EQ(recordsOnDevice(after), asWritten(*editor.confirmed))
        << "the write pass ended without fault, but the device holds other records than confirmed";
    // Bytes after a message's zero byte are neither read nor written.
    const std::vector<MessageRecord> written = asWritten(*editor.confirmed);
    for (std::size_t n = 0; n < written.size(); ++n) {
      const std::size_t end = recordAddress(static_cast<int>(n)) + kMessageOffset +
                              std::min(editor.confirmed->MessageList[n].size(),
                                       static_cast<std::size_t>(kMessageWidth)) +
                              1;
      for (std::size_t a = end; a < recordAddress(static_cast<int>(n) + 1); ++a) {
        ASSERT_EQ(after[a], before[a]) << "record " << n + 1 << " written past its zero byte";
      }
    }
  }
}

// ---- terminal -----------------------------------------------------------------

std::string randomBytes(Round& round, int length) {
  // Weighted towards what a line carries: text, line ends, backspaces, NUL.
  static const std::string kSpecial = std::string("\r\n\b\t\x7f\x1b", 6) + std::string(1, '\0');
  std::string bytes;
  for (int i = 0; i < length; ++i) {
    const int kind = round.number(0, 9);
    if (kind < 6)
      bytes += static_cast<char>(round.number(0x20, 0x7E));
    else if (kind < 9)
      bytes += kSpecial[static_cast<std::size_t>(
          round.number(0, static_cast<int>(kSpecial.size()) - 1))];
    else
      bytes += static_cast<char>(round.number(0, 255));
  }
  return bytes;
}

void terminalRound(Round& round) {
  round.device->loadDemo();
  round.addFaults({"", "RLE", "RDM"}, 4);
  RecordingHost host;
  ScriptedPrompts prompts;
  const ActionContext context = round.context(host, &prompts);
  TermAction action(context);
  ASSERT_TRUE(action.begin());
  tovral::Event stop{tovral::Event::Reset::Manual};
  RecordingTermReport report;
  std::string commands;
  {
    TermSession session(action.port(), stop);
    std::thread worker([&] { session.run(report); });
    const int steps = round.number(1, 12);
    for (int i = 0; i < steps; ++i) {
      if (round.chance(0.5)) {
        round.device->sendRaw(randomBytes(round, round.number(1, 700)));
      } else {
        // Sentences the device answers, so that its faults have their say.
        const std::string command = round.chance(0.7)
                                        ? frameSentence(round.chance(0.5) ? "RDM,1" : "RLE,4A")
                                        : randomBytes(round, round.number(1, 40));
        commands += command;
        session.sendCommand(command);
      }
      if (round.chance(0.3)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Everything typed reaches the device (unless it hangs up), and what the
    // device sends has stopped growing and is all shown.
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (round.device->received().size() < commands.size() && !round.device->hungUp() &&
           Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (;;) {
      const std::size_t sent = round.device->sent().size();
      report.waitForReceived([&](const std::string& shown) { return shown.size() >= sent; }, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(kMaxDelayMs + 3 * kMaxSplitGapMs));
      if (round.device->sent().size() == sent || Clock::now() > limit) break;
    }
    stop.set();
    worker.join();
    action.end(&session);
  }
  expectLineGivenBack(round);
  EXPECT_EQ(action.result().terminal.bytesReceived, report.received().size());
  EXPECT_EQ(action.result().end, round.device->hungUp() ? ActionEnd::Stopped : ActionEnd::Done);

  // Nothing lost, nothing added, nothing reordered, either way.
  const std::string shown = report.received();
  const std::string sent = round.device->sent();
  const std::string received = round.device->received();
  for (const auto& piece : report.pieces())
    EXPECT_TRUE(!piece.empty() && piece.size() <= TermSession::kPieceSize) << piece.size();
  if (round.device->hungUp()) {
    EXPECT_TRUE(sent.starts_with(shown));
    EXPECT_TRUE(commands.starts_with(received));
    const auto lines = report.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), TermSession::kLineClosedText);
  } else {
    EXPECT_EQ(shown, sent);
    EXPECT_EQ(received, commands);
    EXPECT_TRUE(report.lines().empty());
  }

  // Shown piece by piece as it came, the memo reads as typed byte by byte.
  TermTyping pieces, bytes;
  std::string byPiece, byByte;
  auto apply = [](std::string& memo, const TypedPiece& piece) {
    memo.erase(memo.size() -
               std::min<std::size_t>(static_cast<std::size_t>(piece.erase), memo.size()));
    memo += piece.text;
  };
  for (const auto& piece : report.pieces()) apply(byPiece, pieces.type(piece));
  for (char c : shown) apply(byByte, bytes.type(std::string(1, c)));
  EXPECT_EQ(byPiece, byByte);
}

// ---- the soak -----------------------------------------------------------------

struct SoakAction {
  const char* name;
  void (*run)(Round& round);
};

// Every device action; each round runs the next one.
const std::vector<SoakAction> kActions = {
    {"log download", logDownloadRound},
    {"general settings", generalSettingsRound},
    {"command table", commandTableRound},
    {"event table", eventTableRound},
    {"records", recordsRound},
    {"terminal", terminalRound},
};

TEST(FaultSoak, EveryActionEndsAsPrescribedWhateverTheLineDoes) {
  const std::uint64_t seed = environmentNumber("TOVRAL_SOAK_SEED", std::random_device{}());
  const std::uint64_t seconds = environmentNumber("TOVRAL_SOAK_SECONDS", 0);
  const std::uint64_t rounds = environmentNumber("TOVRAL_SOAK_ROUNDS", 3 * kActions.size());
  const bool verbose = environmentNumber("TOVRAL_SOAK_VERBOSE", 0) != 0;
  std::printf("Fault soak: seed %llu (replay with TOVRAL_SOAK_SEED=%llu)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::fflush(stdout);

  std::mt19937_64 seeds(seed);
  TempDir dir;
  const auto start = Clock::now();
  std::vector<int> runs(kActions.size(), 0);
  long exchanges = 0, faults = 0;
  std::size_t round = 0;
  for (;; ++round) {
    if (seconds > 0 ? Clock::now() - start >= std::chrono::seconds(seconds) : round >= rounds)
      break;
    const SoakAction& action = kActions[round % kActions.size()];
    Round r{std::mt19937_64(seeds()), dir, std::make_unique<devsim::Device>(), {}};
    r.device->start();
    dir.write("Tovral.ini", "[Port]\r\nCom=1\r\nBaudRate=9600\r\n[Devices]\r\nCom1=" +
                                r.device->linePath() + "\r\n");
    std::filesystem::remove(dir.file("log.txt"));
    {
      SCOPED_TRACE("round " + std::to_string(round) + ": " + action.name + ", seed " +
                   std::to_string(seed));
      Watchdog watchdog(kRoundLimitMs, "round " + std::to_string(round) + " (" + action.name + ")");
      action.run(r);
    }
    ++runs[round % kActions.size()];
    const long roundExchanges = static_cast<long>(r.device->receivedLines().size());
    exchanges += roundExchanges;
    faults += r.device->faultsApplied();
    if (verbose)
      std::printf("  round %zu: %s, %ld exchanges, %d faults%s\n", round, action.name,
                  roundExchanges, r.device->faultsApplied(), r.device->hungUp() ? ", hung up" : "");
    if (::testing::Test::HasFailure()) break;
  }

  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("Fault soak: seed %llu, %zu rounds in %.1f s (",
              static_cast<unsigned long long>(seed), round, elapsed);
  for (std::size_t i = 0; i < kActions.size(); ++i)
    std::printf("%s%s %d", i ? ", " : "", kActions[i].name, runs[i]);
  std::printf("), %ld exchanges, %ld faults\n", exchanges, faults);
}

}  // namespace
}  // namespace tovral::test
