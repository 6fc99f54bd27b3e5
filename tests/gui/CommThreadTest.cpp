// The log download's start and worker thread against the simulated device:
// what the main window is told and when, the port it holds and gives back,
// Stop, and closing the window while the download runs or asks its question.
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "gui/CommThread.h"
#include "support/DeviceFixture.h"
#include "support/LogDeviceTest.h"
#include "support/MemoEnd.h"
#include "support/ScriptedPrompts.h"

namespace tovral {
namespace {

using test::framed;
using test::IsSummaryOf;
using test::LinesThenSummary;
using test::LogDeviceTest;
using test::ScriptedPrompts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The main window as the download sees it: every call, in order, as text.
class RecordingHost : public ActionHost {
 public:
  // The tests compare these texts word for word, and memo() cuts off the first five characters of
  // "memo ", so a changed prefix here must be changed in the expectations too.
  void addMemoLine(const std::string& bytes) override { add("memo " + bytes); }
  void setGaugeMaximum(int maximum) override { add("gauge max " + std::to_string(maximum)); }
  void setGaugePosition(int position) override { add("gauge at " + std::to_string(position)); }
  void clearMemo() override { add("clear memo"); }
  void setStatusText(const std::string& text) override { add("status " + text); }
  void SetActionsEnabled(bool enabled) override { add(enabled ? "actions on" : "actions off"); }
  void setTerminalButtonEnabled(bool enabled) override {
    add(enabled ? "terminal on" : "terminal off");
  }
  void pause(int milliseconds) override { add("pause " + std::to_string(milliseconds)); }

  // Grows over the whole test, across several downloads. A test that runs more than one and looks
  // at the end or the whole of the list clears it between them.
  std::vector<std::string> calls;
  // Empty unless a test sets it. It runs inside the recorded call, so whatever it does directly
  // happens before the download's call to the window has returned.
  std::function<void(const std::string&)> onCall;

 private:
  // The text is stored before the hook runs, so a hook that reads calls finds the current call as
  // the last entry.
  void add(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
  }
};

// Scripted answers, with a hook that runs while a message box is open.
class HookedPrompts : public ScriptedPrompts {
 public:
  // The hook comes first and the scripted answer after it. A test can therefore change the state
  // beneath an open question, such as closing the window, and still have a Yes come back
  // afterwards.
  PromptButton message(const MessageRequest& request) override {
    if (whileOpen) whileOpen(request);
    return ScriptedPrompts::message(request);
  }
  std::function<void(const MessageRequest&)> whileOpen;
};

// A test sets the device's records and faults, scripts the answers, calls start() and then serves
// events with awaitEnd() or awaitLines(). The thread's calls reach host only while events are
// served, so the stretch between start() and the first wait is a window that is busy.
class CommThreadTest : public LogDeviceTest {
 protected:
  void TearDown() override {
    // Ends a download that a failed test left running. It must come before the rest, because the
    // download calls into host and prompts, which go with the fixture, and because the line and
    // port checks below need it over.
    finishLogDownload();
    // Objects handed to deleteLater() are deleted here, since sending this event type explicitly
    // does not need a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(line.isFree()) << "the download gives the line back";
    // A line the device hung up cannot be opened again to look.
    if (!device->hungUp()) {
      EXPECT_TRUE(portClosed()) << "the download closes the port";
    }
    // Last, because the checks above still ask the device and the port.
    LogDeviceTest::TearDown();
  }

