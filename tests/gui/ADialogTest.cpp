// The command and event table dialog as the user meets it: layout and
// captions, the grid of check marks, toggling by double click and space with
// the row limits, "Save?" on OK, and .cfc / .cfe files. Modal questions are
// answered by script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/UADialog.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UADialog.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;

// Drives TADialog with simulated mouse and key events and checks the result in two ways: the row
// values from its table, and the pixels the grid really draws. The fixture owns a temporary
// folder, a queue of scripted answers and the current dialog. The order matters: Vyxstr.ini is
// written before a dialog is opened, and answers are queued before the click that raises the
// question. Row numbers count from 1 throughout, with the title row as row 0, while the Qt model
// and the value array count from 0.
std::string captions(const char* section, int count, int left = 0) {
  std::string text = std::string("[") + section + "]\r\n";
  for (int i = 1; i <= count; ++i)
    if (i != left) text += "L" + std::to_string(i) + "=Caption " + std::to_string(i) + "\r\n";
  return text;
}

class ADialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both sections are complete by default, 35 commands and 25 events; a test that needs other
    // captions overwrites the file before it calls open().
    dir.write("Vyxstr.ini", captions("Commands", 35) + captions("Events", 25));
  }

  // A fresh dialog in the given mode, shown and active.
  void open(int mode) {
    // Calling open() again replaces the previous dialog, so a test can go through several modes or
    // cases, each with a table of its own.
    dlg = std::make_unique<TADialog>(nullptr);
    dlg->SetMode(mode);
    dlg->show();
    dlg->activateWindow();
    // Focus checks and the active palette colours depend on the window being active, which the
    // window system may grant with a delay.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }

  QTableWidget* grid() const { return dlg->ui->StringGrid1; }
  QPushButton* button(const char* name) const {
    auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }

  // The centre of a cell in the design's numbering (row 1 is the first data row).
  QPoint cellCentre(int column, int row) const {
    // The titles live in the header and not in the model, so row 1 here is model row 0.
    const QModelIndex index = grid()->model()->index(row - 1, column);
    // Scrolling must come before visualRect(), whose result is relative to the viewport: the
    // centre of a row out of view would lie outside it and the click would miss.
    grid()->scrollTo(index);
    return grid()->visualRect(index).center();
  }

  void clickCell(int column, int row) {
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(column, row));
  }
  void doubleClickCell(int column, int row) {
    // The point is worked out once, so the click that chooses the cell and the double click that
    // toggles it land on the same spot.
    const QPoint at = cellCentre(column, row);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
  }
  void pressSpace() {
    // The grid needs the focus first, since a space on a focused button would press that button
    // instead.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Space);
  }

  // Row 25, for example, is read from RowValues[24].
  std::uint8_t value(int row) const { return dlg->table().RowValues[row - 1]; }

  // The keys of the command rows from index `from` on, each 00.
  static std::string rest(std::size_t from) {
    // The index counts from 0, so rest(1) leaves out just the first key and rest(5) the first
    // five. Tests use it to complete a file, because a load is refused when row keys are lacking.
    std::string text;
    for (std::size_t i = from; i < CommandTable.size(); ++i)
      text += std::string(CommandTable[i].name) + "=00\r\n";
    return text;
  }

  // How many pixels of the cell as drawn pass the test.
  template <class Test>
  int pixelsIn(int column, int row, Test test) {
    const QModelIndex index = grid()->model()->index(row - 1, column);
    grid()->scrollTo(index);
    // Pending scroll and layout events are handled before the picture is taken, so that the cell
    // rectangle and the image agree.
    QCoreApplication::processEvents();
    const QImage image = grid()->viewport()->grab().toImage();
    const QRect cell = grid()->visualRect(index);
    // On a scaled display the image has more pixels than the widget has points. At scale 2 the
    // point (10, 20) is read from pixel (20, 40). One sample is taken per point, so the count does
    // not grow with the scale.
    const qreal scale = image.devicePixelRatio();
    int count = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (test(image.pixelColor(int(x * scale), int(y * scale)))) ++count;
    return count;
  }

  // Whether the cell shows the green check mark.
  bool showsCheckMark(int column, int row) {
    return pixelsIn(column, row, [](const QColor& c) {
             // White fails on red and blue, black and dark greys fail on green. Asking for at
             // least 6 such pixels keeps a few stray ones from counting as a mark.
             return c.green() > 100 && c.red() < 90 && c.blue() < 90;
           }) >= 6;
  }

  // Members are destroyed in reverse order, so the dialog goes first, then the prompts and the
  // folder.
  TempWorkDir dir;
  ScriptedPrompts prompts;
  std::unique_ptr<TADialog> dlg;
};

