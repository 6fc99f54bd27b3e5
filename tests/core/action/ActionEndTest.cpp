// Every device action and every way it can end, against the simulated
// device: the result says how it ended, where and why it failed, and what it
// did, and all of that must agree with the device's transcript and memory.
// And the erase of the log counts as done only when the device confirmed it.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/TableConfigFlow.h"
#include "core/logdl/LogDownloadAction.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordTransfer.h"
#include "core/terminal/TermAction.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/MemoEnd.h"
#include "support/RecordingLogReport.h"
#include "support/RecordingTermReport.h"
#include "support/ResultChecks.h"
#include "support/ScriptedRecordEditor.h"
#include "support/ScriptedSettingsEditor.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;

// Goes into the context before an action runs and, through noReply(), into the expected texts, so
// changing it here keeps the two in step.
constexpr int kReplyTimeoutMs = 200;
constexpr const char* kNoSuchPort = "/dev/tovral-no-such-port";
constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

// Where the port comes from: the test's device, or a way of not getting it.
enum class Port { Device, Off, NoSuchPath, Held };

// One row of the table: what to arrange (port, editor's answer, fault, replaced reply, stop,
// hang-up) and what the result must then say (end, faultAddress, why). The defaults describe a run
// with a working device and a confirming editor, so a row names only what departs from that. The
// order of the fields matters: the rows use designated initializers, which must follow it, and
// portUnavailable() fills the first three by position.
struct EndCase {
  std::string legend;
  ActionKind kind;
  ActionEnd end;
  Port port = Port::Device;
  // The editor confirms (the log: the erase question is answered Yes).
  bool confirm = true;
  // "Communication fault! Ignore?" is answered Cancel when asked.
  std::optional<devsim::FaultRule> fault{};
  // Every request of this command gets replyBytes in place of the device's answer.
  const char* replaced = nullptr;
  std::string replyBytes{};
  const char* logFile = "log.txt";  // in the test's directory
  bool stopFirst = false;           // the log download's stop is set before it runs
  bool hangUp = false;              // the terminal's device goes while the terminal is on
  // The fault the result names; -1 and empty when none.
  int faultAddress = -1;
  // Compared word for word with the result's fault. An empty text also skips the check that the
  // result lists any fault, as for a log file that cannot be created.
  std::string why{};
};

// GoogleTest prints a failing parameter through this operator, which it finds only because it
// stands in the namespace of EndCase. Without it the row would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const EndCase& c) {
  return out << c.legend;
}

// An address of -1 is for the rows whose command is not tied to a memory address, such as RDM and
// RGO.
devsim::FaultRule faultAt(const char* command, devsim::Fault fault, int address = -1,
                          int skipFirst = 0) {
  devsim::FaultRule rule;
  rule.command = command;
  rule.fault = fault;
  rule.address = address;
  rule.skipFirst = skipFirst;
  return rule;
}

// The text is matched exactly: with the timeout of 200 it reads "no reply within 200 ms".
std::string noReply() {
  return "no reply within " + std::to_string(kReplyTimeoutMs) + " ms";
}

// The ways of not getting the port, for every action.
std::vector<EndCase> portUnavailable(ActionKind kind, const std::string& name) {
  std::vector<EndCase> cases;
  for (const auto& [port, way] :
       {std::pair{Port::Off, "port Off"}, std::pair{Port::NoSuchPath, "no such path"},
        std::pair{Port::Held, "line held"}}) {
    // Only legend, kind and end are given, so faultAddress stays -1 and why stays empty: an action
    // that got no port has no exchange that could fail. For "settings" the first legend is
    // "settings, port Off".
    EndCase c{name + ", " + way, kind, ActionEnd::PortUnavailable};
    c.port = port;
    cases.push_back(c);
  }
  return cases;
}

