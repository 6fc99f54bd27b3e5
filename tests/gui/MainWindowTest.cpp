// The main window offscreen: its items, the state of the action group, the
// drop-down buttons and the memo and gauge that device actions write to.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/files/InstalledFiles.h"
#include "gui/QtPrompts.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;

// The members are built in the order written, so the temporary directory and the scripted prompts
// are in place before the window's constructor runs, and the window goes first at the end. Keep
// the window last. A test that needs a file present while the window is built cannot use this
// fixture.
class MainWindowTest : public ::testing::Test {
 protected:
  TempWorkDir dir;
  ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window = std::make_unique<TFTovral>();

  // Looking for a plain QObject finds actions and widgets alike, at any depth below the window.
  QObject* item(const char* name) { return window->findChild<QObject*>(name); }
  // The name may belong to an action or to a widget, which have separate isEnabled() methods. A
  // name that is not found fails both casts and is recorded as a failure, so a mistyped name
  // cannot pass as a disabled item where false is expected.
  bool enabled(const char* name) {
    QObject* o = item(name);
    if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
    if (auto* w = qobject_cast<QWidget*>(o)) return w->isEnabled();
    ADD_FAILURE() << "no item " << name;
    return false;
  }
};

// The items that SetActionsEnabled switches together, menu actions and tool buttons mixed.
const char* const kActionGroup[] = {"Log1",         "Logdownload1", "ToolButton3", "ToolButton11",
                                    "ToolButton16", "ToolButton2",  "GpsConfig1",  "GpsConfig2",
                                    "CfgrEV1",      "Edit2"};
// These stay enabled while the group is off, among them Stop and Exit. ToolButton14 is in neither
// list because it is disabled at the start and still disabled when the group is off, so the tests
// check it by itself.
const char* const kOutsideGroup[] = {"Settings1",   "term",        "ToolButton13",
                                     "ToolButton7", "ToolButton5", "Exit1"};

TEST_F(MainWindowTest, StartsIdleWithTheDesignedItems) {
  EXPECT_EQ(window->windowTitle(), "Tovral 0.3.1");
  EXPECT_EQ(window->ui->Gauge1->maximum(), 36);
  EXPECT_EQ(window->ui->Gauge1->value(), 0);
  EXPECT_EQ(window->StatusPanel0->width(), 260);  // a batch's progress and time left fit
  EXPECT_EQ(window->StatusPanel1->width(), 50);
  EXPECT_FALSE(enabled("ToolButton14"));
  for (const char* name : kActionGroup) EXPECT_TRUE(enabled(name)) << name;
  for (const char* name : kOutsideGroup) EXPECT_TRUE(enabled(name)) << name;
  // One click starts the terminal and the next one ends it, so the button has to hold a state.
  EXPECT_TRUE(window->ui->ToolButton13->isCheckable());
}

TEST_F(MainWindowTest, MenuItemsCarryCaptionsTagsAndShortcuts) {
  // The ampersand in a caption marks the access key. An item without a shortcut is listed with an
  // empty text.
  struct Row {
    const char* name;
    const char* caption;
    int tag;
    const char* shortcut;
  };
  // Each caption with the access key its menu leaves it; the drop-down
  // menus' items share their shortcuts with the main menu's, which own them.
  const Row rows[] = {
      {"Logdownload1", "&Log  download", 1, "F5"},
      {"GpsConfig1", "&General settings", 0, "F7"},
      {"GpsConfig2", "&Config for COMMAND ", 1, "F6"},
      {"CfgrEV1", "Config for &EVENT", 2, "Shift+F6"},
      {"Edit2", "E&dit", 0, "F9"},
      {"term", "&Terminal", 0, "F8"},
      {"Settings1", "&Settings", 0, "Ctrl+Alt+S"},
      {"HelpContents1", "&Help", 0, "F1"},
      {"About1", "&About", 0, "Ctrl+F1"},
      {"Exit1", "&Exit", 0, "Ctrl+Q"},
      {"Custom1", "&Custom", 0, ""},
      {"Log1", "&Log  download", 1, ""},
      {"CfgCMND", "&Config for COMMAND ", 1, ""},
      {"CfgEV", "Config for &EVENT", 2, ""},
      {"Edit1", "E&dit", 0, ""},
  };
  for (const Row& row : rows) {
    auto* action = window->findChild<QAction*>(row.name);
    ASSERT_NE(action, nullptr) << row.name;
    EXPECT_EQ(action->text(), row.caption) << row.name;
    // Tag is a dynamic property, and toInt() turns an unset one into 0, so a row with tag 0 also
    // holds for an item that carries no Tag.
    EXPECT_EQ(action->property("Tag").toInt(), row.tag) << row.name;
    // toString() gives the portable form by default, so the expected texts do not depend on the
    // platform or the language.
    EXPECT_EQ(action->shortcut().toString(), row.shortcut) << row.name;
  }
  for (const char* name : {"N2", "N3", "N4"}) {
    auto* separator = window->findChild<QAction*>(name);
    ASSERT_NE(separator, nullptr) << name;
    EXPECT_TRUE(separator->isSeparator()) << name;
  }
  // The actions come in the order the menu shows them. The separators are listed by name too, so
  // the grouping is checked along with the order.
  const QList<QAction*> actions = window->ui->Actions1->actions();
  QStringList order;
  for (QAction* a : actions) order << a->objectName();
  EXPECT_EQ(order, QStringList({"Logdownload1", "N3", "GpsConfig1", "N4", "GpsConfig2", "CfgrEV1",
                                "Edit2", "N2", "term"}));
}