// --- layout and captions -------------------------------------------------------

TEST_F(ADialogTest, WindowGridAndButtons) {
  dlg = std::make_unique<TADialog>(nullptr);
  EXPECT_EQ(dlg->objectName(), "ADialog");
  EXPECT_EQ(dlg->size(), QSize(438, 408));
  EXPECT_EQ(dlg->minimumSize(), QSize(438, 408)) << "resizable from the design's size up";
  EXPECT_GT(dlg->maximumSize().height(), 408);
  EXPECT_EQ(grid()->objectName(), "StringGrid1");
  EXPECT_EQ(grid()->geometry(), QRect(0, 0, 438, 345));
  // Before its mode is set: 6 columns and 36 rows, the title row included.
  EXPECT_EQ(grid()->columnCount(), 6);
  EXPECT_EQ(grid()->rowCount() + 1, 36);
  EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid()->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(grid()->showGrid());
  EXPECT_EQ(grid()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
  EXPECT_EQ(grid()->rowHeight(0), 18);
  EXPECT_TRUE(grid()->font().bold());
  EXPECT_EQ(grid()->font().pixelSize(), 11);
  EXPECT_EQ(dlg->ImageList1[0].size(), QSize(16, 16));
  EXPECT_EQ(dlg->ImageList1[1].size(), QSize(16, 16));

  EXPECT_EQ(button("BitBtn1")->text(), "Load");
  EXPECT_EQ(button("BitBtn2")->text(), "Save");
  EXPECT_EQ(button("OKBtn")->text(), "OK");
  EXPECT_EQ(button("CancelBtn")->text(), "Cancel");
  EXPECT_TRUE(button("OKBtn")->isDefault());
  EXPECT_LT(button("BitBtn1")->x(), button("OKBtn")->x());
  EXPECT_GE(button("OKBtn")->y(), 345);

  dlg->SetMode(kCommandMode);
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  EXPECT_EQ(QApplication::focusWidget(), button("OKBtn"));
  // Tab order: OK, Cancel, grid, Load, Save.
  for (QWidget* next : std::vector<QWidget*>{button("CancelBtn"), grid(), button("BitBtn1"),
                                             button("BitBtn2"), button("OKBtn")}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

TEST_F(ADialogTest, CommandModeRowsTitlesAndWidths) {
  open(kCommandMode);
  EXPECT_EQ(dlg->windowTitle(), "Config for COMMAND ");
  ASSERT_EQ(grid()->rowCount() + 1, 36);
  ASSERT_EQ(grid()->columnCount(), 6);
  QStringList titles;
  // Column 0 holds the captions, so the bit titles start at column 1.
  for (int c = 1; c < 6; ++c) titles << grid()->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titles, QStringList({"Reply", "U4", "U3", "U2", "U1"}));
  EXPECT_EQ(grid()->columnWidth(0), 160);
  for (int c = 1; c < 6; ++c) EXPECT_EQ(grid()->columnWidth(c), 50);
  EXPECT_EQ(grid()->item(0, 0)->text(), "Caption 1");
  EXPECT_EQ(grid()->item(34, 0)->text(), "Caption 35");
  // The caption cells never become current, yet their text is not greyed.
  const QColor text = grid()->palette().color(QPalette::Active, QPalette::Text);
  // Only exact matches count, as smoothed glyph edges blend with the background; more than 10 of
  // them show that the text is drawn in the normal colour.
  EXPECT_GT(pixelsIn(0, 1, [&text](const QColor& c) { return c == text; }), 10);
  // Clicking the caption in row 3 leaves the current cell where it started, at column 1 of row 1.
  clickCell(0, 3);
  EXPECT_EQ(dlg->currentColumn(), 1);
  EXPECT_EQ(dlg->currentRow(), 1);
  EXPECT_EQ(dlg->table().RowNames[34], "GPRS_OFFLINE_CFG");
}

TEST_F(ADialogTest, EventModeRowsTitlesAndWidths) {
  // This replaces the file from SetUp(). The window title stays fixed in event mode even though a
  // caption is supplied, while the button takes its caption from the file.
  dir.write("Vyxstr.ini",
            "[ADialog]\r\nADialog=Localised\r\nBitBtn1=Open\r\n" + captions("Events", 25));
  open(kEventMode);
  EXPECT_EQ(dlg->windowTitle(), "Config for EVENT");  // over the localised caption
  EXPECT_EQ(button("BitBtn1")->text(), "Open");
  ASSERT_EQ(grid()->rowCount() + 1, 26);
  ASSERT_EQ(grid()->columnCount(), 5);
  QStringList titles;
  for (int c = 1; c < 5; ++c) titles << grid()->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titles, QStringList({"U4", "U3", "U2", "U1"}));
  EXPECT_EQ(grid()->columnWidth(0), 210);
  EXPECT_EQ(grid()->item(24, 0)->text(), "Caption 25");
  // This entry's name ends in a space, yet the saved file must hold the key without it, as
  // SavedFileLoadsBackInAnotherDialog expects.
  EXPECT_EQ(dlg->table().RowNames[24], "FORCE_OFFLINE_CFG ");
}

TEST_F(ADialogTest, CommandCaptionComesFromTheLocalisationFile) {
  // The section and keys are deliberately in another case than the object names, ADialog and
  // OKBtn, so the lookup has to ignore case.
  dir.write("Vyxstr.ini", "[adialog]\r\nADIALOG=Commands of the device\r\nokbtn=Fine\r\n");
  open(kCommandMode);
  EXPECT_EQ(dlg->windowTitle(), "Commands of the device");
  EXPECT_EQ(button("OKBtn")->text(), "Fine");
}

TEST_F(ADialogTest, WithoutCaptionsTheNamelessRowsStay) {
  // The relative path works because the temporary folder is the working directory.
  std::remove("Vyxstr.ini");
  open(kCommandMode);
  EXPECT_EQ(grid()->rowCount() + 1, 36);
  EXPECT_EQ(grid()->item(0, 0)->text(), "");
  // The table counts no named rows while the grid still shows 35, so code that walks the rows must
  // not treat the two counts as equal.
  EXPECT_EQ(dlg->table().rowCount(), 0);
  doubleClickCell(2, 35);
  EXPECT_EQ(value(35), 0);  // row 35 takes only Reply and U1
  doubleClickCell(1, 35);
  EXPECT_EQ(value(35), 0x10);
}

// --- toggling --------------------------------------------------------------------

struct ToggleCase {
  const char* legend;
  int mode;
  int missing;  // caption index left out, 0 for none
  int column;
  int row;
  std::uint8_t bit;  // 0 when the toggle is refused
  const char* name;  // the entry of that row
};

TEST_F(ADialogTest, TogglesFollowTheRowLimitsByDoubleClickAndSpace) {
  // In command mode columns 1 to 5 stand for 0x10, 0x08, 0x04, 0x02 and 0x01; event mode has no
  // Reply column, so column 1 is 0x08. The limits go by row position and not by entry: without L5,
  // GET_ROUTE_CFG moves up from row 32 to row 31 and accepts U4 there, while GET_LOG_CFG, now in
  // row 32, refuses it.
  const ToggleCase cases[] = {
      {"U4 of command row 31", kCommandMode, 0, 2, 31, 0x08, "CHANGE_PIN_CFG"},
      {"U4 of command row 32", kCommandMode, 0, 2, 32, 0, "GET_ROUTE_CFG"},
      {"U2 of command row 32", kCommandMode, 0, 4, 32, 0, "GET_ROUTE_CFG"},
      {"Reply of command row 32", kCommandMode, 0, 1, 32, 0x10, "GET_ROUTE_CFG"},
      {"U1 of command row 32", kCommandMode, 0, 5, 32, 0x01, "GET_ROUTE_CFG"},
      {"U4 of row 31 without L5", kCommandMode, 5, 2, 31, 0x08, "GET_ROUTE_CFG"},
      {"U4 of row 32 without L5", kCommandMode, 5, 2, 32, 0, "GET_LOG_CFG"},
      {"U1 of row 32 without L5", kCommandMode, 5, 5, 32, 0x01, "GET_LOG_CFG"},
      {"U4 of event row 20", kEventMode, 0, 1, 20, 0x08, "BLOCK_ON_CFG"},
      {"U4 of event row 21", kEventMode, 0, 1, 21, 0, "GPRS_ERR_CFG"},
      {"U1 of event row 21", kEventMode, 0, 4, 21, 0x01, "GPRS_ERR_CFG"},
      {"U3 of event row 20 without L5", kEventMode, 5, 2, 20, 0x04, "GPRS_ERR_CFG"},
      {"U3 of event row 21 without L5", kEventMode, 5, 2, 21, 0, "ROUTE_UPLOAD_ERR_CFG"},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.legend);
    const char* section = c.mode == kCommandMode ? "Commands" : "Events";
    // Written afresh for each case, since the one before may have left out a caption.
    dir.write("Vyxstr.ini", captions(section, c.mode == kCommandMode ? 35 : 25, c.missing));
    open(c.mode);
    EXPECT_EQ(dlg->table().RowNames[c.row - 1], c.name);

    doubleClickCell(c.column, c.row);
    // A refused toggle still makes the cell current; only its value stays as it was.
    EXPECT_EQ(dlg->currentColumn(), c.column);
    EXPECT_EQ(dlg->currentRow(), c.row);
    EXPECT_EQ(value(c.row), c.bit);
    EXPECT_EQ(showsCheckMark(c.column, c.row), c.bit != 0);
    // Space acts on the cell chosen by the double click. An allowed bit goes off and on again, for
    // example 0x08, 0, 0x08; a refused one stays 0 throughout.
    pressSpace();
    EXPECT_EQ(value(c.row), 0);
    pressSpace();
    EXPECT_EQ(value(c.row), c.bit);
    // No other row may change, which would reveal a toggle applied to a shifted row index.
    for (int r = 1; r <= dlg->table().rowCount(); ++r) {
      if (r == c.row) continue;
      ASSERT_EQ(value(r), 0) << "row " << r;
    }
  }
}