// The rows hold data only, because they are made outside any fixture, when no device exists yet.
// Expected addresses and texts are therefore written out or computed from constants.
std::vector<EndCase> endCases() {
  using devsim::Fault;
  // Each fault row pairs what is broken with the address the result must name. The two come from
  // the same number, as with 152 in the settings rows, so one must not be changed without the
  // other. Where every reply to a command is replaced instead, the expected address is that of the
  // first such request.
  std::vector<EndCase> cases = {
      // General settings.
      {.legend = "settings, done", .kind = ActionKind::GeneralSettings, .end = ActionEnd::Done},
      {.legend = "settings, cancelled",
       .kind = ActionKind::GeneralSettings,
       .end = ActionEnd::Cancelled,
       .confirm = false},
      {.legend = "settings, read fault: wrong checksum",
       .kind = ActionKind::GeneralSettings,
       .end = ActionEnd::ReadFault,
       .fault = faultAt("RLE", Fault::WrongChecksum, 152),
       .faultAddress = 152,
       .why = "checksum wrong"},
      {.legend = "settings, write fault: no reply",
       .kind = ActionKind::GeneralSettings,
       .end = ActionEnd::WriteFault,
       .fault = faultAt("REE", Fault::NoReply, 152),
       .faultAddress = 152,
       .why = noReply()},
      // The command table.
      {.legend = "command table, done", .kind = ActionKind::CommandTable, .end = ActionEnd::Done},
      {.legend = "command table, cancelled",
       .kind = ActionKind::CommandTable,
       .end = ActionEnd::Cancelled,
       .confirm = false},
      {.legend = "command table, read fault: no reply",
       .kind = ActionKind::CommandTable,
       .end = ActionEnd::ReadFault,
       .fault = faultAt("RLE", Fault::NoReply, 0x02),
       .faultAddress = 0x02,
       .why = noReply()},
      {.legend = "command table, write fault: error sentence",
       .kind = ActionKind::CommandTable,
       .end = ActionEnd::WriteFault,
       .replaced = "REE",
       .replyBytes = framed("ERR") + "\r\n",
       .faultAddress = 0x00,
       .why = "the write was not acknowledged"},
      // The event table.
      {.legend = "event table, done", .kind = ActionKind::EventTable, .end = ActionEnd::Done},
      {.legend = "event table, cancelled",
       .kind = ActionKind::EventTable,
       .end = ActionEnd::Cancelled,
       .confirm = false},
      {.legend = "event table, read fault: hang-up",
       .kind = ActionKind::EventTable,
       .end = ActionEnd::ReadFault,
       .fault = faultAt("RLE", Fault::HangUp, 0x23),
       .faultAddress = 0x23,
       .why = "the line was closed"},
      {.legend = "event table, write fault: hang-up",
       .kind = ActionKind::EventTable,
       .end = ActionEnd::WriteFault,
       .fault = faultAt("REE", Fault::HangUp, 0x25),
       .faultAddress = 0x25,
       .why = "the line was closed"},
      // The records.
      {.legend = "records, done", .kind = ActionKind::Records, .end = ActionEnd::Done},
      {.legend = "records, cancelled",
       .kind = ActionKind::Records,
       .end = ActionEnd::Cancelled,
       .confirm = false},
      {.legend = "records, read fault: error sentence",
       .kind = ActionKind::Records,
       .end = ActionEnd::ReadFault,
       .replaced = "RLE",
       .replyBytes = framed("ERR") + "\r\n",
       .faultAddress = kRecordCountAddress,
       .why = "the reply holds no value"},
      {.legend = "records, write fault: no reply",
       .kind = ActionKind::Records,
       .end = ActionEnd::WriteFault,
       .fault = faultAt("REE", Fault::NoReply, recordAddress(0) + kMessageOffset),
       .faultAddress = recordAddress(0) + kMessageOffset,
       .why = noReply()},
      // The log download.
      {.legend = "log download, done", .kind = ActionKind::LogDownload, .end = ActionEnd::Done},
      {.legend = "log download, read fault: the device stays silent",
       .kind = ActionKind::LogDownload,
       .end = ActionEnd::ReadFault,
       .fault = faultAt("RDM", Fault::NoReply),
       .why = "no reply to $RDM,1*46 within " + std::to_string(kReplyTimeoutMs) + " ms"},
      {.legend = "log download, write fault: the erase answered by an error sentence",
       .kind = ActionKind::LogDownload,
       .end = ActionEnd::WriteFault,
       .replaced = "RNM",
       .replyBytes = framed("ERR") + "\r\n",
       .why = "the device did not confirm the erase"},
      {.legend = "log download, file error: no such folder",
       .kind = ActionKind::LogDownload,
       .end = ActionEnd::FileError,
       .logFile = "no-such-folder/log.txt"},
      {.legend = "log download, stopped before it began",
       .kind = ActionKind::LogDownload,
       .end = ActionEnd::Stopped,
       .stopFirst = true},
      {.legend = "log download, stopped by a hang-up",
       .kind = ActionKind::LogDownload,
       .end = ActionEnd::Stopped,
       .fault = faultAt("RGO", Fault::HangUp, -1, 1),
       .why = "the line was closed"},
      // The terminal.
      {.legend = "terminal, done", .kind = ActionKind::Terminal, .end = ActionEnd::Done},
      {.legend = "terminal, stopped by a hang-up",
       .kind = ActionKind::Terminal,
       .end = ActionEnd::Stopped,
       .hangUp = true,
       .why = "the line was closed"},
  };
  // Adds three rows for each of the six kinds, 18 beside the 24 above. The names must keep the
  // legends distinct, since the legends become test names and GoogleTest rejects duplicates.
  for (const auto& [kind, name] :
       {std::pair{ActionKind::GeneralSettings, "settings"},
        std::pair{ActionKind::CommandTable, "command table"},
        std::pair{ActionKind::EventTable, "event table"}, std::pair{ActionKind::Records, "records"},
        std::pair{ActionKind::LogDownload, "log download"},
        std::pair{ActionKind::Terminal, "terminal"}})
    for (const EndCase& c : portUnavailable(kind, name)) cases.push_back(c);
  return cases;
}