  // Starts the download as the menu item does, and keeps an eye on the thread.
  void start(const std::string& name = "log.txt") {
    // The answer must be in place before the start, because startLogDownload() asks for the file
    // before it returns.
    prompts.answerFile(dir->file(name));
    startLogDownload(actionContext(host, &prompts), 1);
    // CommThread goes back to null at the end of a download, so the test keeps its own pointer to
    // tell "no longer current" from "deleted".
    thread = CommThread;
  }
  // Serves the thread's calls until it has ended and is gone.
  void awaitEnd() {
    // Both conditions are needed: CommThread can be null while the thread object still waits for
    // its deletion. qWaitFor() processes events between its checks, which is what lets the
    // thread's queued calls through. A failed ASSERT leaves this helper but not the test that
    // called it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CommThread == nullptr && thread.isNull(); }, 30000))
        << "the download did not end";
  }
  // Serves the thread's calls until the device has received n lines.
  void awaitLines(std::size_t n) {
    // Lines the device was told not to answer count too, so this can wait for the moment at which
    // a reply is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->receivedLines().size() >= n; }, 10000))
        << "the device received only " << device->receivedLines().size() << " lines";
  }
  // The memo lines alone, without their prefix: "memo Ok" gives "Ok". The match is tied to
  // position 0, so "clear memo" is not taken for a line.
  std::vector<std::string> memo() const {
    std::vector<std::string> lines;
    for (const auto& call : host.calls)
      if (call.rfind("memo ", 0) == 0) lines.push_back(call.substr(5));
    return lines;
  }

  HookedPrompts prompts;
  RecordingHost host;
  // A QPointer turns null by itself when the thread object is deleted, and awaitEnd() relies on
  // that.
  QPointer<TCommThread> thread;
};

TEST_F(CommThreadTest, DownloadTellsTheWindowEachStepAndGivesEverythingBack) {
  setRecords(2);
  prompts.answerMessage(PromptButton::Yes);
  // What the window shows while the erase question is open.
  std::vector<std::string> shownAtQuestion;
  // Copies the list at the moment the box opens; by the end of the test host.calls has grown well
  // past that point.
  prompts.whileOpen = [&](const MessageRequest&) { shownAtQuestion = host.calls; };
  start();

  // No events have been served since start(), so host.calls can hold only what startLogDownload()
  // did itself, however far the worker has come. These checks must stay ahead of awaitEnd().
  ASSERT_NE(CommThread, nullptr);
  EXPECT_EQ(thread->logSelector(), 1);
  EXPECT_EQ(thread->outputFileName(), dir->file("log.txt"));
  EXPECT_TRUE(line.holds(LineUse::LogDownload));
  EXPECT_FALSE(portClosed()) << "the download holds the device's line";
  // The last action's status text goes as the download takes the line.
  EXPECT_THAT(host.calls, ElementsAre("status ", "clear memo", "actions off", "terminal off"));

  awaitEnd();
  // The two digits after the star are the XOR of the characters between $ and *, in lower-case
  // hex. For "RDM,1" that is 52^44^4d^2c^31 = 46. A changed sentence needs a new checksum here.
  const std::string rdm = "$RDM,1*46", rsa = "$RSA,1,0000*71", rgo = "$RGO,1*47", rnm = "$RNM,1*4c";
  // ElementsAre fixes both the order and the number of calls, so one more status text or gauge
  // step fails the test. The gauge starts with maximum 0 because the record count is not known
  // until RDM is answered; the second reading knows it and starts with 2.
  EXPECT_THAT(host.calls,
              ElementsAre("status ", "clear memo", "actions off", "terminal off",  //
                          "gauge max 0", "gauge at 0", "status Record 0 of 0",     //
                          "memo ==> " + rdm, "memo <== " + framed("RDM,2"), "memo RecordCount=2",
                          "memo ==> " + rsa, "memo <== " + framed("RSA,OK"), "memo Set Record 0",
                          "memo ==> " + rgo, "memo <== " + framed("LOG,record 0"),  //
                          "gauge max 2", "gauge at 1", "status Record 1 of 2",      //
                          "memo ==> " + rgo, "memo <== " + framed("LOG,record 1"),  //
                          "gauge max 2", "gauge at 2", "status Record 2 of 2",      //
                          "memo 2 records saved in " + dir->file("log.txt") + ".",  //
                          // Yes: the log read again, shown as the first reading was.
                          "memo Reading the log again to check the file...",      //
                          "gauge max 2", "gauge at 0", "status Checking 0 of 2",  //
                          "memo ==> " + rdm, "memo <== " + framed("RDM,2"), "memo RecordCount=2",
                          "memo ==> " + rsa, "memo <== " + framed("RSA,OK"), "memo Set Record 0",
                          "memo ==> " + rgo, "memo <== " + framed("LOG,record 0"),  //
                          "gauge max 2", "gauge at 1", "status Checking 1 of 2",    //
                          "memo ==> " + rgo, "memo <== " + framed("LOG,record 1"),  //
                          "gauge max 2", "gauge at 2", "status Checking 2 of 2",    //
                          "memo The second reading agrees with the file.",          //
                          "memo Erase...", "memo ==> " + rnm, "memo <== " + framed("RNM,OK"),
                          "memo Ok", IsSummaryOf(ActionKind::LogDownload, "memo "),  //
                          "actions on", "terminal on"));

  const auto files = prompts.files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].save);
  EXPECT_EQ(files[0].filter, "Text files|*.txt");
  EXPECT_EQ(files[0].defaultSuffix, "txt");
  EXPECT_EQ(files[0].directory, ".");
  EXPECT_TRUE(files[0].confirmOverwrite);