TEST_F(MainWindowTest, ToolButtonsCarryHintsAndMenus) {
  // A null menu means that the button must have no drop-down at all.
  struct Row {
    const char* name;
    const char* hint;
    QMenu* menu;
  };
  const Row rows[] = {
      {"ToolButton2", "Settings", nullptr},
      {"ToolButton3", "Data download", window->PopupMenu2},
      {"ToolButton7", "Stop", nullptr},
      {"ToolButton11", "General settings", nullptr},
      {"ToolButton16", "Config for COMMAND ", window->PopupMenu3},
      {"ToolButton13", "Terminal", nullptr},
      {"ToolButton14", "Command", window->PopupMenu1},
      {"ToolButton5", "Exit", nullptr},
  };
  for (const Row& row : rows) {
    auto* button = window->findChild<QToolButton*>(row.name);
    ASSERT_NE(button, nullptr) << row.name;
    // The command button keeps its hint but never shows it.
    const bool shown = std::string(row.name) != "ToolButton14";
    EXPECT_EQ(button->toolTip(), shown ? row.hint : "") << row.name;
    if (!shown) {
      EXPECT_EQ(button->property("Hint").toString(), row.hint);
    }
    EXPECT_EQ(button->menu(), row.menu) << row.name;
  }
  // The same tag as GpsConfig2 and CfgCMND, the menu items with this button's hint as their
  // caption.
  EXPECT_EQ(window->ui->ToolButton16->property("Tag").toInt(), 1);
}

TEST_F(MainWindowTest, ActionGroupIsExactlyTheTenItems) {
  // The group starts enabled, so switching it off first makes a real change that the checks can
  // see; switching it on again then shows that the change is undone.
  window->SetActionsEnabled(false);
  for (const char* name : kActionGroup) EXPECT_FALSE(enabled(name)) << name;
  for (const char* name : kOutsideGroup) EXPECT_TRUE(enabled(name)) << name;
  EXPECT_FALSE(enabled("ToolButton14"));
  window->SetActionsEnabled(true);
  for (const char* name : kActionGroup) EXPECT_TRUE(enabled(name)) << name;
}

