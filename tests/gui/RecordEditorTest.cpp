// The record editor window offscreen: its layout, the edit masks and what a
// change stores, the append, insert and delete rules, Write, and record
// files through Load and Save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "gui/UEdit.h"
#include "support/DeviceFixture.h"
#include "support/RecordPrint.h"
#include "support/ScriptedPrompts.h"
#include "ui_UEdit.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

// Appends the records in the order given, so record n of the list is element n of the braces in
// the test and sits on grid row n + 1.
RecordLists listsOf(const Records& records) {
  RecordLists lists;
  for (const auto& r : records) lists.append(r);
  return lists;
}

// The messages count from "0", which tells otherwise equal records apart after an insert or
// delete: grid row 2 starts out with message "1".
RecordLists numbered(int count) {
  RecordLists lists;
  for (int i = 0; i < count; ++i) lists.append({"05", "", std::to_string(i)});
  return lists;
}

// Members go in reverse order of declaration, so the window is destroyed while the scripted
// prompts and the temporary directory still exist. Keep window declared after them.
class RecordEditor : public ::testing::Test {
 protected:
  // The window is built but not shown. Tests that only read the layout, call slots or trigger
  // actions can leave it so; those that send keys or open a cell editor call show() first.
  void SetUp() override {
    window = std::make_unique<TFEdit>(nullptr);
    grid = window->ui->DrawGrid1;
  }

  // The ASSERT inside leaves only this helper, not the test that called it; a test goes on after a
  // window that was not exposed, with the failure recorded.
  void show() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Opens the in-place editor on a cell (grid coordinates) and returns it.
  QLineEdit* openEditor(int column, int row) {
    // Grid coordinates count the headers: column 0 and row 0 are the fixed cells, so column 3, row
    // 1 is the message of the first record, which the model knows as index (0, 2).
    window->setCurrentCell(column, row);
    grid->edit(grid->currentIndex());
    // An editor closed earlier may still be a child of the viewport until the event loop deletes
    // it, so a hidden one is passed over and the visible one taken.
    for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) return editor;
    // A fatal ASSERT cannot be used in a function that returns a value. The failure is recorded
    // here, and callers that go on to use the pointer mostly check it for null.
    ADD_FAILURE() << "no editor opened";
    return nullptr;
  }

  // Return ends the edit the way a user does. The pointer is not to be used afterwards: a test
  // that needs the cell again calls openEditor again.
  void closeEditor(QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Return); }

  QString status() const { return window->StatusPanel0->text(); }
  // Returns a copy, so each call shows the state at that moment; a copy kept from before a step
  // does not follow the window.
  Records records() const { return window->records().records(); }

  TempWorkDir dir;
  ScriptedPrompts prompts;
  std::unique_ptr<TFEdit> window;
  // Belongs to the window's ui and dies with it. A test that replaces window must set grid again,
  // or it points into the deleted one.
  QTableView* grid = nullptr;
};