TEST_F(ADialogTest, SpaceBeforeAnyCellWasChosenTogglesTheFirstDataCell) {
  for (int mode : {kCommandMode, kEventMode}) {
    open(mode);
    // No click comes first, so this relies on a new dialog starting at column 1 of row 1, whose
    // bit differs between the modes.
    pressSpace();
    EXPECT_EQ(value(1), mode == kCommandMode ? 0x10 : 0x08);  // "Reply" or "U4"
  }
}

TEST_F(ADialogTest, OtherKeysToggleNothing) {
  open(kCommandMode);
  grid()->setFocus();
  // None of these characters may change a value or start an edit, while the Down key after them
  // still has to move from row 1 to row 2.
  for (char c : std::string("xX1+")) QTest::keyClick(grid(), c);
  QTest::keyClick(grid(), Qt::Key_Down);
  EXPECT_EQ(dlg->currentRow(), 2) << "navigation still works";
  for (int r = 1; r <= 35; ++r) EXPECT_EQ(value(r), 0);
}

TEST_F(ADialogTest, DoubleClickOnATitleTogglesTheCurrentCellWithoutMovingIt) {
  open(kCommandMode);
  clickCell(3, 2);
  // The rectangle covers the title of column 5, U1, using the column width of 50. The current cell
  // is in column 3, so a toggle at the clicked column would give 0x01 instead of the expected
  // 0x04.
  const QRect title(grid()->horizontalHeader()->sectionViewportPosition(5), 0, 50,
                    grid()->horizontalHeader()->height());
  QTest::mouseClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, title.center());
  QTest::mouseDClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, title.center());
  EXPECT_EQ(dlg->currentColumn(), 3);
  EXPECT_EQ(dlg->currentRow(), 2);
  EXPECT_EQ(value(2), 0x04);
  // A caption cell cannot become current either.
  QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(0, 5));
  EXPECT_EQ(dlg->currentRow(), 2);
  // The double click on the caption acts on the current cell as well, which takes 0x04 back to 0.
  EXPECT_EQ(value(2), 0x00);
}

