// Terminal mode from the main window: the tool button, the menu item and F8
// kept in step, the action group while the terminal owns the port, and the
// command box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>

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

// Serves events until the condition holds; false after the safety time-out.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so a result that arrives during the last round of
  // events still counts even if that round overran the time-out. The 20 ms cap brings the loop
  // back to both tests while events keep pouring in.
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Each test gets a freshly built window on the simulated device's port. The window is destroyed
// before the port check and before the base fixture takes the device down, so a terminal still
// running at the end of a test must be stopped by the window's own destruction.
class TerminalToggleTest : public test::WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    window = std::make_unique<TFTovral>();
    window->show();
    // Qt matches shortcuts against the active window, so the F8 key clicks depend on this.
    QApplication::setActiveWindow(window.get());
  }
  void TearDown() override {
    window.reset();
    // A line the device hung up cannot be opened again to look.
    if (!device->hungUp()) {
      EXPECT_TRUE(portClosed()) << "the terminal closed the port";
    }
    WindowDeviceTest::TearDown();
  }

  // Checks one state from all sides at once: both switches, the actions that are barred while the
  // terminal runs, the thread pointer and the line's owner. It serves no events, so a call right
  // after a click also shows that the switch was complete when the click returned.
  void expectTerminal(bool on) {
    Ui::FTovral& ui = *window->ui;
    EXPECT_EQ(ui.ToolButton13->isChecked(), on);
    EXPECT_EQ(ui.term->isChecked(), on);
    EXPECT_EQ(ui.ToolButton14->isEnabled(), on);
    EXPECT_EQ(ui.Settings1->isEnabled(), !on);
    EXPECT_EQ(ui.GpsConfig1->isEnabled(), !on);
    EXPECT_EQ(ui.ToolButton3->isEnabled(), !on);
    EXPECT_EQ(ui.Edit2->isEnabled(), !on);
    // The two switches stay enabled in either state, because they are also the way to turn the
    // terminal off.
    EXPECT_TRUE(ui.term->isEnabled());
    EXPECT_TRUE(ui.ToolButton13->isEnabled());
    EXPECT_EQ(TermThread != nullptr, on);
    EXPECT_EQ(window->lineOwner().holds(LineUse::Terminal), on);
  }

  test::ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
};

TEST_F(TerminalToggleTest, MenuItemButtonAndF8SwitchTheSameTerminal) {
  Ui::FTovral& ui = *window->ui;
  ui.Memo1->setPlainText("old text");

  ui.term->trigger();
  expectTerminal(true);
  EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty());
  device->sendRaw("hello\rworld");
  EXPECT_TRUE(eventually([&] { return ui.Memo1->toPlainText() == "hello\nworld"; }))
      << ui.Memo1->toPlainText().toStdString();

  ui.ToolButton13->click();
  expectTerminal(false);
  EXPECT_EQ(ui.Memo1->toPlainText(), "hello\nworld") << "the memo keeps what it shows";
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_TRUE(portClosed());
  EXPECT_EQ(lastTerminalResult().end, ActionEnd::Done);
  // The count is of bytes received, so the CR shown as a line break counts as one: 5 + 1 + 5 = 11.
  EXPECT_EQ(lastTerminalResult().terminal.bytesReceived, std::string("hello\rworld").size());

  QTest::keyClick(window.get(), Qt::Key_F8);
  expectTerminal(true);
  QTest::keyClick(window.get(), Qt::Key_F8);
  expectTerminal(false);
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(TerminalToggleTest, CommandBoxSendsTheTextAsTyped) {
  window->ui->ToolButton13->click();
  expectTerminal(true);
  // Answers are queued before the trigger, since the question is asked while the trigger is being
  // handled.
  prompts.answerInput(std::string("$RLE"));
  window->Custom1->trigger();
  EXPECT_TRUE(device->waitForReceived([](const std::string& r) { return r == "$RLE"; }, 3000))
      << device->received();
  ASSERT_EQ(prompts.inputCaptions(), std::vector<std::string>{"Comand"});

  // An empty answer or Cancel sends nothing.
  prompts.answerInput(std::string());
  prompts.answerInput(std::nullopt);
  window->Custom1->trigger();
  window->Custom1->trigger();
  window->ui->ToolButton13->click();
  // What the device received adds up over the whole test, so an exact match shows that neither
  // later answer added a byte.
  EXPECT_EQ(device->received(), "$RLE");
}