  const auto asked = prompts.messages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request.text, "Erase messages?");
  EXPECT_EQ(asked[0].request.title, "Question");
  EXPECT_EQ(asked[0].request.icon, PromptIcon::Question);
  EXPECT_EQ(asked[0].request.detail, "");
  EXPECT_EQ(asked[0].request.defaultButton, PromptButton::No) << "Enter must never erase";
  // The memo said what was saved before the question came.
  ASSERT_FALSE(shownAtQuestion.empty());
  EXPECT_EQ(shownAtQuestion.back(), "memo 2 records saved in " + dir->file("log.txt") + ".");

  EXPECT_TRUE(line.isFree());
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  EXPECT_THAT(device->log(), IsEmpty());
  const ActionResult& result = lastLogDownloadResult();
  // The summary is the last memo line, and it must agree with the stored result the checks below
  // read.
  EXPECT_EQ(memo().back(), summaryLine(result));
  EXPECT_EQ(result.kind, ActionKind::LogDownload);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.port, "Com1");
  EXPECT_EQ(result.exchanges, 9);  // RDM, RSA, two RGO, the same again, RNM
  EXPECT_TRUE(result.log.checkAgreed);
  EXPECT_THAT(result.faults, IsEmpty());
  // The counts describe the first reading. RGO went out four times, yet fetched and inFile stay at
  // 2, because the check adds nothing to them.
  EXPECT_EQ(result.log.recordCount, 2);
  EXPECT_EQ(result.log.fetched, 2);
  EXPECT_EQ(result.log.inFile, 2);
  EXPECT_EQ(result.log.missing, 0);
  EXPECT_TRUE(result.log.eraseAsked);
  EXPECT_TRUE(result.log.eraseSent);
  EXPECT_TRUE(result.log.erased);

  // Afterwards Stop and closing find nothing to do.
  stopLogDownload();
  finishLogDownload();
  EXPECT_EQ(host.calls.back(), "terminal on");
}

// The window serves no events while the download runs: the worker goes on to
// its question all the same, and every line reaches the memo in order before
// the question and the end.
TEST_F(CommThreadTest, ABusyWindowDoesNotHoldTheDownload) {
  constexpr int kRecords = 50;
  setRecords(kRecords);
  prompts.answerMessage(PromptButton::No);
  start();
  // This wait stands in for the busy window. The next check shows that no queued call was
  // delivered during it, so awaitLines() would not do here: it serves events.
  const bool allFetched = device->waitForReceived(
      [](const std::string& received) {
        // Counts the requests in the raw text; each search resumes one character after the last
        // hit. Fifty hits mean the last request is out, though its reply may still be on the way.
        std::size_t count = 0;
        for (std::size_t at = received.find("$RGO"); at != std::string::npos;
             at = received.find("$RGO", at + 1))
          ++count;
        return count >= kRecords;
      },
      10000);
  ASSERT_TRUE(allFetched) << "the download waited for the window";
  // The last action's status text goes as the download takes the line.
  EXPECT_THAT(host.calls, ElementsAre("status ", "clear memo", "actions off", "terminal off"));

  awaitEnd();
  std::vector<std::string> expected = {"==> $RDM,1*46",           "<== " + framed("RDM,50"),
                                       "RecordCount=50",          "==> $RSA,1,0000*71",
                                       "<== " + framed("RSA,OK"), "Set Record 0"};
  // The device's records count from 0 and the status bar from 1: "record 49" is the one shown as
  // "Record 50 of 50".
  for (int i = 0; i < kRecords; ++i) {
    expected.push_back("==> $RGO,1*47");
    expected.push_back("<== " + framed("LOG,record " + std::to_string(i)));
  }
  expected.push_back("50 records saved in " + dir->file("log.txt") + ".");
  EXPECT_THAT(memo(), LinesThenSummary(expected, ActionKind::LogDownload));
  EXPECT_EQ(memo().back(), summaryLine(lastLogDownloadResult()));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Erase messages?");
  // Keeps the index size() - 5 below from wrapping round on a short list.
  ASSERT_GE(host.calls.size(), 5u);
  // The last five calls are the final status, the saved line, the summary and the two buttons. A
  // No to the question adds no memo line of its own between them.
  EXPECT_EQ(host.calls[host.calls.size() - 5], "status Record 50 of 50");
  EXPECT_EQ(host.calls[host.calls.size() - 4], "memo " + expected.back());
  EXPECT_EQ(host.calls[host.calls.size() - 3], "memo " + memo().back());
  EXPECT_EQ(host.calls[host.calls.size() - 2], "actions on");
  EXPECT_EQ(host.calls.back(), "terminal on");
  std::vector<int> all(kRecords);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(dir->read("log.txt"), fileOf(all));
}