// A click on the main part of a drop-down button opens its menu and starts
// nothing: no file dialog, no port, no memo output.
TEST_F(MainWindowTest, DropDownButtonsOnlyOpenTheirMenus) {
  struct Row {
    QToolButton* button;
    QMenu* menu;
  };
  const Row rows[] = {{window->ui->ToolButton3, window->PopupMenu2},
                      {window->ui->ToolButton16, window->PopupMenu3}};
  window->show();
  for (const Row& row : rows) {
    QWidget* opened = nullptr;
    // The timer is set before the click because the menu holds up click() until it closes. The
    // lambda runs inside that wait, notes which popup is open and closes it so that click() can
    // return. If no menu opens, the pointer stays null and the comparison below fails.
    QTimer::singleShot(0, [&] {
      opened = QApplication::activePopupWidget();
      if (opened) opened->close();
    });
    row.button->click();
    EXPECT_EQ(opened, row.menu);
  }
  EXPECT_TRUE(prompts.files().empty());
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(window->ui->Memo1->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, StopWithoutDownloadDoesNothing) {
  // Stop stays enabled while nothing runs, so a click without a download is an ordinary case and
  // must neither ask anything nor change the action group.
  window->ui->ToolButton7->click();
  EXPECT_TRUE(prompts.messages().empty());
  for (const char* name : kActionGroup) EXPECT_TRUE(enabled(name)) << name;
}

TEST_F(MainWindowTest, MemoLinesKeepTheirLineEnds) {
  window->addMemoLine("==>$RLE,4A*02");
  // The reply brings its own line end, which is kept: the expected text therefore has an empty
  // line between the reply and the line after it.
  window->addMemoLine(std::string("<==$RLE,4A*02\r\n"));
  // The length is given because a plain literal would end at the zero byte. All three characters
  // reach the memo, the middle one as the visible text \x00.
  window->addMemoLine(std::string("a\0b", 3));
  window->showOutput();  // the next frame
  EXPECT_EQ(window->ui->Memo1->toPlainText(), QString("==>$RLE,4A*02\n<==$RLE,4A*02\n\na\\x00b"));
  window->clearMemo();
  EXPECT_TRUE(window->ui->Memo1->toPlainText().isEmpty());
}

// A message box may quote the device: its control characters (C1 ones too)
// show escaped and its angle brackets as they are, never as markup.
TEST_F(MainWindowTest, MessageBoxesShowDeviceTextEscapedAndPlain) {
  // The real prompts are used directly here, in place of the fixture's scripted ones, so that an
  // actual message box is built.
  QtPrompts qtPrompts;
  MessageRequest request;
  request.title = "Error";
  request.text = "Record 3: <b>bold</b>\x1B]0;title\x07";
  // The literal is split because a hex escape takes in all the hex digits that follow, and the 2
  // of 2J would become part of it. The two bytes form one character and so show as a single \x9B,
  // while the newline stays a line break.
  request.detail =
      "first line\nsecond \xC2\x9B"
      "2J";  // U+009B in UTF-8
  request.buttons = {PromptButton::Ok};
  QString text, detail;
  // Starts as the wrong value, so the last check cannot pass unless the lambda has read the format
  // from the box.
  Qt::TextFormat format = Qt::RichText;
  // message() does not return until the box is closed, so the box is read and accepted from a
  // timer that fires in its event loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    detail = box->informativeText();
    format = box->textFormat();
    box->accept();
  });
  qtPrompts.message(request);
  EXPECT_EQ(text, "Record 3: <b>bold</b>\\x1B]0;title\\x07");
  EXPECT_EQ(detail, "first line\nsecond \\x9B2J");
  EXPECT_EQ(format, Qt::PlainText);
}