TEST_F(TerminalToggleTest, APortThatCannotOpenLeavesTheTerminalOff) {
  // The window already exists when the settings change, so the Com2 warning below also shows that
  // they are read when the terminal starts.
  dir->write("Tovral.ini",
             "[Port]\r\nCom=2\r\n[Devices]\r\nCom2=" + dir->file("no-such-tty") + "\r\n");
  prompts.answerMessage(PromptButton::Cancel);
  QTest::keyClick(window.get(), Qt::Key_F8);
  expectTerminal(false);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Com2 can not be open!");
  EXPECT_EQ(lastTerminalResult().end, ActionEnd::PortUnavailable);
  EXPECT_EQ(lastTerminalResult().port, "Com2");
  EXPECT_TRUE(window->lineOwner().isFree());
}

// Stop leaves a terminal on a live line alone; once the line has gone and the
// terminal only waits for it to come back, Stop ends the wait as F8 does.
TEST_F(TerminalToggleTest, StopEndsTheWaitForAnUnpluggedLine) {
  // The settings name a link to the device's line, so that removing the link makes the port's name
  // vanish as a pulled adapter would.
  const std::string link = dir->file("adapter");
  std::filesystem::create_symlink(device->linePath(), link);
  dir->write("Tovral.ini", "[Port]\r\nCom=1\r\n[Devices]\r\nCom1=" + link + "\r\n");
  Ui::FTovral& ui = *window->ui;
  ui.ToolButton13->click();
  expectTerminal(true);

  ui.ToolButton7->click();
  expectTerminal(true);

  device->hangUp();
  std::filesystem::remove(link);
  // Stop must not come before this message: on a line that is still live it would leave the
  // terminal running.
  ASSERT_TRUE(eventually([&] {
    return ui.Memo1->toPlainText().contains("Waiting up to a minute");
  })) << ui.Memo1->toPlainText().toStdString();
  ui.ToolButton7->click();  // long before the minute is out
  expectTerminal(false);
  EXPECT_TRUE(window->lineOwner().isFree());
  EXPECT_EQ(lastTerminalResult().end, ActionEnd::Stopped);
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(TerminalToggleTest, ClosingTheWindowStopsARunningTerminal) {
  window->ui->ToolButton13->click();
  expectTerminal(true);
  device->sendRaw(std::string(4000, 'x'));
  prompts.answerMessage(PromptButton::Yes);  // "Exit?"
  window->close();
  // Checked before the window is destroyed: closing alone has to give the line back.
  EXPECT_TRUE(window->lineOwner().isFree());
  window.reset();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(portClosed());
}

}  // namespace
}  // namespace tovral

namespace tovral {
namespace {

// While a download owns the line the terminal stays off, even when the
// settings name another port that could be opened.
TEST_F(TerminalToggleTest, TerminalStaysOffWhileADownloadRuns) {
  device->setLog({"first", "second"});
  // With no reply to this command the download cannot finish, so it still holds the line when F8
  // is pressed.
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply});
  prompts.answerFile(dir->file("log.txt"));
  window->Log1->trigger();
  ASSERT_NE(CommThread, nullptr);
  ASSERT_TRUE(window->lineOwner().holds(LineUse::LogDownload));

  // A second working device stands behind Com2, so the refusal can only come from the line being
  // held, which the warning's detail confirms.
  devsim::Device other;
  other.start();
  dir->write("Tovral.ini", "[Port]\r\nCom=2\r\n[Devices]\r\nCom1=" + device->linePath() +
                               "\r\nCom2=" + other.linePath() + "\r\n");
  prompts.answerMessage(PromptButton::Cancel);
  QTest::keyClick(window.get(), Qt::Key_F8);
  EXPECT_FALSE(window->ui->ToolButton13->isChecked());
  EXPECT_FALSE(window->ui->term->isChecked());
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(window->lineOwner().holds(LineUse::LogDownload));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Com2 can not be open!");
  EXPECT_EQ(prompts.messages()[0].request.detail,
            "The port is held by " + lineUseText(LineUse::LogDownload) + ".");
  EXPECT_FALSE(window->ui->GpsConfig1->isEnabled()) << "the download still owns the actions";

  window->ui->ToolButton7->click();
  // The download's thread ends through events, unlike the terminal's stop, so this has to wait
  // before the actions and the line are checked.
  EXPECT_TRUE(eventually([] { return CommThread == nullptr; }));
  EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());
  EXPECT_TRUE(window->lineOwner().isFree());
}

}  // namespace
}  // namespace tovral