// Stop and close while lines wait for a busy window: none of them is lost,
// and the end call comes after the last.
TEST_F(CommThreadTest, StopAndCloseWithLinesQueuedKeepEveryLine) {
  // The lambdas capture nothing, so they convert to the plain function pointer.
  struct Case {
    const char* legend;
    void (*finish)();
  };
  const Case cases[] = {{"stop", [] { stopLogDownload(); }},
                        {"close", [] { finishLogDownload(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The second pass must not see the first. The old transcript already holds two RGO sentences,
    // which would satisfy the wait below at once, and the memo is compared as a whole.
    host.calls.clear();
    device->clearTranscript();
    device->clearFaults();
    setRecords(3);
    // skipFirst lets one RGO through: record 0 arrives, and the request for record 1 stays
    // unanswered until the download is ended.
    device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1});
    // The wait after this compares the first and the last "$RGO" in the text. They differ once
    // there are two; with none, both searches give npos and with one the same place, so it goes on
    // waiting.
    start();
    // No events are served until the second RGO is out and unanswered.
    ASSERT_TRUE(device->waitForReceived(
        [](const std::string& received) { return received.rfind("$RGO") != received.find("$RGO"); },
        10000));
    // Nothing has been delivered to the window yet, so the memo lines of the first record are
    // still waiting when the download is told to end.
    c.finish();
    awaitEnd();
    // The unanswered request is shown as well, with no reply line after it, and then comes the
    // summary.
    EXPECT_THAT(memo(), ElementsAre("==> $RDM,1*46", "<== " + framed("RDM,3"), "RecordCount=3",
                                    "==> $RSA,1,0000*71", "<== " + framed("RSA,OK"), "Set Record 0",
                                    "==> $RGO,1*47", "<== " + framed("LOG,record 0"),
                                    "==> $RGO,1*47", IsSummaryOf(ActionKind::LogDownload)));
    EXPECT_EQ(memo().back(), summaryLine(lastLogDownloadResult()));
    ASSERT_GE(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[host.calls.size() - 3], "memo " + memo().back());
    EXPECT_EQ(host.calls[host.calls.size() - 2], "actions on");
    EXPECT_EQ(host.calls.back(), "terminal on");
    EXPECT_TRUE(line.isFree());
    EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
    EXPECT_EQ(lastLogDownloadResult().end, ActionEnd::Stopped);
    EXPECT_EQ(lastLogDownloadResult().log.inFile, 1);
    EXPECT_FALSE(lastLogDownloadResult().log.eraseAsked);
  }
  // Holds for both passes: a download that is ended early does not go on to the erase question,
  // even with a record in the file.
  EXPECT_THAT(prompts.messages(), IsEmpty());
}

TEST_F(CommThreadTest, QuestionTellsOfRecordsLeftOut) {
  setRecords(3);
  // Only the second RGO gets the bad checksum. Records 0 and 2 arrive intact and record 1 is left
  // out, hence "2 of 3 records in the file" and fileOf({0, 2}).
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::WrongChecksum, .skipFirst = 1, .times = 1});
  prompts.answerMessage(PromptButton::No);
  start();
  awaitEnd();

  const auto asked = prompts.messages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request.text, "Erase messages?");
  EXPECT_EQ(asked[0].request.detail,
            "The download was not clean (1 checksum failure; 2 of 3 records in the file). Erasing "
            "loses what is not in the file.");
  EXPECT_EQ(asked[0].request.defaultButton, PromptButton::No) << "Enter must never erase";
  EXPECT_FALSE(lastLogDownloadResult().log.clean);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 2}));
  EXPECT_EQ(device->log(), records);
  const ActionResult& result = lastLogDownloadResult();
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.log.inFile, 2);
  // inFile and missing add up to the record count, 2 + 1 = 3.
  EXPECT_EQ(result.log.missing, 1);
  EXPECT_TRUE(result.log.eraseAsked);
  EXPECT_FALSE(result.log.eraseSent);
  EXPECT_FALSE(result.log.erased);
}

