// The main window's keyboard: an access key on every menu and menu item,
// unique within its menu whatever captions Vyxstr.ini gives; a shortcut on
// every menu action, none twice, that does nothing while its action is
// switched off; and what Help and About say.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "gui/AccessKeys.h"
#include "gui/CommThread.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;

// The menus a user opens: the menu bar, every menu under it, and the
// drop-down menus of the tool buttons.
std::vector<const QWidget*> menusOf(const TFTovral& window) {
  std::vector<const QWidget*> menus{window.ui->MainMenu1};
  for (const QMenu* menu : window.findChildren<QMenu*>()) menus.push_back(menu);
  return menus;
}

// What the user reads: the items that are no separator.
QList<QAction*> itemsOf(const QWidget* menu) {
  QList<QAction*> items;
  for (QAction* item : menu->actions())
    if (!item->isSeparator()) items << item;
  return items;
}

// The actions a menu item starts, the menus within menus included.
void collectMenuActions(const QWidget* menu, QList<QAction*>& actions) {
  for (QAction* item : itemsOf(menu)) {
    if (item->menu())
      collectMenuActions(item->menu(), actions);
    else
      actions << item;
  }
}

void expectAccessKeysUnique(const TFTovral& window) {
  for (const QWidget* menu : menusOf(window)) {
    SCOPED_TRACE(menu->objectName().toStdString());
    ASSERT_FALSE(itemsOf(menu).isEmpty());
    QSet<QChar> keys;
    for (const QAction* item : itemsOf(menu)) {
      const QChar key = accessKey(item->text());
      EXPECT_FALSE(key.isNull()) << "no access key: " << item->text().toStdString();
      EXPECT_FALSE(keys.contains(key)) << "taken twice: " << item->text().toStdString();
      keys.insert(key);
    }
  }
}

TEST(MenuAccessKeys, EveryMenuAndItemHasOneOfItsOwn) {
  TempWorkDir dir;
  ScriptedPrompts prompts;
  TFTovral window;
  expectAccessKeysUnique(window);
  EXPECT_EQ(window.ui->Help1->title(), "&Help");
  EXPECT_EQ(window.ui->Help1->menuAction()->text(), "&Help");
}

// Captions that begin alike and one that brings its own key: the keys are
// chosen among the captions as they came, and a key given stays.
TEST(MenuAccessKeys, ChosenAfterTheCaptionsOfVyxstrIni) {
  TempWorkDir dir;
  ScriptedPrompts prompts;
  dir.write("Vyxstr.ini",
            "[FTovral]\r\nActions1=Akce\r\nSettings1=Nastaveni\r\nHelp1=Napoveda\r\n"
            "Exit1=Konec\r\nLogdownload1=Stahnout zaznam\r\nGpsConfig1=Obecne nastaveni\r\n"
            "GpsConfig2=Prikazy\r\nCfgrEV1=Udalosti\r\nEdit2=Zpravy\r\nterm=Terminal\r\n"
            "N3=Oddelovac\r\nHelpContents1=Po&moc\r\nAbout1=O programu\r\n"
            "Log1=Stahnout\r\nCustom1=R&&D prikaz\r\n");
  TFTovral window;
  expectAccessKeysUnique(window);
  const char* const keyed[] = {
      "&Akce",
      "&Nastaveni",
      "Na&poveda",  // N is Nastaveni's and a Akce's
      "&Konec",
      "&Oddelovac",
      "Obecne &nastaveni",  // after the separator's caption took O
      "Po&moc",             // its own key stays
      "&O programu",
      "&Stahnout",
      "&R&&D prikaz",
  };
  QStringList shown;
  for (const QWidget* menu : menusOf(window))
    for (const QAction* item : itemsOf(menu)) shown << item->text();
  for (const char* caption : keyed) EXPECT_TRUE(shown.contains(caption)) << caption;
}