class ActionEnds : public ActionDeviceTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // The base comes first because it provides the device, the folder and the context used here. The
  // snapshot comes last, so that it holds the demo data and is the state from which the action
  // starts.
  void SetUp() override {
    ActionDeviceTest::SetUp();
    device->loadDemo();
    dir->write("Vyxstr.ini", captions("Commands", 35) + captions("Events", 25));
    // Three records, the number that the log checks expect as found, fetched and put in the file.
    device->setLog({"first", "second", "third"});
    context.replyTimeoutMs = kReplyTimeoutMs;
    before = device->memorySnapshot();
  }
  // Gives back a line still held when an assertion left the test early, while the base's objects
  // still exist. It also runs for rows that never took a lease, and after the test body has
  // already ended it.
  void TearDown() override {
    holder.end();
    ActionDeviceTest::TearDown();
  }

  // Builds one section of the captions file with CRLF line ends: captions("Events", 25) gives
  // [Events] and then L1=row 1 up to L25=row 25.
  static std::string captions(const char* section, int count) {
    std::string text = std::string("[") + section + "]\r\n";
    for (int i = 1; i <= count; ++i)
      text += "L" + std::to_string(i) + "=row " + std::to_string(i) + "\r\n";
    return text;
  }

  // Runs the action to its end with a scripted editor or report in the user's place. Each editor
  // makes one edit, and that edit must differ from the demo's value, because a result that ends as
  // Done is expected to list a change.
  ActionResult run(const EndCase& c) {
    switch (c.kind) {
      case ActionKind::GeneralSettings: {
        ScriptedSettingsEditor editor(c.confirm ? ScriptedSettingsEditor::Answer::Confirm
                                                : ScriptedSettingsEditor::Answer::Cancel,
                                      [](GeneralSettingsForm& form) { form.text("e_TT") = "77"; });
        return runGeneralSettings(context, editor);
      }
      case ActionKind::CommandTable:
      case ActionKind::EventTable: {
        // Both tables go through the same flow; this flag picks the cell to toggle and the mode to
        // pass.
        const bool commands = c.kind == ActionKind::CommandTable;
        // The command table's Reply, the event table's U1 of the first row.
        ScriptedTableEditor editor(
            c.confirm, [commands](TableRows& rows) { toggleCell(rows, commands ? 1 : 4, 1); });
        return runTableConfig(context, editor, commands ? kCommandMode : kEventMode);
      }
      case ActionKind::Records: {
        // The edit is to record 0 because the write fault row breaks the write at recordAddress(0)
        // + kMessageOffset. Editing another record's message would leave that fault unmet.
        ScriptedRecordEditor editor(c.confirm,
                                    [](RecordLists& r) { r.setMessage(0, "Changed here"); });
        return runRecordEditor(context, editor);
      }
      case ActionKind::LogDownload:
        return runLogDownload(c);
      case ActionKind::Terminal:
        return runTerminal(c);
    }
    // Not reached for any ActionKind listed above; it gives the function a return value after a
    // switch without a default.
    return {};
  }

  // The steps are begin, run, end and only then result. When begin fails there is nothing to run,
  // and the result already tells of the refused port.
  ActionResult runLogDownload(const EndCase& c) {
    LogDownloadAction action(context, dir->file(c.logFile), 1);
    if (!action.begin()) return action.result();
    Event stop(Event::Reset::Manual);
    // Set before run, so the action finds the stop waiting instead of racing with it.
    if (c.stopFirst) stop.set();
    // One answer, for the erase question. The rows that fail or stop earlier leave it unused.
    logReport.answers = {c.confirm};
    action.run(stop, logReport, 2);
    action.end();
    return action.result();
  }

  // The session runs on its own thread while this one plays both the device and the user. Each
  // step waits for the effect of the one before, so that the counts checked later, one command and
  // five bytes, do not depend on timing.
  ActionResult runTerminal(const EndCase& c) {
    TermAction action(context);
    if (!action.begin()) return action.result();
    Event stop(Event::Reset::Manual);
    TermSession session(action.port(), stop);
    session.setReopenWindow(0);
    RecordingTermReport report;
    // The thread uses session and report by reference, so it must be joined before either goes
    // away. The checks that follow are EXPECT and not ASSERT for that reason too: leaving the
    // function with the thread still joinable would terminate the program.
    std::thread worker([&] { session.run(report); });
    device->sendRaw("hello");
    EXPECT_TRUE(report.waitForReceived([](const std::string& r) { return r == "hello"; }));
    // No line end: the device answers whole lines, and its answer would be
    // one more thing received.
    session.sendCommand("AT");
    // Without this wait the stop could overtake the command, and the device's transcript might not
    // yet hold "AT" when it is checked.
    EXPECT_TRUE(device->waitForReceived([](const std::string& r) { return r == "AT"; }, kSafetyMs));
    if (c.hangUp) {
      device->hangUp();
      // The hang-up has to be reported before the stop is set. Otherwise the session might end
      // through the stop, which is how the row that expects Done ends.
      EXPECT_TRUE(report.waitForLines(1));
    }
    stop.set();
    // Joined before end() is handed the session, so that the worker no longer changes what end()
    // reads.
    worker.join();
    action.end(&session);
    return action.result();
  }

  // The device's memory before the action, against which the default branch of the test checks
  // what the result says was read and written.
  std::vector<std::uint8_t> before;
  RecordingLogReport logReport;
  // The other user's lease in the Held rows; it stays empty in the rest.
  LineLease holder;
};