TEST_F(RecordEditor, LayoutAsDesigned) {
  EXPECT_EQ(window->windowTitle(), "Edit");
  EXPECT_EQ(window->size(), QSize(403, 349));
  EXPECT_EQ(window->minimumSize(), QSize(403, 349)) << "resizable from the design's size up";
  EXPECT_GT(window->maximumSize().width(), 403);
  // The position comes from the current row and the total from the records, so a window without
  // records reads 1 of 0.
  EXPECT_EQ(status(), "Record 1 of 0");
  EXPECT_EQ(window->StatusPanel0->width(), 120);
  EXPECT_EQ(window->StatusPanel1->width(), 50);
  EXPECT_TRUE(window->StatusPanel1->text().isEmpty());

  struct Button {
    QAction* action;
    const char* caption;
    const char* hint;
  };
  // Caption and hint are separate texts: ToolButton2 reads "Insert" but its hint is "Add".
  // Comparing both catches a hint that falls back to the caption.
  const Button buttons[] = {{window->ui->ToolButton1, "Delete", "Delete"},
                            {window->ui->ToolButton2, "Insert", "Add"},
                            {window->ui->ToolButton4, "Write", "Write"},
                            {window->ui->ToolButton5, "Load", "Load"},
                            {window->ui->ToolButton6, "Save", "Save"}};
  // Seven actions are the five buttons and two separators, at positions 0 and 3.
  const QList<QAction*> order = window->ui->ToolBar1->actions();
  ASSERT_EQ(order.size(), 7);
  EXPECT_TRUE(order[0]->isSeparator());
  EXPECT_TRUE(order[3]->isSeparator());
  // The separators have no name to compare with, so they are taken from the list under test; what
  // this comparison checks is the place of the five buttons between them.
  const QList<QAction*> expectedOrder = {order[0],         buttons[0].action, buttons[1].action,
                                         order[3],         buttons[2].action, buttons[3].action,
                                         buttons[4].action};
  EXPECT_EQ(order, expectedOrder);
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.caption);
    EXPECT_EQ(b.action->text(), b.caption);
    EXPECT_EQ(b.action->toolTip(), b.hint);
    EXPECT_FALSE(b.action->icon().isNull());
    auto* button = qobject_cast<QToolButton*>(window->ui->ToolBar1->widgetForAction(b.action));
    ASSERT_NE(button, nullptr);
    // Two lower bounds, since the font of the machine decides the width of a caption: the designed
    // 58 pixels, and more where the text needs it.
    EXPECT_GE(button->width(), 58);
    EXPECT_GE(button->width(), button->sizeHint().width()) << "caption not cut";
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  }

  // The row height below can be measured only once a row exists, so one record is set first.
  window->setRecords(listsOf({{"01", "A1", "Alarm zone 1"}}));
  EXPECT_EQ(grid->verticalHeader()->width(), 15);
  // The narrow columns at least as wide as designed and as their captions;
  // the message column takes the rest of the row.
  EXPECT_GE(grid->columnWidth(0), 60);
  EXPECT_GE(grid->columnWidth(1), 60);
  // The three columns share 403 - 15 - 26 = 362 pixels. With the first two at their least width of
  // 60, the message column gets 242; wider captions in the first two take their extra from it.
  EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), 403 - 15 - 26);
  EXPECT_EQ(grid->rowHeight(0), 18);
  EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QAbstractItemModel* model = grid->model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Device ID");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Events");
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Message");
  EXPECT_TRUE(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(model->headerData(0, Qt::Vertical).toString().isEmpty()) << "no record numbers";
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), "Alarm zone 1");
  EXPECT_EQ(status(), "Record 1 of 1");
}

// The fixture's window was built in SetUp, before Vyxstr.ini was written, so it could not show the
// effect of the file. A second window is built after the write.
TEST_F(RecordEditor, NotLocalised) {
  dir.write("Vyxstr.ini", "[FEdit]\r\nFEdit=Bearbeiten\r\nToolButton1=Weg\r\n[Edit]\r\nEdit=X\r\n");
  TFEdit other(nullptr);
  EXPECT_EQ(other.windowTitle(), "Edit");
  EXPECT_EQ(other.ui->ToolButton1->text(), "Delete");
}

TEST_F(RecordEditor, EditMasksByColumnAndDeviceId) {
  struct Case {
    const char* id;
    const char* eventsMask;
  };
  // One C stands for one position. The match is by exact case: "ff" allows two characters of
  // events while "FF" falls to the default of six, as does an empty id.
  const Case cases[] = {{"01", "CC"},     {"ff", "CC"},     {"02", "CCCC"}, {"03", "CCCC"},
                        {"FF", "CCCCCC"}, {"05", "CCCCCC"}, {"", "CCCCCC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    window->setRecords(listsOf({{c.id, "", ""}}));
    EXPECT_EQ(window->DrawGrid1GetEditMask(1, 1), "CC");
    EXPECT_EQ(window->DrawGrid1GetEditMask(2, 1), c.eventsMask);
    EXPECT_EQ(window->DrawGrid1GetEditMask(3, 1), QString(23, 'C'));
  }
}

// The expected lengths follow the masks: 2 for the events of "01", 6 for those of "FF", 23 for a
// message and 2 for an id.
TEST_F(RecordEditor, EditorsTakeAsManyCharactersAsTheMaskHasPositions) {
  show();
  window->setRecords(listsOf({{"01", "A1", "m"}, {"FF", "", ""}}));
  struct Case {
    int column, row, length;
  };
  // The id last: a new id changes the events mask.
  for (const Case& c : {Case{2, 1, 2}, Case{3, 1, 23}, Case{2, 2, 6}, Case{1, 1, 2}}) {
    // Column and row in one number: 21 in a failure message is column 2, row 1.
    SCOPED_TRACE(c.column * 10 + c.row);
    QLineEdit* editor = openEditor(c.column, c.row);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), c.length);
    editor->selectAll();
    // Thirty characters exceed the longest mask of 23, so in each case the editor itself has to
    // stop the input.
    QTest::keyClicks(editor, QString(30, 'x'));
    EXPECT_EQ(editor->text().size(), c.length);
    closeEditor(editor);
  }
  EXPECT_EQ(records()[1].events, "xxxxxx");
  EXPECT_EQ(records()[0].message, std::string(23, 'x'));
}

