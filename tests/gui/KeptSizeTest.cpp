// The resizable dialogs (command and event tables, record editor, Settings):
// at least their design's size, the size they were left at kept in
// Tovral.ini and taken back by the next one, clamped when the file holds a
// size no screen could show, and the record editor's captions shown whole.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "core/files/IniFile.h"
#include "core/files/WindowSizes.h"
#include "gui/ComUnit.h"
#include "gui/UADialog.h"
#include "gui/UEdit.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UEdit.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;

struct Kind {
  const char* key;
  QSize designed;  // the least it may be
  std::function<std::unique_ptr<QDialog>()> make;
};

const Kind kKinds[] = {
    {"TableDialog", {438, 408}, [] { return std::make_unique<TADialog>(nullptr); }},
    {"RecordEditor", {403, 349}, [] { return std::make_unique<TFEdit>(nullptr); }},
    // Its design size, or what its captions need beyond it.
    {"Settings", {}, [] { return std::make_unique<TComDlg>(nullptr); }},
};

QSize screenRoom() {
  return QGuiApplication::primaryScreen()->availableGeometry().size();
}

class KeptSizeTest : public ::testing::Test {
 protected:
  std::string kept(const char* key) const {
    return IniFile("Tovral.ini").readString(kWindowsSection, key, "");
  }
  // The dialog's minimum as a fresh one, without a kept size, has it.
  QSize minimumOf(const Kind& kind) {
    const auto dialog = kind.make();
    return dialog->minimumSize();
  }

  TempWorkDir dir;
  ScriptedPrompts prompts;
};

TEST_F(KeptSizeTest, ResizedClosedAndShownAgainAtTheKeptSize) {
  {
    TFEdit looked(nullptr);
    looked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&looked));
    looked.reject();
  }
  EXPECT_FALSE(dir.exists("Tovral.ini")) << "a dialog only looked at writes no file";
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.key);
    QSize minimum;
    {
      const auto dialog = kind.make();
      minimum = dialog->minimumSize();
      if (kind.designed.isValid()) {
        EXPECT_EQ(minimum, kind.designed);
      }
      EXPECT_EQ(dialog->size(), minimum) << "nothing kept yet: the design's size";
      EXPECT_GT(dialog->maximumSize().width(), minimum.width()) << "not resizable";
      EXPECT_GT(dialog->maximumSize().height(), minimum.height()) << "not resizable";
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      dialog->reject();
      EXPECT_EQ(kept(kind.key), "") << "a dialog left as it was keeps nothing";

      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      dialog->resize(minimum + QSize(120, 90));
      dialog->reject();
      EXPECT_FALSE(dialog->isVisible());
    }
    const QSize wanted = minimum + QSize(120, 90);
    EXPECT_EQ(kept(kind.key),
              std::to_string(wanted.width()) + "x" + std::to_string(wanted.height()));
    const auto again = kind.make();
    EXPECT_EQ(again->size(), wanted);
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    EXPECT_EQ(again->size(), wanted);
    // The grid or list takes the room it was given: no control is cut off.
    for (QWidget* child : again->findChildren<QWidget*>())
      if (child->isVisible() && child->parentWidget() == again.get()) {
        EXPECT_TRUE(again->rect().contains(child->geometry())) << child->objectName().toStdString();
      }
    again->reject();
  }
}

TEST_F(KeptSizeTest, AnAbsurdKeptSizeIsClamped) {
  const QSize room = screenRoom();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.key);
    const QSize minimum = minimumOf(kind);
    const struct {
      const char* stored;
      QSize shown;
    } cases[] = {
        {"99999x99999", room.expandedTo(minimum)},
        {"10x10", minimum},
        {"5x99999", QSize(minimum.width(), std::max(room.height(), minimum.height()))},
        {"not a size", minimum},
        {"-400x-300", minimum},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.stored);
      dir.write("Tovral.ini", std::string("[Windows]\r\n") + kind.key + "=" + c.stored + "\r\n");
      const auto dialog = kind.make();
      EXPECT_EQ(dialog->size(), c.shown);
      EXPECT_EQ(dialog->minimumSize(), minimum);
    }
  }
}

// A kept size takes nothing else of Tovral.ini with it.
TEST_F(KeptSizeTest, KeepingASizeLeavesTheOtherSettings) {
  dir.write("Tovral.ini", "[Port]\r\nCom=3\r\nBaudRate=19200\r\n");
  {
    TFEdit editor(nullptr);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.resize(600, 500);
    editor.reject();
  }
  const IniFile ini("Tovral.ini");
  EXPECT_EQ(ini.readString(kWindowsSection, "RecordEditor", ""), "600x500");
  EXPECT_EQ(ini.readInteger("Port", "Com", 0), 3);
  EXPECT_EQ(ini.readInteger("Port", "BaudRate", 0), 19200);
  EXPECT_TRUE(dir.storeLeftovers().empty());
}

// Each caption of the fixed row in its bold font fits its column, at the
// design's size and in a wider window, where the messages get the room.
TEST_F(KeptSizeTest, RecordEditorCaptionsFitTheirColumns) {
  TFEdit editor(nullptr);
  QTableView* grid = editor.ui->DrawGrid1;
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  for (const QSize size : {QSize(403, 349), QSize(700, 400)}) {
    SCOPED_TRACE(size.width());
    editor.resize(size);
    QCoreApplication::processEvents();
    for (int column = 0; column < 3; ++column) {
      const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
      const QFont font =
          grid->model()->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>();
      SCOPED_TRACE(caption.toStdString());
      EXPECT_TRUE(font.bold());
      EXPECT_LE(QFontMetrics(font).horizontalAdvance(caption), grid->columnWidth(column));
    }
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2),
              grid->viewport()->width())
        << "the message column takes the rest of the row";
  }
  editor.reject();
}

}  // namespace
}  // namespace tovral