TEST_F(ADialogTest, HiddenBitsPassThroughAndShowNoMark) {
  open(kCommandMode);
  TableRows rows = dlg->table();
  // 0xE5 is 1110 0101 in binary. The upper three bits have no column; of the lower five, 0x04 and
  // 0x01 are set, which are U3 and U1.
  rows.RowValues[0] = 0xE5;
  dlg->setTable(rows);
  std::vector<bool> marks;
  for (int c = 1; c <= 5; ++c) marks.push_back(showsCheckMark(c, 1));
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false, true}));  // U3 and U1
  doubleClickCell(1, 1);
  // Switching Reply on adds 0x10 to 0xE5 and gives 0xF5: a toggle must leave the bits without a
  // column alone.
  EXPECT_EQ(value(1), 0xF5);
  EXPECT_TRUE(showsCheckMark(1, 1));

  prompts.answerFile(dir.file("flags.cfc"));
  button("BitBtn2")->click();
  const std::string saved = dir.read("flags.cfc");
  // Searching backwards from position 0 can match only at the start, so this checks how the file
  // begins. The bits without a column are saved too.
  EXPECT_EQ(saved.rfind("[CFC]\r\nTOGGLE_MODE_CFG=F5\r\nCHECK_STATUS_CFG=00\r\n", 0), 0u) << saved;
}