// Each key stores at once, without waiting for Return. "F" is stored as "f", which has the
// six-position mask, so the events stay whole; "FF" is stored as "ff", whose mask has two
// positions, and A1B2C3 becomes A1. The mask has to follow the stored lower-case id, because "FF"
// as typed would allow six.
TEST_F(RecordEditor, TypingAnIdStoresItLowerCaseAndCutsTheEventsAtOnce) {
  show();
  window->setRecords(listsOf({{"05", "A1B2C3", "m"}}));
  QLineEdit* editor = openEditor(1, 1);
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "F");
  EXPECT_EQ(records()[0].id, "f");
  EXPECT_EQ(records()[0].events, "A1B2C3");
  QTest::keyClicks(editor, "F");
  EXPECT_EQ(editor->text(), "FF") << "the editor keeps what was typed";
  EXPECT_EQ(records()[0].id, "ff");
  EXPECT_EQ(records()[0].events, "A1") << "cut while the editor is still open";
  closeEditor(editor);
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, 1)).toString(), "A1");
}

// "02" allows four positions, so A1B2C3 is cut to A1B2. Going back to "05" opens six positions
// again but does not bring C3 back: the cut is made in the record, not just in the display.
TEST_F(RecordEditor, IdChangeFrom05To02AndBack) {
  show();
  window->setRecords(listsOf({{"05", "A1B2C3", "m"}}));
  QLineEdit* editor = openEditor(1, 1);
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "02");
  closeEditor(editor);
  EXPECT_EQ(records()[0].events, "A1B2");
  editor = openEditor(1, 1);
  editor->selectAll();
  QTest::keyClicks(editor, "05");
  closeEditor(editor);
  EXPECT_EQ(records()[0], (MessageRecord{"05", "A1B2", "m"}));
  editor = openEditor(2, 1);
  EXPECT_EQ(editor->maxLength(), 6) << "six positions again";
  closeEditor(editor);
}

TEST_F(RecordEditor, MessageStoredTrimmedEventsAsEntered) {
  show();
  window->setRecords(listsOf({{"05", "", ""}}));
  QLineEdit* editor = openEditor(3, 1);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "  Door open ");
  EXPECT_EQ(records()[0].message, "Door open");
  // Trimming is for the stored copy only. Were the trimmed text put back into the editor, the
  // blank typed after "open" would be lost before " now" arrives, and one blank would be left
  // where two were typed.
  QTest::keyClicks(editor, " now");
  EXPECT_EQ(editor->text(), "  Door open  now") << "blanks typed stay in the editor";
  EXPECT_EQ(records()[0].message, "Door open  now");
  closeEditor(editor);
  editor = openEditor(2, 1);
  // Unlike the id, events keep their case, and the blank inside stays too.
  QTest::keyClicks(editor, "aB c");
  closeEditor(editor);
  EXPECT_EQ(records()[0].events, "aB c");
}

TEST_F(RecordEditor, TypingOnTheGridStartsTheEditor) {
  show();
  window->setRecords(listsOf({{"05", "", "old"}}));
  window->setCurrentCell(3, 1);
  // The key that opens the editor also replaces the old text: the message becomes "N", not "oldN".
  QTest::keyClicks(grid, "N");
  EXPECT_TRUE(window->cellEditorOpen());
  EXPECT_EQ(records()[0].message, "N");
}

