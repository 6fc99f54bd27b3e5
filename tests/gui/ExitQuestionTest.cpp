// Leaving the program while the terminal is on or a log download runs: every
// way out (the menu item, the tool button, Ctrl+Q, the title bar) asks first,
// No leaves everything running and Yes ends the worker and closes the port.
// An idle window goes without a question.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "gui/CommThread.h"
#include "gui/TermThread.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

// Runs the main window against a simulated device and leaves it by each of four routes, with
// scripted answers standing in for the modal boxes. A test starts a terminal or a download through
// the window's own widgets, queues an answer, leaves, and has expectAsked compare the newest
// recorded request. The global pointers TermThread and CommThread show whether a worker lives, and
// lineOwner() shows who holds the line. An answer must be queued before the step that asks, since
// the question is settled inside that call.
constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

class ExitQuestionTest : public test::WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    window = std::make_unique<TFTovral>();
    window->show();
    QApplication::setActiveWindow(window.get());
    // Ctrl+Q is sent as a key press, and a shortcut fires only in the active window, so no test
    // may start before this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    prompts.answerMessage(PromptButton::Yes);  // a window left running goes now
    window->close();
    window.reset();
    EXPECT_TRUE(portClosed());
    WindowDeviceTest::TearDown();
  }

  struct Way {
    const char* legend;
    std::function<void()> leave;
  };
  std::vector<Way> waysOut() {
    return {
        {"the menu item", [this] { window->ui->Exit1->trigger(); }},
        {"the tool button", [this] { window->ui->ToolButton5->click(); }},
        {"Ctrl+Q", [this] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); }},
        {"the title bar", [this] { window->close(); }},
    };
  }

  void expectAsked(const std::string& detail) {
    ASSERT_FALSE(prompts.messages().empty()) << "not asked";
    const MessageRequest asked = prompts.messages().back().request;
    EXPECT_EQ(asked.text, "Exit?");
    EXPECT_EQ(asked.detail, detail);
    EXPECT_EQ(asked.buttons, (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));
    EXPECT_EQ(asked.defaultButton, PromptButton::No);
  }

  // Members are destroyed in reverse order, so the prompts outlive the window that asks through
  // them.
  test::ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
};

TEST_F(ExitQuestionTest, WhileTheTerminalIsOnEachWayOutAsksAndNoKeepsItRunning) {
  window->ui->ToolButton13->click();
  ASSERT_NE(TermThread, nullptr);
  for (const Way& way : waysOut()) {
    SCOPED_TRACE(way.legend);
    // The recorded requests pile up over the four routes, so each round compares with the count it
    // started from.
    const std::size_t before = prompts.messages().size();
    prompts.answerMessage(PromptButton::No);
    way.leave();
    ASSERT_EQ(prompts.messages().size(), before + 1);
    expectAsked("The terminal is on.");
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(TermThread, nullptr);
    EXPECT_TRUE(window->lineOwner().holds(LineUse::Terminal));
  }
  // Still a working terminal: what the device sends shows.
  device->sendRaw("still here\r\n");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->ui->Memo1->toPlainText().contains("still here"); }, kSafetyMs));

  prompts.answerMessage(PromptButton::Yes);
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  expectAsked("The terminal is on.");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_TRUE(portClosed());
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(ExitQuestionTest, WhileADownloadRunsNoKeepsItAndYesStopsIt) {
  // With this command left unanswered the download cannot finish by itself, so it is still running
  // when the window is closed below.
  device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply});
  prompts.answerFile(dir->file("log.txt"));
  window->ui->Logdownload1->trigger();
  ASSERT_NE(CommThread, nullptr);
  // Waits until the device has received something, so that the worker is in the middle of its
  // exchange and not merely created.
  ASSERT_TRUE(device->waitForReceived([](const std::string& r) { return !r.empty(); }, kSafetyMs));

  prompts.answerMessage(PromptButton::No);
  window->close();
  expectAsked("A log download is running.");
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(CommThread, nullptr);
  EXPECT_TRUE(window->lineOwner().holds(LineUse::LogDownload));

  prompts.answerMessage(PromptButton::Yes);
  window->ui->Exit1->trigger();
  expectAsked("A log download is running.");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(CommThread, nullptr);
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_TRUE(portClosed());
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(ExitQuestionTest, AnIdleWindowGoesWithoutAQuestion) {
  for (const Way& way : waysOut()) {
    SCOPED_TRACE(way.legend);
    way.leave();
    EXPECT_FALSE(window->isVisible());
    // Each route hides the window, so it is shown and activated again for the next one; without
    // the activation Ctrl+Q would not reach its action.
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(prompts.unexpected().empty());
}

}  // namespace
}  // namespace tovral