// Arranges the row's port, faults and answers, runs the action, then checks in three stages: what
// holds for every end, what holds when the port was not available, and what the device saw for
// this kind of action. Everything must be arranged beforehand because run() comes back only when
// the action is over.
TEST_P(ActionEnds, TheResultTellsHowAndWhatTheDeviceSaw) {
  const EndCase& c = GetParam();
  switch (c.port) {
    case Port::Device:
      break;
    case Port::Off:
      writeSettings(0);
      break;
    case Port::NoSuchPath:
      context.port.choice.path = kNoSuchPort;
      break;
    case Port::Held:
      // The line is the terminal's, or the log download's when the terminal asks.
      holder = takeLine(c.kind == ActionKind::Terminal ? LineUse::LogDownload : LineUse::Terminal);
      // If the line were not held, the action would get the port and the row would test something
      // else.
      ASSERT_TRUE(holder.held());
      break;
  }
  if (c.fault) device->addFault(*c.fault);
  // Every reply is replaced, not just the next, so a repeated request would meet the same answer.
  if (c.replaced) replaceEveryReply(*device, c.replaced, c.replyBytes);
  // Asked after a failed read; going on would make it no read fault.
  if (c.end == ActionEnd::ReadFault && c.kind != ActionKind::LogDownload)
    prompts.answerMessage(PromptButton::Cancel);
  if (c.kind == ActionKind::Records && c.end == ActionEnd::WriteFault)
    prompts.answerMessage(PromptButton::Ok);  // the box that tells of it
  if (c.port == Port::NoSuchPath || c.port == Port::Held)
    prompts.answerMessage(PromptButton::Cancel);  // the port warning

  const ActionResult result = run(c);

  EXPECT_EQ(result.kind, c.kind);
  EXPECT_EQ(result.end, c.end) << actionEndName(result.end);
  EXPECT_EQ(result.done(), c.end == ActionEnd::Done);
  EXPECT_EQ(result.fault.address, c.faultAddress);
  EXPECT_EQ(result.fault.why, c.why);
  // The terminal has no exchanges to list.
  if (!c.why.empty() && c.kind != ActionKind::Terminal) {
    // Stops the test here if the list is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(result.faults.empty());
    EXPECT_EQ(result.faults.back().why, c.why) << "the fault named is the last one";
  }
  // Together with the next check this fixes the number of boxes: an answer queued for a box that
  // did not come fails here, and a box without a queued answer fails there. A new prompt in an
  // action therefore needs its answer queued above.
  EXPECT_TRUE(prompts.allAnswersUsed());
  EXPECT_TRUE(prompts.unexpected().empty());

  if (c.port != Port::Device) {
    // Nothing reached the device; the warning said why, except for Off.
    EXPECT_EQ(result.exchanges, 0);
    EXPECT_TRUE(result.faults.empty());
    EXPECT_TRUE(device->received().empty());
    EXPECT_FALSE(result.advice.empty());
    const auto shown = prompts.messages();
    if (c.port == Port::Off) {
      EXPECT_EQ(result.port, "");
      EXPECT_THAT(result.advice, HasSubstr("Off"));
      EXPECT_TRUE(shown.empty());
    } else {
      // The box repeats the result: its detail is the advice, and its text is built from the
      // port's name, for example "Com1 can not be open!".
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].request.detail, result.advice);
      EXPECT_EQ(shown[0].request.text, result.port + " can not be open!");
    }
    if (c.port == Port::NoSuchPath) {
      EXPECT_EQ(result.port, kNoSuchPort);
      EXPECT_THAT(result.advice, HasSubstr(kNoSuchPort));
    }
    if (c.port == Port::Held) {
      EXPECT_EQ(result.port, "Com1");
      EXPECT_THAT(result.advice, HasSubstr("The port is held by"));
      EXPECT_FALSE(line.isFree()) << "the holder keeps the line";
      holder.end();
    }
    // With no exchange made, none of the checks against the transcript below apply.
    return;
  }
  EXPECT_EQ(result.port, "Com1");
  EXPECT_TRUE(result.advice.empty());

  // Every sentence the action sent reached the device (those cut off by a
  // hang-up too), and every one of them counts as an exchange.
  device->waitForReceived(
      [&](const std::string& all) {
        // A sentence ends in one line feed, so counting them counts the sentences that arrived.
        // The action can be over before the device has taken in its last one, above all after a
        // hang-up. The wait's own outcome is not checked: if sentences are missing, the
        // comparisons below fail. The terminal, with 0 exchanges, passes at once.
        return static_cast<int>(std::count(all.begin(), all.end(), '\n')) >= result.exchanges;
      },
      kSafetyMs);
  switch (c.kind) {
    case ActionKind::Terminal:
      EXPECT_EQ(result.exchanges, 0);
      EXPECT_EQ(device->received(), "AT");
      EXPECT_EQ(result.terminal.commandsSent, 1);
      // The five bytes of "hello", the only thing the device sends in these rows.
      EXPECT_EQ(result.terminal.bytesReceived, 5u);
      break;
    case ActionKind::LogDownload: {
      EXPECT_EQ(result.exchanges, static_cast<int>(requestsReceived(*device).size()));
      const ActionResult::Log& log = result.log;
      EXPECT_TRUE(result.read.empty());
      EXPECT_TRUE(result.written.empty());
      if (c.end == ActionEnd::FileError) {
        EXPECT_EQ(result.file, dir->file(c.logFile));
        // Asked of the C library and not spelled out, because the wording depends on the platform.
        EXPECT_EQ(result.fileReason, std::strerror(ENOENT));
      } else {
        EXPECT_TRUE(result.file.empty());
      }
      // The download's only write is the erase, which comes after the records are in the file. A
      // write fault therefore shows the same full counts as Done and differs only in log.erased.
      if (c.end == ActionEnd::Done || c.end == ActionEnd::WriteFault) {
        EXPECT_EQ(log.recordCount, 3);
        EXPECT_EQ(log.fetched, 3);
        EXPECT_EQ(log.inFile, 3);
        EXPECT_EQ(log.missing, 0);
        EXPECT_TRUE(log.eraseAsked);
        EXPECT_TRUE(log.eraseSent);
      }
      EXPECT_EQ(log.erased, c.end == ActionEnd::Done);
      // In the write fault row the reply is the test's own and the device erased nothing, so its
      // log is still there. The same goes for the rows that end before the erase.
      EXPECT_EQ(device->log().empty(), c.end == ActionEnd::Done);
      // What the file holds is what the result says went into it.
      if (log.inFile > 0) {
        const std::string file = dir->read(c.logFile);
        // Each record is one line in the file, so three records mean three line feeds.
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), log.inFile);
      } else {
        EXPECT_FALSE(dir->exists(c.logFile)) << "an empty log file is not kept";
      }
      break;
    }
    default:
      expectResultMatchesDevice(result, *device, before);
      // Cancelling and write faults come after a complete read, so a read fault is the only end
      // here that leaves it incomplete.
      EXPECT_EQ(result.readComplete, c.end != ActionEnd::ReadFault);
      if (c.end == ActionEnd::Done) {
        EXPECT_FALSE(result.written.empty());
        EXPECT_FALSE(result.changed.empty()) << "the editor changed something";
      }
      // Neither end may have touched the device: nothing is confirmed, and no REE sentence is in
      // the transcript.
      if (c.end == ActionEnd::Cancelled || c.end == ActionEnd::ReadFault) {
        EXPECT_TRUE(result.confirmed.empty());
        EXPECT_TRUE(addressesSent(*device, "REE").empty());
      }
      break;
  }
}

