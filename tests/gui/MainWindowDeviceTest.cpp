// The device actions through the main window, against the simulated device:
// the gauge a download leaves, what the memo shows after Stop, the terminal
// switched off and the window closed while lines and pieces still wait to be
// shown; that an idle window sends nothing; and how each action's end is shown
// and recorded.
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "gui/CommThread.h"
#include "gui/TermThread.h"
#include "gui/UGpsDlg.h"
#include "gui/UTovral.h"
#include "support/DeviceWire.h"
#include "support/LogDeviceTest.h"
#include "support/MemoEnd.h"
#include "support/ResultChecks.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

using test::framed;
using test::IsSummaryOf;
using ::testing::ElementsAre;

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

class MainWindowDeviceTest : public test::LogDeviceTest {
 protected:
  MainWindowDeviceTest() : LogDeviceTest(WorkDir::Entered) {}

  void SetUp() override {
    LogDeviceTest::SetUp();
    window = std::make_unique<TFTovral>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A line the device hung up cannot be opened again to look.
    if (!device->hungUp()) {
      EXPECT_TRUE(portClosed()) << "every action closed the port";
    }
    LogDeviceTest::TearDown();
  }

  void startDownload() {
    prompts.answerFile(dir->file("log.txt"));
    window->Log1->trigger();
    ASSERT_NE(CommThread, nullptr);
  }
  // Waits, without serving events, until the device has received n lines.
  void awaitLinesUnserved(std::size_t n) {
    ASSERT_TRUE(device->waitForReceived(
        [&](const std::string& received) {
          return static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n')) >= n;
        },
        kSafetyMs));
  }
  QStringList memoLines() const { return window->ui->Memo1->toPlainText().split('\n'); }
  std::vector<std::string> memo() const {
    std::vector<std::string> lines;
    for (const QString& line : memoLines()) lines.push_back(line.toStdString());
    return lines;
  }

  test::ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
};

TEST_F(MainWindowDeviceTest, ADownloadWithoutRecordsLeavesAPlainEmptyGauge) {
  struct Case {
    const char* legend;
    bool stopBeforeTheCount;
  };
  const Case cases[] = {{"the device has no records", false},
                        {"Stop before the device answers", true}};
  QProgressBar& gauge = *window->ui->Gauge1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearFaults();
    if (c.stopBeforeTheCount) {
      setRecords(3);
      device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply});
    } else {
      setRecords(0);
    }
    window->setGaugeMaximum(36);
    window->setGaugePosition(20);
    startDownload();
    if (c.stopBeforeTheCount) {
      awaitLinesUnserved(1);
      window->ui->ToolButton7->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return CommThread == nullptr; }, kSafetyMs));
    EXPECT_EQ(window->StatusPanel0->text(), "Record 0 of 0");
    EXPECT_GT(gauge.maximum(), gauge.minimum()) << "the bar runs its busy animation";
    EXPECT_LE(gauge.value(), gauge.minimum()) << "the bar is not empty";
  }
}

TEST_F(MainWindowDeviceTest, StopWithLinesQueuedShowsEveryLineBeforeTheActionsComeBack) {
  setRecords(3);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1});
  startDownload();
  awaitLinesUnserved(4);  // RDM, RSA, RGO, and the unanswered RGO
  window->ui->ToolButton7->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return CommThread == nullptr; }, kSafetyMs));
  EXPECT_THAT(memo(), ElementsAre("==> $RDM,1*46", "<== " + framed("RDM,3"), "RecordCount=3",
                                  "==> $RSA,1,0000*71", "<== " + framed("RSA,OK"), "Set Record 0",
                                  "==> $RGO,1*47", "<== " + framed("LOG,record 0"), "==> $RGO,1*47",
                                  IsSummaryOf(ActionKind::LogDownload)));
  EXPECT_EQ(memo().back(), summaryLine(lastLogDownloadResult()));
  EXPECT_EQ(window->StatusPanel0->text(), "Record 1 of 3");
  EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
  EXPECT_TRUE(window->ui->ToolButton13->isEnabled());
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
  EXPECT_EQ(lastLogDownloadResult().end, ActionEnd::Stopped);
}