// Yes after an error sentence took a record's place: the second reading,
// shown in the memo and the status bar, finds the true record and the log
// stays on the device.
TEST_F(CommThreadTest, YesAfterAnErrorSentenceChecksAndKeepsTheLog) {
  setRecords(3);
  // The fault is used up by the first reading (times = 1), so the second reading gets the true
  // record at the same place and the two differ.
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::ErrorSentence, .skipFirst = 1, .times = 1});
  prompts.answerMessage(PromptButton::Yes);
  start();
  awaitEnd();

  const auto asked = prompts.messages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request.detail,
            "The download was not clean (1 error sentence in place of a record). Erasing loses "
            "what is not in the file.");
  EXPECT_THAT(memo(), Contains("Reading the log again to check the file..."));
  EXPECT_THAT(host.calls, Contains("status Checking 2 of 3"));
  const ActionResult& result = lastLogDownloadResult();
  // The verdict counts from 1: the record with index 1, whose place the error sentence took, is
  // "record 2 of 3". checkDifferentAt below counts the same way.
  EXPECT_EQ(test::verdictLine(memo(), result),
            "The second reading differs at record 2 of 3; the device log was kept.");
  EXPECT_EQ(device->log(), records);
  // RNM is the sentence that erases the log, as the first test shows, so it must not have been
  // sent at all.
  for (const auto& sent : device->receivedLines()) EXPECT_NE(sent, "$RNM,1*4c");
  EXPECT_EQ(result.log.checkDifferentAt, 2);
  EXPECT_FALSE(result.log.eraseSent);
  EXPECT_EQ(host.calls.back(), "terminal on");
}

TEST_F(CommThreadTest, NothingStartsWithoutAFileOrAPort) {
  struct Case {
    const char* legend;
    bool fileChosen;
    int com;
  };
  // The order matters: the checks after the loop read the last result, which has to be the one
  // from the port that is off.
  const Case cases[] = {{"file dialog cancelled", false, 1}, {"port off", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    writeSettings(c.com);
    // An empty optional is a cancelled file dialog.
    prompts.answerFile(c.fileChosen ? std::optional(dir->file("log.txt")) : std::nullopt);
    startLogDownload(actionContext(host, &prompts), 1);
    EXPECT_EQ(CommThread, nullptr);
    EXPECT_TRUE(line.isFree());
    // The list is not cleared between the passes, so neither of them may have touched the window,
    // not even to disable the actions.
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_FALSE(dir->exists("log.txt"));
  }
  EXPECT_EQ(lastLogDownloadResult().end, ActionEnd::PortUnavailable) << "the port is Off";
  EXPECT_EQ(lastLogDownloadResult().port, "");
  EXPECT_THAT(lastLogDownloadResult().advice, HasSubstr("Off"));
  EXPECT_THAT(prompts.messages(), IsEmpty());
  EXPECT_EQ(device->received(), "");
}

TEST_F(CommThreadTest, PortThatCannotBeOpenedStartsNothing) {
  // Com2 is mapped to a path in the test's own directory where nothing exists, so opening it
  // fails.
  dir->write("Tovral.ini",
             "[Port]\r\nCom=2\r\n[Devices]\r\nCom2=" + dir->file("no-such-tty") + "\r\n");
  prompts.answerFile(dir->file("log.txt"));
  startLogDownload(actionContext(host, &prompts), 1);
  EXPECT_EQ(CommThread, nullptr);
  EXPECT_THAT(host.calls, IsEmpty());
  const auto asked = prompts.messages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request.text, "Com2 can not be open!");
  const ActionResult& result = lastLogDownloadResult();
  EXPECT_EQ(result.end, ActionEnd::PortUnavailable);
  EXPECT_EQ(result.port, "Com2");
  // The user and the stored result get the same explanation, and it names the device path that
  // failed.
  EXPECT_EQ(result.advice, asked[0].request.detail);
  EXPECT_THAT(result.advice, HasSubstr(dir->file("no-such-tty")));
  EXPECT_EQ(result.exchanges, 0);
  // The file had been chosen, but a port that does not open must leave no empty file behind.
  EXPECT_FALSE(dir->exists("log.txt"));
}