// --- closing ---------------------------------------------------------------------

TEST_F(ADialogTest, OkAsksSaveAndNoKeepsTheDialogOpen) {
  open(kCommandMode);
  prompts.answerMessage(PromptButton::No);
  button("OKBtn")->click();
  EXPECT_TRUE(dlg->isVisible());
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest question = prompts.messages()[0].request;
  EXPECT_EQ(question.text, "Save?");
  EXPECT_EQ(question.title, "QUESTION");
  EXPECT_EQ(question.icon, PromptIcon::Question);
  EXPECT_EQ(question.buttons, (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));

  prompts.answerMessage(PromptButton::Yes);
  // The focus is on OK, where a space presses it.
  button("OKBtn")->setFocus();
  QTest::keyClick(button("OKBtn"), Qt::Key_Space);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  // The space reached the OK button and not the grid, where it would have set Reply in row 1 to
  // 0x10. The table can still be read after the dialog has closed.
  EXPECT_EQ(value(1), 0);
}

// The ways to close the dialog without OK.
enum class CloseWay { Cancel, Escape, TitleBar };

// With rows that differ from the ones given, Cancel, Esc and the title bar
// ask before dropping them: Yes closes, No keeps the dialog open with the
// toggles. Unchanged, every way closes without a word.
TEST_F(ADialogTest, ClosingWithoutOkAsksBeforeDroppingChanges) {
  for (const int mode : {kCommandMode, kEventMode})
    for (const bool changed : {false, true})
      for (const CloseWay way : {CloseWay::Cancel, CloseWay::Escape, CloseWay::TitleBar})
        for (const PromptButton answer : {PromptButton::Yes, PromptButton::No}) {
          SCOPED_TRACE(std::string(mode == kCommandMode ? "commands, " : "events, ") +
                       (changed ? "changed, " : "unchanged, ") +
                       (way == CloseWay::Cancel   ? "Cancel"
                        : way == CloseWay::Escape ? "Esc"
                                                  : "title bar") +
                       (answer == PromptButton::Yes ? ", Yes" : ", No"));
          open(mode);
          TableRows given = dlg->table();
          given.RowValues[1] = 0x03;  // what the device holds
          dlg->setTable(given);
          TableRows expected = given;
          if (changed) {
            doubleClickCell(1, 1);
            expected = dlg->table();
            ASSERT_NE(expected.RowValues[0], given.RowValues[0]);
          } else {
            grid()->setFocus();
          }
          ScriptedPrompts asked;
          asked.answerMessage(answer);
          if (way == CloseWay::Cancel) QTest::mouseClick(button("CancelBtn"), Qt::LeftButton);
          if (way == CloseWay::Escape) QTest::keyClick(grid(), Qt::Key_Escape);
          if (way == CloseWay::TitleBar) {
            EXPECT_EQ(dlg->close(), !changed || answer == PromptButton::Yes);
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
          EXPECT_EQ(dlg->isVisible(), !closes);
          if (closes) {
            EXPECT_EQ(dlg->result(), QDialog::Rejected);
          } else {
            EXPECT_TRUE(showsCheckMark(1, 1));
          }
          EXPECT_EQ(dlg->table(), expected);
          EXPECT_TRUE(asked.unexpected().empty());
        }
}

// A change is a row value that differs from the one given, whatever made it;
// a cell toggled twice, or a file of the same values, is none.
TEST_F(ADialogTest, WhatCountsAsAChangeWhenClosingWithoutOk) {
  dir.write("same.cfc", "[CFC]\r\n" + rest(0));
  dir.write("other.cfc", "[CFC]\r\n" + rest(1) + "TOGGLE_MODE_CFG=01\r\n");
  struct Case {
    const char* legend;
    std::function<void(ScriptedPrompts&)> edit;
    bool asks;
  };
  const Case cases[] = {
      {"nothing", [](ScriptedPrompts&) {}, false},
      {"a cell toggled twice",
       [this](ScriptedPrompts&) {
         pressSpace();
         pressSpace();
       },
       false},
      {"a cell toggled", [this](ScriptedPrompts&) { pressSpace(); }, true},
      {"a file of the same values",
       [this](ScriptedPrompts& asked) {
         asked.answerFile(dir.file("same.cfc"));
         button("BitBtn1")->click();
       },
       false},
      {"a file of other values",
       [this](ScriptedPrompts& asked) {
         asked.answerFile(dir.file("other.cfc"));
         button("BitBtn1")->click();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    open(kCommandMode);
    ScriptedPrompts asked;
    c.edit(asked);
    if (c.asks) asked.answerMessage(PromptButton::No);
    button("CancelBtn")->click();
    std::vector<std::string> texts;
    for (const auto& m : asked.messages()) texts.push_back(m.request.text);
    EXPECT_EQ(texts,
              c.asks ? std::vector<std::string>{"Drop the changes?"} : std::vector<std::string>{});
    EXPECT_EQ(dlg->isVisible(), c.asks);
    EXPECT_TRUE(asked.unexpected().empty());
  }
}

// --- files -----------------------------------------------------------------------

TEST_F(ADialogTest, FileDialogsOfEachMode) {
  open(kCommandMode);
  // An empty answer stands for a cancelled file dialog; one is queued for the Load click and one
  // for the Save click.
  prompts.answerFile(std::nullopt);
  prompts.answerFile(std::nullopt);
  button("BitBtn1")->click();
  button("BitBtn2")->click();
  open(kEventMode);
  prompts.answerFile(std::nullopt);
  prompts.answerFile(std::nullopt);
  button("BitBtn1")->click();
  button("BitBtn2")->click();
  const auto files = prompts.files();
  ASSERT_EQ(files.size(), 4u);
  const char* filters[] = {"Config for COMMAND|*.cfc", "Config for EVENT|*.cfe"};
  for (int i = 0; i < 4; ++i) {
    const FileRequest& f = files[i];
    // Requests are recorded in click order: load and save for commands, then load and save for
    // events. So the remainder of i / 2 tells save from load, and the quotient gives the mode: i =
    // 3 is the save in event mode.
    const bool save = i % 2 == 1;
    const int mode = i / 2;
    EXPECT_EQ(f.save, save);
    EXPECT_EQ(f.filter, filters[mode]);
    EXPECT_EQ(f.initialName, mode == 0 ? "*.cfc" : "*.cfe");
    EXPECT_EQ(f.defaultSuffix, mode == 0 ? "cfc" : "cfe");
    EXPECT_EQ(f.directory, save ? "." : "");
    EXPECT_FALSE(f.confirmOverwrite);
  }
  // Cancelled: nothing written, nothing changed.
  EXPECT_FALSE(dir.exists("*.cfc"));
  // The second open() replaced the command dialog, so these are the 25 rows of the event table.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(value(r), 0);
}

TEST_F(ADialogTest, LoadTakesTheLeadingHexadecimalDigits) {
  open(kCommandMode);
  // Digits are read up to the first other character and the low byte is kept: "1f" gives 0x1F,
  // "123" gives 0x23, and "G1" and an empty value give 0. The line without an equals sign is
  // passed over, and rest(5) supplies the remaining keys.
  dir.write("flags.cfc",
            "[CFC]\r\n"
            "TOGGLE_MODE_CFG=1f\r\n"
            "CHECK_STATUS_CFG=123\r\n"
            "SET_ALARM_CFG=G1\r\n"
            "CANCEL_ALARM_CFG=\r\n"
            "garbage\x01\xFE\r\n"
            "ALARM_ONTIME_CFG=1F\r\n" +
                rest(5));
  TableRows rows = dlg->table();
  // A non-zero start makes the zeros expected in rows 3, 4 and 6 meaningful: they must come from
  // the load.
  rows.RowValues.fill(0x0F);
  dlg->setTable(rows);
  prompts.answerFile(dir.file("flags.cfc"));
  button("BitBtn1")->click();
  EXPECT_EQ(value(1), 0x1F);
  EXPECT_EQ(value(2), 0x23);
  EXPECT_EQ(value(3), 0x00);
  EXPECT_EQ(value(4), 0x00);
  EXPECT_EQ(value(5), 0x1F);
  EXPECT_EQ(value(6), 0x00);
  for (int c = 1; c <= 5; ++c) EXPECT_TRUE(showsCheckMark(c, 1)) << c;
  EXPECT_FALSE(showsCheckMark(1, 4));
}

// Loading a file that lacks rows would set them to 0: the dialog says why it
// is no file of this table and keeps every row as it was, the other table's
// file and a file of neither table alike.
TEST_F(ADialogTest, LoadOfAFileLackingRowsShowsWhyAndKeepsTheRows) {
  std::string eventKeys;
  for (const TableEntry& entry : EventTable) eventKeys += std::string(entry.name) + "=01\r\n";
  struct Case {
    const char* legend;
    int mode;
    const char* name;
    std::string file;  // none: the file is not there
    std::string says;
  };
  const Case cases[] = {
      {"only the section", kCommandMode, "bad.cfc", "[CFC]\r\n",
       "lacks 35 of its 35 row keys: TOGGLE_MODE_CFG, CHECK_STATUS_CFG, SET_ALARM_CFG"},
      {"one key short", kCommandMode, "bad.cfc", "[CFC]\r\n" + rest(1),
       "lacks 1 of its 35 row keys: TOGGLE_MODE_CFG"},
      {"the event table's file", kCommandMode, "events.cfe", "[CFE]\r\n" + eventKeys,
       "has no section [CFC]\nholds section [CFE] of the event table"},
      {"the command table's file", kEventMode, "commands.cfc", "[CFC]\r\n" + rest(0),
       "has no section [CFE]\nholds section [CFC] of the command table"},
      {"both tables' sections", kEventMode, "both.cfe", "[CFE]\r\n" + eventKeys + "[CFC]\r\n",
       "holds section [CFC] of the command table"},
      {"a settings file", kCommandMode, "site.gcf", "[GCF]\r\ne_TT=5\r\n", "has no section [CFC]"},
      {"keys without a section", kEventMode, "bare.cfe", eventKeys, "has no section [CFE]"},
      {"an empty file", kEventMode, "empty.cfe", "", "has no section [CFE]"},
      {"no file", kCommandMode, "gone.cfc", {}, "has no section [CFC]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    open(c.mode);
    TableRows given = dlg->table();
    given.RowValues[2] = 0x02;
    dlg->setTable(given);
    doubleClickCell(1, 1);
    const TableRows shown = dlg->table();
    const bool marked = showsCheckMark(1, 1);
    if (c.legend != std::string("no file")) dir.write(c.name, c.file);
    const std::size_t asked = prompts.messages().size();
    prompts.answerFile(dir.file(c.name));
    prompts.answerMessage(PromptButton::Ok);
    button("BitBtn1")->click();
    ASSERT_EQ(prompts.messages().size(), asked + 1);
    const MessageRequest box = prompts.messages().back().request;
    EXPECT_EQ(box.icon, PromptIcon::Warning);
    EXPECT_EQ(box.text, dir.file(c.name) + " was not loaded: it is no " +
                            (c.mode == kCommandMode ? ".cfc" : ".cfe") + " file of this table.");
    EXPECT_NE(box.detail.find(c.says), std::string::npos) << box.detail;
    EXPECT_EQ(dlg->table(), shown) << "every row as it was";
    EXPECT_EQ(showsCheckMark(1, 1), marked);
  }
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(ADialogTest, SaveThatCannotWriteShowsTheError) {
  open(kEventMode);
  // The folder in this path is never created, so opening the file for writing fails.
  const std::string path = dir.file("missing-folder/flags.cfe");
  prompts.answerFile(path);
  prompts.answerMessage(PromptButton::Ok);
  button("BitBtn2")->click();
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  EXPECT_EQ(box.icon, PromptIcon::Error);
  EXPECT_EQ(box.text, "Unable to write to " + path + ": No such file or directory.");
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(ADialogTest, LoadThatCannotReadShowsTheErrorAndKeepsTheRows) {
  open(kCommandMode);
  doubleClickCell(5, 1);
  const std::string path = dir.file("folder.cfc");
  // A folder under the chosen name makes the read fail although the path exists, which is a
  // different error from a missing file.
  std::filesystem::create_directory(path);
  prompts.answerFile(path);
  prompts.answerMessage(PromptButton::Ok);
  button("BitBtn1")->click();
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  EXPECT_EQ(box.icon, PromptIcon::Error);
  EXPECT_EQ(box.text, "Unable to read " + path + ": Is a directory.");
  EXPECT_EQ(value(1), 0x01);
}

TEST_F(ADialogTest, SavedFileLoadsBackInAnotherDialog) {
  open(kEventMode);
  // Column 4 is U1 in event mode, which is allowed even in row 25, past the row where U4 and U3
  // are refused; column 2 in row 3 is U3, 0x04.
  doubleClickCell(4, 25);
  doubleClickCell(2, 3);
  prompts.answerFile(dir.file("events.cfe"));
  button("BitBtn2")->click();
  const std::string saved = dir.read("events.cfe");
  EXPECT_NE(saved.find("IN1_NORMA_CFG=04\r\n"), std::string::npos);
  EXPECT_NE(saved.find("FORCE_OFFLINE_CFG=01\r\n"), std::string::npos);

  // The new dialog starts with an empty table, so the values below can only come from the file.
  open(kEventMode);
  prompts.answerFile(dir.file("events.cfe"));
  button("BitBtn1")->click();
  EXPECT_EQ(value(3), 0x04);
  EXPECT_EQ(value(25), 0x01);
  EXPECT_TRUE(showsCheckMark(4, 25));
}

}  // namespace
}  // namespace tovral