TEST_F(RecordEditor, KeysTypedRightAfterAClickOnTheCurrentCellReachIt) {
  show();
  window->setRecords(listsOf({{"05", "", "old"}}));
  window->setCurrentCell(1, 1);
  const QRect cell = grid->visualRect(grid->currentIndex());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  // Each key to where the user's keys go: the grid, then the editor it opened.
  for (char c : std::string("AB")) {
    // The focus is looked up anew for each key, because the first one opens an editor that takes
    // the focus. Sending both to the grid would not show whether the second key lands in that
    // editor. The grid is the fallback when no widget has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
    QTest::keyClicks(target, QString(QChar(c)));
  }
  EXPECT_EQ(records()[0].id, "ab");
}

// With two records, the first Down merely moves from row 1 to row 2; the second, pressed on the
// last row, appends. The new record is empty in all three fields.
TEST_F(RecordEditor, DownOnTheLastRowAppendsUpTo222) {
  show();
  window->setRecords(numbered(2));
  window->setCurrentCell(1, 1);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(window->records().count(), 2) << "not the last row";
  EXPECT_EQ(window->currentRow(), 2);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(window->records().count(), 3);
  EXPECT_EQ(window->currentRow(), 3) << "the grid moves onto the new row";
  EXPECT_EQ(records().back(), MessageRecord{});
  EXPECT_EQ(status(), "Record 3 of 3");

  window->setRecords(numbered(MaxRecords));
  // Rows count from 1, so the last record of a full list is on row MaxRecords itself. Down there
  // must leave the count alone.
  window->setCurrentCell(1, MaxRecords);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(window->records().count(), MaxRecords);
}

// Row 2 held the message "1". The result "typed", without the 1, shows that opening a cell selects
// its text, and that the text is stored in the old row, not in the one appended.
TEST_F(RecordEditor, DownInAnOpenEditorOnTheLastRowAppendsToo) {
  show();
  window->setRecords(numbered(2));
  QLineEdit* editor = openEditor(3, 2);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "typed");
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(window->records().count(), 3);
  EXPECT_EQ(records()[1].message, "typed");
}

TEST_F(RecordEditor, ClosingWithAnOpenEditorKeepsWhatWasTyped) {
  show();
  window->setRecords(numbered(2));
  QLineEdit* editor = openEditor(3, 1);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "kept");
  window->close();
  // Closing does not delete the window object, so its records can still be read and it can be
  // shown again below.
  EXPECT_EQ(records()[0].message, "kept");
  show();
  editor = openEditor(3, 2);
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "late");
  window.reset();  // with an editor open: no commit into a window half gone
}

TEST_F(RecordEditor, InsertBeforeTheCurrentRecordUpTo222) {
  show();
  window->setRecords(numbered(3));
  window->setCurrentCell(3, 2);
  window->ui->ToolButton2->trigger();
  // The empty record takes the place of the current one, which moves down with all after it. The
  // current row stays 2 and so now stands on the new record.
  EXPECT_EQ(records(), (Records{{"05", "", "0"}, {}, {"05", "", "1"}, {"05", "", "2"}}));
  EXPECT_EQ(window->currentRow(), 2);
  EXPECT_EQ(status(), "Record 2 of 4");
  // The key does the same as the button, again at row 2: two empty records now lie at indexes 1
  // and 2, and message "1" has moved on to index 3.
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(window->records().count(), 5);
  EXPECT_EQ(records()[1], MessageRecord{});
  EXPECT_EQ(records()[3], (MessageRecord{"05", "", "1"}));

  window->setRecords(numbered(MaxRecords));
  window->setCurrentCell(1, 5);
  // At the limit both ways in, button and key, must refuse.
  window->ui->ToolButton2->trigger();
  QTest::keyClick(grid, Qt::Key_Insert);
  EXPECT_EQ(window->records().count(), MaxRecords);
}

TEST_F(RecordEditor, DeleteRemovesTheCurrentRecordButNeverTheLast) {
  show();
  window->setRecords(numbered(3));
  window->setCurrentCell(1, 2);
  window->ui->ToolButton1->trigger();
  EXPECT_EQ(records(), (Records{{"05", "", "0"}, {"05", "", "2"}}));
  // Which row becomes current after a delete is left open here; the test only asks that the status
  // line agrees with the window's own row.
  EXPECT_EQ(status(), QString("Record %1 of 2").arg(window->currentRow()));
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(window->records().count(), 1);
  // With one record left, button and key both do nothing, so the list cannot be emptied by
  // deleting.
  window->ui->ToolButton1->trigger();
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(window->records().count(), 1);
}

