// "Edit" through the main window against the simulated device: the record
// editor window shown with the device's records and the keep-alive on the
// line, edited, saved, loaded and written, and the device's memory afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "EditorWire.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/records/RecordTransfer.h"
#include "gui/UEdit.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/MemoEnd.h"
#include "support/RecordDeviceTest.h"
#include "support/RecordPrint.h"
#include "support/ScriptedPrompts.h"
#include "ui_UEdit.h"
#include "ui_UTovral.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

// The action creates the editor itself, so a test can only reach it by searching the top-level
// widgets. A null result means "not shown yet", and the poll below takes it as a reason to wait.
TFEdit* shownEditor() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<TFEdit*>(w); editor && editor->isVisible()) return editor;
  return nullptr;
}

class RecordAction : public WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
    window = std::make_unique<TFTovral>();
  }
  // The window must still exist for the line owner check, and it is destroyed before the base
  // class takes its fixture down.
  void TearDown() override {
    EXPECT_TRUE(window->lineOwner().isFree());
    EXPECT_TRUE(portClosed()) << "the action closed the port";
    window.reset();
    WindowDeviceTest::TearDown();
  }

  // Runs act on the editor window once it is shown; a window still open after
  // a few seconds is closed by its title bar and the test fails.
  void whenEditorShown(std::function<void(TFEdit&)> act) {
    // Triggering the action returns only after the editor has closed, so the timer has to be
    // running beforehand and does its work from inside the editor's event loop.
    auto* poll = new QTimer(window.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
      TFEdit* editor = shownEditor();
      if (!editor) return;
      // Stopped before anything else, because act and the keep-alive wait may process events, and
      // a second tick would then run act twice.
      poll->stop();
      ++editorsShown;
      // The wait happens with the editor still open, which is the state the keep-alive has to be
      // seen in.
      if (awaitKeepAlive) keepAliveWhileShown = awaitKeepAlives(1);
      act(*editor);
      if (editor->isVisible()) {
        ADD_FAILURE() << "the editor did not close";
        editor->close();
      }
    });
    poll->start();
  }

  ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
  int editorsShown = 0;
  // The window's keep-alive comes every 3 s: one test waits for it.
  bool awaitKeepAlive = false;
  bool keepAliveWhileShown = false;
};

TEST_F(RecordAction, EditInsertDeleteSaveLoadAndWrite) {
  Records shown;
  prompts.answerFile(dir->file("saved.eep"));
  prompts.answerFile(dir->file("saved.eep"));
  prompts.answerMessage(PromptButton::Yes);  // Write: "Save?" with what changes
  awaitKeepAlive = true;
  whenEditorShown([&](TFEdit& editor) {
    shown = editor.records().records();
    EXPECT_EQ(editor.StatusPanel0->text(), "Record 1 of 9");
    editor.DrawGrid1SetEditText(3, 1, " Alarm in zone 1 ");
    editor.setCurrentCell(1, 3);
    editor.ui->ToolButton2->trigger();  // an empty record before "02"
    editor.DrawGrid1SetEditText(1, 3, "AB");
    editor.DrawGrid1SetEditText(2, 3, "x");
    editor.setCurrentCell(1, 10);
    editor.ui->ToolButton1->trigger();  // "07" goes
    editor.ui->ToolButton6->trigger();  // save
    editor.DrawGrid1SetEditText(3, 2, "lost by the load");
    editor.ui->ToolButton5->trigger();  // load what was saved
    editor.ui->ToolButton4->trigger();  // write
  });
  window->ui->Edit2->trigger();

  ASSERT_EQ(editorsShown, 1);
  EXPECT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[5], (MessageRecord{"ff", "E1", "Armed by user"}));
  EXPECT_TRUE(keepAliveWhileShown) << "no keep-alive while the editor was shown";
  EXPECT_GE(expectKeepAlivesOnlyWhileEditing(wire()), 1);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Save?");
  EXPECT_THAT(prompts.messages()[0].request.detail, testing::HasSubstr("Record 3 added"));
  EXPECT_EQ(dir->read("saved.eep"),
            "01\tA1\tAlarm in zone 1\r\n"
            "01\tA2\tAlarm zone 2\r\n"
            "ab\tx\t\r\n"
            "02\tB1B2\tPower failure\r\n"
            "03\tC1C2\tPower restored\r\n"
            "04\tD1D2D3\tBattery low\r\n"
            "ff\tE1\tArmed by user\r\n"
            "05\tF1F2F3\tDisarmed by user\r\n"
            "06\tG1G2G3\tSpeed limit exceeded 90\r\n");

  EXPECT_EQ(device->memory(kRecordCountAddress), 9);
  EXPECT_EQ(memoryText(*device, recordAddress(0), 24),
            std::string("01A10000Alarm in zone 1\0", 24));
  EXPECT_EQ(memoryText(*device, recordAddress(2), 9), std::string("abx00000\0", 9));
  EXPECT_EQ(memoryText(*device, recordAddress(3), 22), std::string("02B1B200Power failure\0", 22));
  EXPECT_EQ(memoryText(*device, recordAddress(8), 32),
            std::string("06G1G2G3Speed limit exceeded 90\0", 32));
  // The memo shows the whole transfer, the last write confirmed, and the
  // action's summary after it.
  const QString memo = window->ui->Memo1->toPlainText();
  EXPECT_TRUE(memo.startsWith("==>$RLE,03FF*74")) << memo.left(40).toStdString();
  std::vector<std::string> memoLines;
  for (const QString& line : memo.trimmed().split('\n')) memoLines.push_back(line.toStdString());
  const ActionResult& result = window->lastResult();
  // The reply's own CR LF leaves an empty line before the summary.
  EXPECT_THAT(linesBeforeSummary(memoLines, result.kind, 2),
              testing::ElementsAre("<==$REE,OK*7a", ""));
  EXPECT_EQ(memoLines.back(), summaryLine(result));
  EXPECT_EQ(window->ui->Gauge1->value(), 9);
  EXPECT_EQ(result.kind, ActionKind::Records);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.port, "Com1");
  EXPECT_FALSE(result.written.empty());
  EXPECT_EQ(result.written.size(), result.confirmed.size()) << "every confirmed byte written";
}

TEST_F(RecordAction, TitleBarWritesNothing) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  whenEditorShown([](TFEdit& editor) {
    editor.DrawGrid1SetEditText(3, 1, "changed");
    editor.close();
  });
  window->ui->Edit2->trigger();
  EXPECT_EQ(editorsShown, 1);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Drop the changes?");
  EXPECT_EQ(device->memorySnapshot(), before);
  for (const std::string& line : device->receivedLines()) EXPECT_NE(line.rfind("$REE", 0), 0u);
  EXPECT_EQ(window->lastResult().kind, ActionKind::Records);
  EXPECT_EQ(window->lastResult().end, ActionEnd::Cancelled);
  EXPECT_TRUE(window->lastResult().written.empty());
}

TEST_F(RecordAction, DropDownItemStartsTheEditorToo) {
  whenEditorShown([](TFEdit& editor) { editor.close(); });
  // A different action object from the one the other tests trigger, but it must lead to the same
  // editor.
  window->Edit1->trigger();
  EXPECT_EQ(editorsShown, 1);
}

}  // namespace
}  // namespace tovral::test