TEST_F(CommThreadTest, SecondTakeIsRefusedAndLeavesTheDownloadsLineAlone) {
  setRecords(3);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1});
  start();
  awaitLines(4);  // RDM, RSA, RGO, and the unanswered RGO

  LineLease terminal = line.acquire(LineUse::Terminal, portSource(), true);
  // A refused lease holds nothing, so it can live to the end of the test without keeping the line
  // from becoming free.
  EXPECT_FALSE(terminal.held());
  EXPECT_EQ(terminal.refusal().portName, "Com1");
  EXPECT_EQ(terminal.refusal().detail,
            "The port is held by " + lineUseText(LineUse::LogDownload) + ".");
  EXPECT_TRUE(line.holds(LineUse::LogDownload));
  EXPECT_NE(CommThread, nullptr);
  EXPECT_THAT(prompts.messages(), IsEmpty()) << "taking the line shows nothing";

  stopLogDownload();
  awaitEnd();
  EXPECT_TRUE(line.isFree());
  EXPECT_TRUE(portClosed()) << "the download let go of the port";
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
  EXPECT_THAT(host.calls, Contains("actions on"));
}

TEST_F(CommThreadTest, StopWhileAReplyIsPendingEndsAtOnce) {
  setRecords(3);
  // With no skipFirst the very first sentence goes unanswered, so the download is stopped before
  // it knows the record count.
  device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply});
  start();
  awaitLines(1);
  stopLogDownload();
  awaitEnd();

  EXPECT_THAT(memo(), ElementsAre("==> $RDM,1*46", IsSummaryOf(ActionKind::LogDownload)));
  EXPECT_EQ(memo().back(), summaryLine(lastLogDownloadResult()));
  // IsSupersetOf ignores order and other calls; it asks only that both buttons came back.
  EXPECT_THAT(host.calls, testing::IsSupersetOf({"actions on", "terminal on"}));
  // The chosen file does not exist yet at this stage, so stopping here leaves nothing on disk.
  EXPECT_FALSE(dir->exists("log.txt"));
  EXPECT_THAT(prompts.messages(), IsEmpty());
}