// Lines that come within one frame are added in one edit, with the text they
// would give one frame each.
TEST_F(MainWindowTest, MemoLinesOfOneFrameReadAsLinesOfAFrameEach) {
  // The text in the memo beforehand matters as well as the lines, since the first line added to an
  // empty memo needs no line break before it.
  struct Case {
    const char* legend;
    QString before;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty memo", "", {"==> $RDM,1*46", "<== $RDM,2*45", "RecordCount=2"}},
      {"memo with text", "old", {"a", "b"}},
      {"reply with its line end", "x", {std::string("<==$RLE,4A*02\r\n"), "next"}},
      {"empty lines on an empty memo", "", {"", "", "first", "", "last"}},
      {"empty lines after text", "x", {"", ""}},
      {"only empty lines on an empty memo", "", {"", ""}},
      {"nothing", "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    window->ui->Memo1->setPlainText(c.before);
    // This pass gives the reference: a frame after each line. The two passes below start from the
    // same text and queue the lines singly and then as one batch, each with a single frame. The
    // test thus holds the three ways equal to each other; it does not spell out the text itself.
    for (const std::string& line : c.lines) {
      window->addMemoLine(line);
      window->showOutput();
    }
    const QString frameEach = window->ui->Memo1->toPlainText();
    window->ui->Memo1->setPlainText(c.before);
    for (const std::string& line : c.lines) window->addMemoLine(line);
    window->showOutput();
    EXPECT_EQ(window->ui->Memo1->toPlainText(), frameEach);
    window->ui->Memo1->setPlainText(c.before);
    window->addMemoLines(c.lines);
    window->showOutput();
    EXPECT_EQ(window->ui->Memo1->toPlainText(), frameEach);
  }
}

// Lines wait for the next frame, which comes by itself.
TEST_F(MainWindowTest, MemoLinesWithinAFrameAreShownAtTheNextFrame) {
  window->addMemoLine("first");
  window->addMemoLine("second");
  window->addMemoLine("third");
  // showOutput() is not called here: the wait serves the event loop, and the window has to show
  // the lines by itself. The 5000 ms are an upper limit, not a delay.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->ui->Memo1->toPlainText() == "first\nsecond\nthird"; }, 5000))
      << window->ui->Memo1->toPlainText().toStdString();
  // Clearing the memo drops lines still waiting with the rest.
  window->addMemoLine("fourth");
  window->addMemoLine("fifth");
  window->clearMemo();
  // A line that had survived the clearing in the queue would appear with this frame.
  window->showOutput();
  EXPECT_TRUE(window->ui->Memo1->toPlainText().isEmpty());
}

// "Record 0 of 0": a bar from 0 to 0 would run Qt's busy animation for good.
TEST_F(MainWindowTest, GaugeOfNoRecordsIsPlainAndEmpty) {
  // The gauge is filled to 7 of 10 first, so the count of 0 has to empty a bar that shows
  // something.
  window->setGaugeMaximum(10);
  window->setGaugePosition(7);
  window->setGaugeMaximum(0);
  window->setGaugePosition(0);
  EXPECT_GT(window->ui->Gauge1->maximum(), window->ui->Gauge1->minimum()) << "busy animation";
  // At most the minimum, not equal to it, because a QProgressBar that has been reset holds a value
  // one below its minimum.
  EXPECT_LE(window->ui->Gauge1->value(), window->ui->Gauge1->minimum()) << "not empty";
  // A negative count has to keep a range that is not empty, just as 0 does.
  window->setGaugeMaximum(-1);
  EXPECT_GT(window->ui->Gauge1->maximum(), window->ui->Gauge1->minimum()) << "busy animation";
}

TEST_F(MainWindowTest, GaugePastItsMaximumShowsFull) {
  window->setGaugeMaximum(14);
  window->setGaugePosition(0);
  EXPECT_EQ(window->ui->Gauge1->value(), 0);
  // QProgressBar ignores a value outside its range, so 20 passed on unchanged would leave the bar
  // at 0. The window has to limit it to the maximum of 14.
  window->setGaugePosition(20);
  EXPECT_EQ(window->ui->Gauge1->value(), 14);
  window->setStatusText("Record 3 of 7");
  EXPECT_EQ(window->StatusPanel0->text(), "Record 3 of 7");
}

// Each action started here gets the window's own line owner and the window
// as its host, the port of Tovral.ini in the working directory, and the
// device's keep-alive interval.
TEST_F(MainWindowTest, ActionsAreHandedTheWindowsContext) {
  EXPECT_TRUE(window->lineOwner().isFree());
  const ActionContext context = window->actionContext();
  // Addresses are compared, since the context must refer to the window's own objects and not to
  // equal copies. A second line owner could be free while the window's is taken.
  EXPECT_EQ(&context.line, &window->lineOwner());
  EXPECT_EQ(&context.host, static_cast<ActionHost*>(window.get()));
  EXPECT_EQ(&context.prompts(), &prompts) << "the installed prompts";
  EXPECT_EQ(context.port.settingsFile, kSettingsFile);
  EXPECT_EQ(context.port.choice.com, 0) << "the settings file chooses";
  EXPECT_TRUE(context.port.choice.path.empty());
  EXPECT_TRUE(context.captionsFile.empty()) << "Vyxstr.ini as the window finds it";
  EXPECT_EQ(context.keepAliveIntervalMs, 3000);
  EXPECT_EQ(context.replyTimeoutMs, 0) << "each action's own time-out";
}

TEST(MainWindowLocalised, CaptionsComeFromVyxstrIni) {
  // This test does without the fixture because the window reads its captions while it is built.
  // The fixture would have built it before the file could be written.
  TempWorkDir dir;
  ScriptedPrompts prompts;
  // The key logdownload1 is found for Logdownload1, so case does not matter in names. The key
  // FTovral, named like its section, sets the window title.
  dir.write("Vyxstr.ini",
            "[FTovral]\r\nFTovral=Servis\r\nlogdownload1=Stahnout log\r\nN3=Oddelovac\r\n"
            "ToolButton7=Zastavit\r\n");
  TFTovral window;
  EXPECT_EQ(window.windowTitle(), "Servis");
  // With the access keys chosen after the captions came.
  EXPECT_EQ(window.ui->Logdownload1->text(), "&Stahnout log");
  auto* n3 = window.findChild<QAction*>("N3");
  // A caption turns the separator into an ordinary item with text and an access key.
  EXPECT_FALSE(n3->isSeparator());
  EXPECT_EQ(n3->text(), "&Oddelovac");
  // A tool button's caption changes, its hint stays.
  EXPECT_EQ(window.ui->ToolButton7->text(), "Zastavit");
  EXPECT_EQ(window.ui->ToolButton7->toolTip(), "Stop");
}

// A captions file past the size limit is not read: the window keeps its own
// captions and its memo says why.
TEST(MainWindowLocalised, CaptionsFileOverTheLimitLeavesTheDesignAndSaysWhy) {
  TempWorkDir dir;
  ScriptedPrompts prompts;
  // The captions at the top are valid and the rest is line feeds, so it is the size alone that
  // keeps the file from being used. The two lines take 11 and 16 bytes, which with the 20000000
  // line feeds makes the 20000027 in the message.
  dir.write("Vyxstr.ini", "[FTovral]\r\nFTovral=Servis\r\n" + std::string(20'000'000, '\n'));
  TFTovral window;
  // The message was queued while the window was built and needs a frame to reach the memo.
  window.showOutput();
  EXPECT_NE(window.windowTitle(), "Servis");
  EXPECT_EQ(window.ui->Memo1->toPlainText().toStdString(),
            "Unable to read ./Vyxstr.ini: 20000027 bytes, more than the 1048576 bytes (1 MiB) a "
            "file of this kind may hold; the windows show their own captions");
  EXPECT_TRUE(prompts.messages().empty());
}

TEST(ApplicationTitle, FollowsTheProgramFileName) {
  struct Row {
    const char* path;
    const char* title;
  };
  // The directory is dropped and the name is cut at its first dot: My.Tool.bin gives My, while the
  // dot in /a.b/ does not count. The first letter stays as it is and the rest becomes lower case,
  // so TOVRAL gives Tovral but tovral stays tovral.
  const Row rows[] = {{"/usr/local/bin/Tovral", "Tovral"},
                      {"./TOVRAL.EXE", "Tovral"},
                      {"tovral", "tovral"},
                      {"/opt/My.Tool.bin", "My"},
                      {"/a.b/ServiceTOOL", "Servicetool"}};
  for (const Row& row : rows) EXPECT_EQ(applicationTitle(row.path), row.title) << row.path;
}

TEST(StandardError, AddsAFullStopAfterLettersAndDigits) {
  struct Row {
    const char* message;
    const char* shown;
  };
  // Text that already ends in a mark is left alone, and an empty message stays empty instead of
  // becoming a lone full stop.
  const Row rows[] = {{"Invalid format!", "Invalid format!"},
                      {"Test time value<1", "Test time value<1."},
                      {"Unable to write to x.gcf", "Unable to write to x.gcf."},
                      {"Done.", "Done."},
                      {"", ""}};
  for (const Row& row : rows) EXPECT_EQ(standardErrorText(row.message), row.shown);

  test::ScriptedPrompts prompts;
  // The answer has to be queued before the error is shown, because showing it asks the prompts at
  // once. The title set next is the one the box must carry.
  prompts.answerMessage(PromptButton::Ok);
  setApplicationTitle("Tovral");
  showStandardError("Test time value<1");
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest shown = prompts.messages()[0].request;
  EXPECT_EQ(shown.icon, PromptIcon::Error);
  EXPECT_EQ(shown.title, "Tovral");
  EXPECT_EQ(shown.text, "Test time value<1.");
  EXPECT_EQ(shown.buttons, std::vector<PromptButton>{PromptButton::Ok});
}

}  // namespace
}  // namespace tovral
