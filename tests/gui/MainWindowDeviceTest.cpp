// The log download and the terminal through the main window, against the
// simulated device: the gauge a download leaves, and what the memo shows after
// Stop, the terminal switched off and the window closed while lines and
// pieces still wait to be shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/link/OpenPort.h"
#include "gui/CommThread.h"
#include "gui/TermThread.h"
#include "gui/UTovral.h"
#include "support/LogDeviceTest.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

using test::framed;

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

class MainWindowDeviceTest : public test::LogDeviceTest {
 protected:
  void SetUp() override {
    LogDeviceTest::SetUp();
    window = std::make_unique<TFTovral>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PortHandle.reset();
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
  EXPECT_EQ(memoLines(),
            QStringList({"==> $RDM,1*46", QString::fromStdString("<== " + framed("RDM,3")),
                         "RecordCount=3", "==> $RSA,1,0000*71",
                         QString::fromStdString("<== " + framed("RSA,OK")), "Set Record 0",
                         "==> $RGO,1*47", QString::fromStdString("<== " + framed("LOG,record 0")),
                         "==> $RGO,1*47"}));
  EXPECT_EQ(window->StatusPanel0->text(), "Record 1 of 3");
  EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
  EXPECT_TRUE(window->ui->ToolButton13->isEnabled());
  EXPECT_EQ(PortHandle, nullptr);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
}

TEST_F(MainWindowDeviceTest, ClosingTheWindowDuringADownloadEndsItCleanly) {
  setRecords(3);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1});
  startDownload();
  awaitLinesUnserved(4);
  window->close();
  EXPECT_EQ(CommThread, nullptr);
  EXPECT_EQ(PortHandle, nullptr);
  EXPECT_EQ(memoLines().back(), "==> $RGO,1*47") << "the lines queued were shown before the end";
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
  EXPECT_EQ(PortHandle, nullptr);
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
  window->close();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_EQ(PortHandle, nullptr);
  window.reset();
}

}  // namespace
}  // namespace tovral