TEST_F(CommThreadTest, FileErrorAndHangUpAreShownAndTheActionsComeBack) {
  struct Case {
    const char* legend;
    std::string file;
    bool hangUp;
    std::string verdict;  // the line before the summary
    ActionEnd end;
  };
  // The hang-up has to be the last case, because the line cannot be opened again after it.
  const Case cases[] = {
      {"file cannot be created", "no-such-dir/log.txt", false,
       "The log file \"" + dir->file("no-such-dir/log.txt") +
           "\" cannot be created: No such file or directory. The download has ended.",
       ActionEnd::FileError},
      {"device hangs up", "log.txt", true,
       "The serial line was closed by the other side; the download has ended.", ActionEnd::Stopped},
  };
  setRecords(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    host.calls.clear();
    // Record 0 gets through and the line drops at the second RGO, which leaves one record for the
    // file check at the end.
    if (c.hangUp)
      device->addFault({.command = "RGO", .fault = devsim::Fault::HangUp, .skipFirst = 1});
    start(c.file);
    awaitEnd();
    ASSERT_GE(host.calls.size(), 4u);
    // Counted from the end, the calls are the verdict, the summary and the two buttons, so both
    // kinds of failure finish the same way as a good download.
    EXPECT_EQ(host.calls[host.calls.size() - 4], "memo " + c.verdict);
    EXPECT_EQ(host.calls[host.calls.size() - 3], "memo " + summaryLine(lastLogDownloadResult()));
    EXPECT_EQ(host.calls[host.calls.size() - 2], "actions on");
    EXPECT_EQ(host.calls.back(), "terminal on");
    EXPECT_TRUE(line.isFree());
    EXPECT_EQ(lastLogDownloadResult().end, c.end);
  }
  // Written by the second case alone, as the first one names another file. What had arrived before
  // the hang-up is kept.
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
  EXPECT_THAT(prompts.messages(), IsEmpty());
}

TEST_F(CommThreadTest, ClosingWhileADownloadRunsWaitsForItsEnd) {
  setRecords(3);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1});
  start();
  awaitLines(4);

  // Called with a reply pending that will not come, so it has to end the download itself and not
  // just wait for it.
  finishLogDownload();
  // Back only once the thread has finished: its calls were served meanwhile.
  EXPECT_EQ(CommThread, nullptr);
  // The thread object may outlive its run until events are served again. isNull() is tested first
  // so that a deleted thread is not dereferenced.
  EXPECT_TRUE(thread.isNull() || thread->isFinished());
  EXPECT_TRUE(line.isFree());
  EXPECT_TRUE(portClosed());
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
  // No test code has served events since the close, so this call can have arrived only during
  // finishLogDownload().
  EXPECT_THAT(host.calls, Contains("actions on"));
  awaitEnd();
}

TEST_F(CommThreadTest, ClosingWhenTheQuestionIsDueAsksNothing) {
  setRecords(2);
  // The window closes from its event loop just as the last record is shown.
  host.onCall = [](const std::string& call) {
    if (call == "status Record 2 of 2")
      QMetaObject::invokeMethod(
          qApp, [] { finishLogDownload(); }, Qt::QueuedConnection);
  };
  start();
  awaitEnd();

  EXPECT_THAT(prompts.messages(), IsEmpty());
  // Two requests for two records and then nothing: neither a second reading nor RNM follows the
  // close.
  EXPECT_THAT(device->receivedLines(),
              ElementsAre("$RDM,1*46", "$RSA,1,0000*71", "$RGO,1*47", "$RGO,1*47"));
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  EXPECT_TRUE(line.isFree());
  EXPECT_FALSE(lastLogDownloadResult().log.eraseSent);
}

TEST_F(CommThreadTest, ClosingWhileTheQuestionIsOpenNeitherWaitsNorErases) {
  setRecords(2);
  prompts.answerMessage(PromptButton::Yes);
  std::size_t callsAtClose = 0;
  bool returned = false;
  prompts.whileOpen = [&](const MessageRequest& request) {
    // The hook runs for any message box, so it picks out the erase question by its text.
    if (request.text != "Erase messages?") return;
    finishLogDownload();  // the window closes beneath the open question
    // Reached only if finishLogDownload() comes back while the question is still open. The answer
    // is given after this hook, so a close that waited for the answer would never return.
    returned = true;
    // Taken after the close, so calls made during it are allowed; the comparison below fails on
    // any that come later, when the Yes has been given.
    callsAtClose = host.calls.size();
  };
  start();
  awaitEnd();

  EXPECT_TRUE(returned);
  // Even a Yes that comes with the close erases nothing, and the window that
  // may be gone is not touched again.
  EXPECT_EQ(host.calls.size(), callsAtClose);
  EXPECT_THAT(device->receivedLines(),
              ElementsAre("$RDM,1*46", "$RSA,1,0000*71", "$RGO,1*47", "$RGO,1*47"));
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  EXPECT_TRUE(line.isFree());
  EXPECT_FALSE(lastLogDownloadResult().log.eraseSent);
}

}  // namespace
}  // namespace tovral