// Turns a legend into a test name, for which GoogleTest allows only letters, digits and
// underscores. Other characters are dropped and the next letter is raised: "settings, read fault:
// wrong checksum" becomes SettingsReadFaultWrongChecksum. Two legends that differ only in
// punctuation, spacing or the case of a word's first letter would collide.
std::string caseName(const ::testing::TestParamInfo<EndCase>& info) {
  std::string name;
  bool upper = true;
  for (const char c : info.param.legend) {
    // The cast is needed because isalnum and toupper are undefined for negative values, which a
    // plain char can hold.
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryAction, ActionEnds, ::testing::ValuesIn(endCases()), caseName);

// The erase is the one step of the download that cannot be taken back: it
// counts as done only when the device confirmed it with a sentence whose
// checksum holds and that says OK.
struct EraseCase {
  // Used as the test name without conversion, so it may hold only letters, digits and underscores.
  const char* legend;
  std::optional<std::string> reply;  // in place of the device's own answer
  bool erased;
};

std::ostream& operator<<(std::ostream& out, const EraseCase& c) {
  return out << c.legend;
}

class EraseConfirmation : public ActionDeviceTest,
                          public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseConfirmation, DecidesWhetherTheLogCountsAsErased) {
  const EraseCase& c = GetParam();
  device->setLog({"first", "second"});
  // Without a reply in the row the simulated device answers for itself and really clears its log.
  if (c.reply) replaceNextReply(*device, "RNM", *c.reply);
  RecordingLogReport report;
  report.answers = {true};
  Event stop(Event::Reset::Manual);
  LogDownloadAction action(context, dir->file("log.txt"), 1);
  ASSERT_TRUE(action.begin());
  action.run(stop, report);
  action.end();
  // Refers to the result inside action, which lives until the end of the test.
  const ActionResult& result = action.result();

  // The erase is sent in every row, so the rows differ only in how the answer to it is judged.
  EXPECT_TRUE(result.log.eraseSent);
  EXPECT_EQ(result.log.erased, c.erased);
  EXPECT_EQ(result.log.inFile, 2) << "the records are in the file either way";
  EXPECT_EQ(requestsReceived(*device).back(), framed("RNM,1"));
  if (c.erased) {
    EXPECT_EQ(result.end, ActionEnd::Done);
    EXPECT_EQ(verdictLine(report.memo, result), "Ok");
    // A reply of the test's own stands in for the device, which erased nothing.
    if (!c.reply) {
      EXPECT_TRUE(device->log().empty());
    }
  } else {
    EXPECT_EQ(result.end, ActionEnd::WriteFault);
    EXPECT_EQ(result.fault.why, "the device did not confirm the erase");
    EXPECT_EQ(verdictLine(report.memo, result), kEraseNotConfirmed);
    EXPECT_THAT(report.memo, ::testing::Not(::testing::Contains("Ok")));
  }
}

// The checksum is the XOR of the characters between $ and *, as in $RDM,1*46. For RNM,OK it is 79
// in hexadecimal, so *00 cannot hold. Each refused reply lacks something: ERR and RNM,NO have a
// good checksum but no OK, *00 has the OK but a bad checksum, and the garbage contains the letters
// OK outside any sentence.
INSTANTIATE_TEST_SUITE_P(
    Replies, EraseConfirmation,
    ::testing::Values(EraseCase{"TheDevicesOwnOk", std::nullopt, true},
                      EraseCase{"OkWithItsChecksum", framed("RNM,OK") + "\r\n", true},
                      EraseCase{"ErrorSentenceWhoseChecksumHolds", framed("ERR") + "\r\n", false},
                      EraseCase{"OkWithAWrongChecksum", "$RNM,OK*00\r\n", false},
                      EraseCase{"ChecksumHoldsButNoOk", framed("RNM,NO") + "\r\n", false},
                      EraseCase{"OkInGarbage", "garbage OK garbage\r\n", false}),
    [](const auto& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace tovral::test