TEST(MenuAccessKeys, RulesOfTheChoice) {
  const struct {
    const char* legend;
    QStringList captions, keyed;
  } cases[] = {
      {"first letters", {"Log", "General"}, {"&Log", "&General"}},
      {"capital initials before small ones",
       {"Config for COMMAND", "Config for EVENT"},
       {"&Config for COMMAND", "Config for &EVENT"}},
      {"a key given is kept and reserved", {"Edit", "&Erase"}, {"E&dit", "&Erase"}},
      {"a literal ampersand is no key", {"R&&D", "Run"}, {"&R&&D", "R&un"}},
      {"separators stay empty", {"", "Exit", ""}, {"", "&Exit", ""}},
      {"no letter left: no key", {"ab", "ba", "a"}, {"&ab", "&ba", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(withAccessKeys(c.captions), c.keyed) << c.legend;
  EXPECT_EQ(accessKey("Save &As"), QChar('a'));
  EXPECT_EQ(accessKey("R&&D"), QChar());
  EXPECT_EQ(withoutAccessKey("&R&&D"), "R&D");
}

class MenuShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port Off: each device action ends at once, before any dialog.
    dir.write("Tovral.ini", "[Port]\r\nCom=0\r\n");
    window = std::make_unique<TFTovral>();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  TempWorkDir dir;
  ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
};

TEST_F(MenuShortcutsTest, EveryMenuActionHasOneAndNoneIsTakenTwice) {
  QList<QAction*> actions;
  collectMenuActions(window->ui->MainMenu1, actions);
  ASSERT_GE(actions.size(), 10);
  for (const QAction* action : actions)
    EXPECT_FALSE(action->shortcut().isEmpty()) << action->objectName().toStdString();
  // Over every action of the window: a key two of them hold would start neither.
  QSet<QString> keys;
  for (const QAction* action : window->findChildren<QAction*>()) {
    if (action->shortcut().isEmpty()) continue;
    const QString key = action->shortcut().toString();
    EXPECT_FALSE(keys.contains(key)) << key.toStdString() << " twice";
    keys.insert(key);
  }
  for (const char* kept : {"F7", "F8"}) EXPECT_TRUE(keys.contains(kept)) << kept;
  EXPECT_EQ(window->ui->Exit1->shortcut(), QKeySequence("Ctrl+Q"));
}

// The key starts its action as the menu item does, and nothing while the
// device actions are switched off.
TEST_F(MenuShortcutsTest, AKeyStartsItsActionOnlyWhileItIsEnabled) {
  const struct {
    const char* key;
    ActionKind kind;
  } cases[] = {
      {"F7", ActionKind::GeneralSettings},
      {"F6", ActionKind::CommandTable},
      {"Shift+F6", ActionKind::EventTable},
      {"F9", ActionKind::Records},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const QKeyCombination key = QKeySequence(c.key)[0];
    window->SetActionsEnabled(false);
    window->ui->Memo1->setPlainText("before");
    QTest::keyClick(window.get(), key.key(), key.keyboardModifiers());
    EXPECT_EQ(window->ui->Memo1->toPlainText(), "before") << "started while switched off";
    window->SetActionsEnabled(true);
    QTest::keyClick(window.get(), key.key(), key.keyboardModifiers());
    EXPECT_TRUE(window->ui->Memo1->toPlainText().isEmpty()) << "not started";
    EXPECT_EQ(window->lastResult().kind, c.kind);
    EXPECT_EQ(window->lastResult().end, ActionEnd::PortUnavailable);
  }
  // The log download asks for its file first: switched off, it asks nothing.
  window->SetActionsEnabled(false);
  QTest::keyClick(window.get(), Qt::Key_F5);
  EXPECT_TRUE(prompts.files().empty());
  EXPECT_EQ(CommThread, nullptr);
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(MenuShortcutsTest, HelpListsEachActionAndWhereTheFilesGo) {
  prompts.answerMessage(PromptButton::Ok);
  QTest::keyClick(window.get(), Qt::Key_F1);
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest help = prompts.messages()[0].request;
  EXPECT_EQ(help.title, "Help");
  QList<QAction*> actions;
  collectMenuActions(window->ui->MainMenu1, actions);
  const QString text = QString::fromStdString(help.text + "\n" + help.detail);
  for (const QAction* action : actions) {
    const QString caption = withoutAccessKey(action->text()).trimmed();
    EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
  }
  for (const char* file : {"Tovral.ini", "Vyxstr.ini", ".gcf", ".cfc", ".cfe", ".eep", "log"})
    EXPECT_TRUE(text.contains(file)) << file;
  EXPECT_TRUE(text.contains(QString::fromStdString(dir.path()))) << "the working directory";
  EXPECT_TRUE(text.contains("share/tovral/Vyxstr.ini")) << "the installed captions";
}

TEST_F(MenuShortcutsTest, AboutShowsTheVersionAndTheLicence) {
  prompts.answerMessage(PromptButton::Ok);
  window->ui->About1->trigger();
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest about = prompts.messages()[0].request;
  EXPECT_EQ(about.text, std::string("Tovral ") + TOVRAL_VERSION);
  EXPECT_NE(about.detail.find("MIT"), std::string::npos);
  EXPECT_TRUE(prompts.allAnswersUsed());
}

}  // namespace
}  // namespace tovral