TEST_F(RecordEditor, DeleteKeyInAnOpenEditorDeletesNoRecordTheButtonDoes) {
  show();
  window->setRecords(numbered(3));
  QLineEdit* editor = openEditor(3, 1);
  ASSERT_NE(editor, nullptr);
  // Placing the cursor drops the selection, so Delete acts on the character after it: the message
  // "0" becomes empty, and the key has been used up by the editor.
  editor->setCursorPosition(0);
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(window->records().count(), 3);
  EXPECT_EQ(editor->text(), "");
  // Even when the key reaches the grid itself.
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(window->records().count(), 3);
  // The button is an explicit command for the record and works even while the cell editor is open.
  window->ui->ToolButton1->trigger();
  EXPECT_EQ(window->records().count(), 2);
}

TEST_F(RecordEditor, WriteEndsWithOkTheTitleBarWithout) {
  RecordLists lists = listsOf({{"01", "A1", "x"}});
  prompts.answerMessage(PromptButton::Yes);  // Write: "Save?"
  // edit() does not return until the window is closed, so what the user does must be queued
  // beforehand; the timer fires inside the event loop that edit() runs.
  QTimer::singleShot(0, window.get(), [this] {
    window->DrawGrid1SetEditText(3, 1, "changed");
    window->ui->ToolButton4->trigger();
  });
  EXPECT_TRUE(window->edit(lists));
  EXPECT_EQ(window->result(), 1);
  // After Write the caller's list holds the edited records. The second round below starts from
  // them and, closed without Write, must leave them as they are: "dropped" never reaches lists.
  EXPECT_EQ(lists.records(), (Records{{"01", "A1", "changed"}}));

  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  QTimer::singleShot(0, window.get(), [this] {
    window->DrawGrid1SetEditText(3, 1, "dropped");
    window->close();
  });
  EXPECT_FALSE(window->edit(lists));
  EXPECT_EQ(lists.records(), (Records{{"01", "A1", "changed"}}));
  // The prompts add up over both rounds: the question of Write comes first, then the one of the
  // title bar.
  ASSERT_EQ(prompts.messages().size(), 2u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Save?");
  EXPECT_EQ(prompts.messages()[0].request.detail,
            "The device will change (1 change):\nRecord 1: message \"x\" -> message \"changed\"");
  EXPECT_EQ(prompts.messages()[1].request.text, "Drop the changes?");
}

// The ways to close the window without Write.
enum class CloseWay { Escape, TitleBar };

// With records that differ from the ones given, Esc and the title bar ask
// before dropping them: Yes closes, No keeps the window open with the edits.
// Unchanged, both close without a word.
TEST_F(RecordEditor, ClosingWithoutWriteAsksBeforeDroppingChanges) {
  const RecordLists given = listsOf({{"01", "A1", "Alarm"}, {"05", "", "Armed"}});
  for (const bool changed : {false, true})
    for (const CloseWay way : {CloseWay::Escape, CloseWay::TitleBar})
      for (const PromptButton answer : {PromptButton::Yes, PromptButton::No}) {
        SCOPED_TRACE(std::string(changed ? "changed, " : "unchanged, ") +
                     (way == CloseWay::Escape ? "Esc" : "title bar") +
                     (answer == PromptButton::Yes ? ", Yes" : ", No"));
        // Each of the eight combinations gets a new window, so neither edits nor a closed state
        // carry over. The grid pointer has to follow, as the old grid went with the old window.
        window = std::make_unique<TFEdit>(nullptr);
        grid = window->ui->DrawGrid1;
        window->setRecords(given);
        show();
        RecordLists expected = given;
        if (changed) {
          QLineEdit* editor = openEditor(3, 2);
          ASSERT_NE(editor, nullptr);
          editor->selectAll();
          QTest::keyClicks(editor, "Disarmed");
          closeEditor(editor);
          // The list counts from 0 where the grid counts from 1: this is the cell at row 2 edited
          // above.
          expected.setMessage(1, "Disarmed");
          ASSERT_EQ(window->records(), expected);
        }
        // New prompts for each combination, so the number of questions counts from zero. The
        // answer is scripted for the unchanged case too, where no question may come to use it.
        ScriptedPrompts asked;
        asked.answerMessage(answer);
        if (way == CloseWay::Escape) QTest::keyClick(grid, Qt::Key_Escape);
        if (way == CloseWay::TitleBar) {
          // close() returns false when the close is refused, which is the case only for changed
          // records answered with No.
          EXPECT_EQ(window->close(), !changed || answer == PromptButton::Yes);
        }

        ASSERT_EQ(asked.messages().size(), changed ? 1u : 0u);
        if (changed) {
          const MessageRequest question = asked.messages()[0].request;
          EXPECT_EQ(question.title, "QUESTION");
          EXPECT_EQ(question.text, "Drop the changes?");
          EXPECT_EQ(question.buttons,
                    (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));
          EXPECT_EQ(question.defaultButton, PromptButton::No);
        }
        const bool closes = !changed || answer == PromptButton::Yes;
        EXPECT_EQ(window->isVisible(), !closes);
        if (closes) {
          // Rejected is how the caller tells this end from Write, which leaves the result at 1.
          EXPECT_EQ(window->result(), QDialog::Rejected);
        }
        EXPECT_EQ(window->records(), expected) << "the edits stay until the window goes";
        EXPECT_TRUE(asked.unexpected().empty());
      }
}

// A change is a record that differs from the ones given, whatever made it:
// typed, inserted, deleted, appended or loaded; a text typed back is none.
TEST_F(RecordEditor, WhatCountsAsAChangeWhenClosingWithoutWrite) {
  // Two records are needed: a list with a single one would refuse the delete case below.
  const RecordLists given = listsOf({{"01", "A1", "Alarm"}, {"05", "", "Armed"}});
  // Holds just the first of the two given records, so loading it is a change although the record
  // in it is the same.
  dir.write("other.eep", "01\tA1\tAlarm\r\n");
  struct Case {
    const char* legend;
    // Takes the prompts so that a case can script a file name before it acts. The lambdas capture
    // the fixture and read window and grid when called, so they reach the window built for their
    // case, not the one present when the table was made.
    std::function<void(ScriptedPrompts&)> edit;
    bool asks;
  };
  const Case cases[] = {
      {"nothing", [](ScriptedPrompts&) {}, false},
      {"a message typed back",
       [this](ScriptedPrompts&) {
         // The records are compared with the ones given, so the detour over "Other" leaves no
         // trace. A flag set on each edit would ask here.
         window->DrawGrid1SetEditText(3, 1, "Other");
         window->DrawGrid1SetEditText(3, 1, "Alarm");
       },
       false},
      {"a record inserted", [this](ScriptedPrompts&) { window->ui->ToolButton2->trigger(); }, true},
      {"a record deleted", [this](ScriptedPrompts&) { window->ui->ToolButton1->trigger(); }, true},
      {"a record appended",
       [this](ScriptedPrompts&) {
         window->setCurrentCell(1, 2);
         QTest::keyClick(grid, Qt::Key_Down);
       },
       true},
      {"a file loaded",
       [this](ScriptedPrompts& asked) {
         asked.answerFile(dir.file("other.eep"));
         window->ui->ToolButton5->trigger();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    window = std::make_unique<TFEdit>(nullptr);
    grid = window->ui->DrawGrid1;
    window->setRecords(given);
    show();
    ScriptedPrompts asked;
    c.edit(asked);
    // No keeps the window open, so its visibility afterwards matches whether a question was
    // expected. Where none is, no answer is scripted and a stray question shows up in the texts.
    if (c.asks) asked.answerMessage(PromptButton::No);
    window->close();
    std::vector<std::string> texts;
    for (const auto& m : asked.messages()) texts.push_back(m.request.text);
    EXPECT_EQ(texts,
              c.asks ? std::vector<std::string>{"Drop the changes?"} : std::vector<std::string>{});
    EXPECT_EQ(window->isVisible(), c.asks);
    EXPECT_TRUE(asked.unexpected().empty());
  }
}

TEST_F(RecordEditor, SaveThenLoadGivesBackTheRecords) {
  // The empty record in the middle must survive the round trip: it is saved as a line of two TABs,
  // not skipped.
  const RecordLists saved =
      listsOf({{"01", "A1", "Alarm zone 1"}, {"", "", ""}, {"ff", "E1", "Armed"}});
  window->setRecords(saved);
  prompts.answerFile(dir.file("r.eep"));
  window->ui->ToolButton6->trigger();
  EXPECT_EQ(dir.read("r.eep"), "01\tA1\tAlarm zone 1\r\n\t\t\r\nff\tE1\tArmed\r\n");

  // Five other records take the place of the saved ones first, so that the comparison below can
  // succeed only through the load.
  window->setRecords(numbered(5));
  prompts.answerFile(dir.file("r.eep"));
  window->ui->ToolButton5->trigger();
  EXPECT_EQ(window->records().records(), saved.records());
  EXPECT_EQ(grid->model()->rowCount(), 3);
  // The window counts the header row as well: three records in the model make four grid rows.
  EXPECT_EQ(window->rowCount(), 4);
  EXPECT_EQ(status(), "Record 1 of 3");

  const auto files = prompts.files();
  ASSERT_EQ(files.size(), 2u);
  for (const FileRequest& f : files) {
    EXPECT_EQ(f.filter, "EEPROM|*.eep");
    EXPECT_EQ(f.defaultSuffix, "eep");
    EXPECT_EQ(f.directory, ".");
    EXPECT_EQ(f.initialName, "*.eep");
    EXPECT_FALSE(f.confirmOverwrite);
  }
  // The requests are otherwise alike; the first is from Save, the second from Load.
  EXPECT_TRUE(files[0].save);
  EXPECT_FALSE(files[1].save);
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(RecordEditor, LoadEdgeCases) {
  struct Case {
    const char* legend;
    std::string content;
    int count;
    MessageRecord last;
    const char* says;  // what the message names; nullptr for no message
  };
  std::string lines300;
  for (int i = 1; i <= 300; ++i) lines300 += "05\t\tline " + std::to_string(i) + "\r\n";
  // An empty file still yields one empty record. Only the first two TABs split a line, so the
  // rest, "c" TAB "d", is the message. Loaded text is not treated like typed text: "FF" keeps its
  // capitals, eight characters of events stay and blanks are not trimmed.
  const Case cases[] = {
      {"empty file", "", 1, {}, "the file holds no record"},
      {"empty line at the end", "01\tA1\tx\r\n\r\n", 2, {}, "line 2: not <id> TAB"},
      {"300 lines", lines300, MaxRecords, {"05", "", "line 222"}, "line 223: more than 222"},
      {"four fields", "a\tb\tc\td\r\n", 1, {"a", "b", "c\td"}, nullptr},
      {"LF line ends", "01\tA1\tx\n02\tB1\ty\n", 2, {"02", "B1", "y"}, nullptr},
      {"a line without TAB, escaped",
       "01\tA1\tx\n\x1B[2J\n",
       2,
       {"", "", "\x1B[2J"},
       "line 2: not <id> TAB <events> TAB <message>: \"\\x1B[2J\""},
      {"taken as they stand",
       "FF\tABCDEFGH\t  spaced  \r\n",
       1,
       {"FF", "ABCDEFGH", "  spaced  "},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    dir.write("in.eep", c.content);
    // Four records are set before each load. No case expects four, so a load that did nothing
    // would fail the count.
    window->setRecords(numbered(4));
    prompts.answerFile(dir.file("in.eep"));
    // The prompts collect messages over all cases; the count taken before the load shows whether
    // this case added one.
    const std::size_t asked = prompts.messages().size();
    if (c.says) prompts.answerMessage(PromptButton::Ok);
    window->ui->ToolButton5->trigger();
    EXPECT_EQ(window->records().count(), c.count);
    EXPECT_EQ(records().back(), c.last);
    EXPECT_EQ(grid->model()->rowCount(), c.count);
    const auto messages = prompts.messages();
    ASSERT_EQ(messages.size(), asked + (c.says ? 1 : 0));
    if (c.says) {
      // Refers into the local copy of the messages, which lives to the end of this pass.
      const MessageRequest& box = messages.back().request;
      EXPECT_EQ(box.icon, PromptIcon::Warning);
      EXPECT_NE(box.text.find("in.eep"), std::string::npos) << box.text;
      EXPECT_NE(box.detail.find(c.says), std::string::npos) << box.detail;
    }
  }
  EXPECT_TRUE(prompts.unexpected().empty());
  // An id FF loaded gets the six-position mask.
  EXPECT_EQ(window->DrawGrid1GetEditMask(2, 1), "CCCCCC");
}

TEST_F(RecordEditor, LoadCancelledOrFailingLeavesTheRecords) {
  window->setRecords(numbered(4));
  // No file name stands for a dialog that was cancelled: no change and no message.
  prompts.answerFile(std::nullopt);
  window->ui->ToolButton5->trigger();
  EXPECT_EQ(window->records().count(), 4);
  EXPECT_TRUE(prompts.messages().empty());

  prompts.answerFile(dir.file("missing.eep"));
  prompts.answerMessage(PromptButton::Ok);
  window->ui->ToolButton5->trigger();
  EXPECT_EQ(window->records().records(), numbered(4).records());
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  // An error, not a warning as in the edge cases above: there the file was read and records were
  // taken from it, here nothing was loaded and the old four remain.
  EXPECT_EQ(box.icon, PromptIcon::Error);
  EXPECT_EQ(box.title, applicationTitle());
  EXPECT_NE(box.text.find("missing.eep"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("No such file or directory"), std::string::npos) << box.text;
}

TEST_F(RecordEditor, SaveThatFailsIsShown) {
  window->setRecords(numbered(2));
  prompts.answerFile(std::nullopt);
  window->ui->ToolButton6->trigger();
  EXPECT_TRUE(prompts.messages().empty());

  // A device node is no file to replace: the store's refusal is what the box says.
  prompts.answerFile("/dev/full");
  prompts.answerMessage(PromptButton::Ok);
  window->ui->ToolButton6->trigger();
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.icon, PromptIcon::Error);
  // On Linux a write to /dev/full fails for lack of space. The text names the kind of file
  // instead, so the refusal comes from the check of the target.
  EXPECT_EQ(prompts.messages()[0].request.text,
            "Cannot write /dev/full: it is a device node, not a regular file.");
}

// A DEL byte (the one control byte the device's records can hold, since
// reading turns the others into spaces) and control bytes of a loaded file
// show escaped in the grid and in the cell editor. A cell opened and closed
// without a change keeps its bytes; escapes kept in an edited cell stand for
// their bytes again.
TEST_F(RecordEditor, ControlBytesShowEscapedAndKeepTheirBytes) {
  // In these literals a hex escape runs on over hex digits: "\x7F" ends at the y, but a letter
  // from a to f there would be taken into the escape. The id is two bytes long and shows as five
  // characters.
  window->setRecords(listsOf({{"0\x7F", "A1", "x\x7Fy\x1B[2J"}, {"02", "B1B2", "plain"}}));
  show();
  const QModelIndex message = grid->model()->index(0, 2);
  EXPECT_EQ(grid->model()->data(message, Qt::DisplayRole).toString(), QString("x\\x7Fy\\x1B[2J"));
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0), Qt::DisplayRole).toString(),
            QString("0\\x7F"));

  // Opened and closed without a change, the editor holds the whole text.
  QLineEdit* editor = openEditor(3, 1);
  ASSERT_NE(editor, nullptr);
  // The editor must hold the escaped text whole. The id further down shows five characters where
  // its mask has two positions; cut to the mask, it would lose its DEL byte on closing.
  EXPECT_EQ(editor->text(), QString("x\\x7Fy\\x1B[2J"));
  closeEditor(editor);
  QLineEdit* idEditor = openEditor(1, 1);
  ASSERT_NE(idEditor, nullptr);
  EXPECT_EQ(idEditor->text(), QString("0\\x7F"));
  closeEditor(idEditor);
  EXPECT_EQ(records()[0], (MessageRecord{"0\x7F", "A1", "x\x7Fy\x1B[2J"}));

  // A character typed at the end; the escapes before it stay bytes.
  editor = openEditor(3, 1);
  ASSERT_NE(editor, nullptr);
  // Moves to the end without a selection; otherwise "z" would replace the whole text that opening
  // had selected.
  editor->end(false);
  QTest::keyClicks(editor, "z");
  closeEditor(editor);
  // The escapes are turned back into bytes when the edited text is stored: one DEL and one ESC,
  // not the characters that spell them, with the z after them.
  EXPECT_EQ(records()[0].message, "x\x7Fy\x1B[2Jz");
  EXPECT_EQ(records()[1], (MessageRecord{"02", "B1B2", "plain"}));
}

}  // namespace
}  // namespace tovral::test