TEST_F(MainWindowDeviceTest, ClosingTheWindowDuringADownloadEndsItCleanly) {
  setRecords(3);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1});
  startDownload();
  awaitLinesUnserved(4);
  prompts.answerMessage(PromptButton::Yes);  // "Exit?"
  window->close();
  EXPECT_EQ(CommThread, nullptr);
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_EQ(test::verdictLine(memo(), lastLogDownloadResult()), "==> $RGO,1*47")
      << "the lines queued were shown before the end";
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(MainWindowDeviceTest, SwitchingTheTerminalOffShowsWhatCameBeforeTheStop) {
  window->ui->ToolButton13->click();
  ASSERT_NE(TermThread, nullptr);
  const std::string bytes = "first line\r\nsecond";
  std::atomic<int> handed = 0;
  QObject::connect(
      TermThread, &TTermThread::handingOver, TermThread, [&](int n) { handed += n; },
      Qt::DirectConnection);
  device->sendRaw(bytes);
  // No events are served: the window is busy while the worker queues the pieces.
  for (int waited = 0; handed < static_cast<int>(bytes.size()) && waited < kSafetyMs; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(handed, static_cast<int>(bytes.size()));
  window->ui->ToolButton13->click();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
  EXPECT_EQ(window->ui->Memo1->toPlainText(), "first line\nsecond");
}

TEST_F(MainWindowDeviceTest, ClosingTheWindowWhileTheTerminalStreamsEndsItCleanly) {
  window->ui->ToolButton13->click();
  ASSERT_NE(TermThread, nullptr);
  std::string stream;
  for (int i = 0; stream.size() < 200000; ++i) stream += "$LOG," + std::to_string(i) + "*00\r\n";
  device->sendRaw(stream);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !window->ui->Memo1->toPlainText().isEmpty(); }, kSafetyMs));
  prompts.answerMessage(PromptButton::Yes);  // "Exit?"
  window->close();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(window->lineOwner().isFree());
  window.reset();
}

// An idle window leaves the line alone: no keep-alive, no port held, for
// longer than the keep-alive interval.
TEST_F(MainWindowDeviceTest, AnIdleWindowWritesNothingToTheLine) {
  QTest::qWait(kKeepAliveIntervalMs + 500);
  EXPECT_EQ(device->received(), "");
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_TRUE(portClosed());
}

// General settings from the menu: the dialog confirmed, "Save?" answered,
// and the result recorded as the memo tells it.
TEST_F(MainWindowDeviceTest, GeneralSettingsEndDoneWithOkAndTheirResultRecorded) {
  device->loadDemo();
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  // The dialog is modal: it is answered from the event loop it runs.
  int dialogsShown = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TGpsDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll.stop();
    ++dialogsShown;
    dialog->findChild<QPushButton*>("OKBtn")->click();
  });
  poll.start();
  window->ui->GpsConfig1->trigger();

  EXPECT_EQ(dialogsShown, 1);
  const ActionResult& result = window->lastResult();
  std::vector<std::string> memo;
  for (const QString& line : memoLines()) memo.push_back(line.toStdString());
  EXPECT_EQ(test::verdictLine(memo, result), "Ok");
  EXPECT_EQ(result.kind, ActionKind::GeneralSettings);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.port, "Com1");
  EXPECT_TRUE(result.readComplete);
  EXPECT_FALSE(result.written.empty());
  EXPECT_TRUE(result.changed.empty()) << "the dialog changed nothing";
  test::expectResultMatchesDevice(result, *device, before);
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
}

// Every action of the window that takes the line, with the port Off (nothing
// shown) and with a device that is not there (the warning): each records that
// the port was unavailable and why, sends nothing and leaves the window as it
// was.
TEST_F(MainWindowDeviceTest, APortThatIsOffOrMissingEndsEachActionAsUnavailable) {
  struct Item {
    const char* name;
    ActionKind kind;
    const ActionResult& (*result)(const TFTovral&);
  };
  const auto windowsResult = [](const TFTovral& w) -> const ActionResult& {
    return w.lastResult();
  };
  const Item items[] = {
      {"GpsConfig1", ActionKind::GeneralSettings, windowsResult},
      {"GpsConfig2", ActionKind::CommandTable, windowsResult},
      {"CfgrEV1", ActionKind::EventTable, windowsResult},
      {"Edit2", ActionKind::Records, windowsResult},
      {"Logdownload1", ActionKind::LogDownload,
       [](const TFTovral&) -> const ActionResult& { return lastLogDownloadResult(); }},
      {"term", ActionKind::Terminal,
       [](const TFTovral&) -> const ActionResult& { return lastTerminalResult(); }},
  };
  struct Port {
    const char* legend;
    std::string settings;
    const char* portName;
    const char* advice;  // part of it
    bool warned;
  };
  const Port ports[] = {
      {"missing device",
       "[Port]\r\nCom=2\r\n[Devices]\r\nCom2=" + dir->file("no-such-tty") + "\r\n", "Com2",
       "no-such-tty", true},
      {"port Off", "[Port]\r\nCom=0\r\n", "", "Off", false},
      {"a device that is no serial port", "[Port]\r\nCom=3\r\n[Devices]\r\nCom3=/dev/null\r\n",
       "Com3", "is a device, but not a serial port", true},
      {"a regular file", "[Port]\r\nCom=4\r\n[Devices]\r\nCom4=" + dir->file("plain.txt") + "\r\n",
       "Com4", "is a regular file, not a serial device", true},
  };
  dir->write("plain.txt", "keep me\n");
  for (const Port& port : ports) {
    for (const Item& item : items) {
      SCOPED_TRACE(std::string(port.legend) + ", " + item.name);
      dir->write("Tovral.ini", port.settings);
      test::ScriptedPrompts asked;
      if (item.kind == ActionKind::LogDownload) asked.answerFile(dir->file("log.txt"));
      if (port.warned) asked.answerMessage(PromptButton::Cancel);
      auto* action = window->findChild<QAction*>(item.name);
      ASSERT_NE(action, nullptr);
      action->trigger();

      const ActionResult& result = item.result(*window);
      EXPECT_EQ(result.kind, item.kind);
      EXPECT_EQ(result.end, ActionEnd::PortUnavailable);
      EXPECT_EQ(result.port, port.portName);
      EXPECT_NE(result.advice.find(port.advice), std::string::npos) << result.advice;
      const auto boxes = asked.messages();
      ASSERT_EQ(boxes.size(), port.warned ? 1u : 0u);
      if (port.warned) {
        EXPECT_EQ(boxes[0].request.text, std::string(port.portName) + " can not be open!");
        EXPECT_EQ(boxes[0].request.detail, result.advice);
      }
      EXPECT_TRUE(asked.unexpected().empty());
      EXPECT_EQ(CommThread, nullptr);
      EXPECT_EQ(TermThread, nullptr);
      EXPECT_FALSE(window->ui->ToolButton13->isChecked());
      EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
      EXPECT_TRUE(window->lineOwner().isFree());
      EXPECT_FALSE(dir->exists("log.txt"));
    }
  }
  EXPECT_EQ(device->received(), "");
  EXPECT_EQ(dir->read("plain.txt"), "keep me\n");
}

// A log record with escape sequences and C1 bytes reaches the memo escaped,
// as the command-line program would print it: nothing from the device acts on
// the window's text.
TEST_F(MainWindowDeviceTest, DeviceBytesReachTheMemoEscaped) {
  device->setLog({std::string("a\x1B]0;title\x07"
                              "b\x9B") +
                  "2J\x85z\x7F"});
  prompts.answerMessage(PromptButton::No);  // "Erase messages?"
  startDownload();
  ASSERT_TRUE(QTest::qWaitFor([] { return CommThread == nullptr; }, kSafetyMs));
  const QStringList lines = memoLines();
  const QString reply = "<== $LOG,a\\x1B]0;title\\x07b\\x9B2J\\x85z\\x7F*";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
    return line.startsWith(reply);
  })) << window->ui->Memo1->toPlainText().toStdString();
  for (const QString& line : lines)
    for (QChar ch : line)
      EXPECT_FALSE(ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F))
          << "a control character in the memo: " << line.toStdString();
}

// The erase is the one step that loses data: only a reply whose checksum
// holds and that says OK counts as done; anything else is shown and recorded
// as not erased.
TEST_F(MainWindowDeviceTest, AnEraseTheDeviceDidNotConfirmIsShownAndRecorded) {
  struct Case {
    const char* legend;
    std::optional<std::string> reply;  // in place of the device's; none: the device's own
    const char* verdict;               // the line before the summary
    ActionEnd end;
    bool erased;
  };
  const Case cases[] = {
      {"confirmed", std::nullopt, "Ok", ActionEnd::Done, true},
      {"an error sentence whose checksum holds", framed("ERR"),
       "The device did not confirm the erase.", ActionEnd::WriteFault, false},
      {"OK with a wrong checksum", "$RNM,OK*00", "The device did not confirm the erase.",
       ActionEnd::WriteFault, false},
      {"a valid reply without OK", framed("RNM,FAIL"), "The device did not confirm the erase.",
       ActionEnd::WriteFault, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    setRecords(2);
    device->setReplier({});
    if (c.reply) test::replaceNextReply(*device, "RNM", *c.reply + "\r\n");
    prompts.answerMessage(PromptButton::Yes);  // "Erase messages?"
    startDownload();
    ASSERT_TRUE(QTest::qWaitFor([] { return CommThread == nullptr; }, kSafetyMs));

    const ActionResult& result = lastLogDownloadResult();
    EXPECT_EQ(test::verdictLine(memo(), result), c.verdict);
    EXPECT_EQ(result.end, c.end);
    EXPECT_TRUE(result.log.eraseAsked);
    EXPECT_TRUE(result.log.eraseSent);
    EXPECT_EQ(result.log.erased, c.erased);
    EXPECT_EQ(result.log.inFile, 2);
    EXPECT_EQ(device->log().empty(), c.erased) << "the device's log";
    EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1})) << "the file is kept either way";
    EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
    EXPECT_TRUE(window->lineOwner().isFree());
  }
  EXPECT_TRUE(prompts.allAnswersUsed());
  EXPECT_TRUE(prompts.unexpected().empty());
}

}  // namespace
}  // namespace tovral
