// The window's one list of menu items and tool buttons: the device group it
// switches as one (and nothing else), an entry added to it switched with the
// rest, and every entry an item of the window that starts the entry's handler
// with the entry's Tag.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "gui/ActionRegistry.h"
#include "gui/ComUnit.h"
#include "gui/CommThread.h"
#include "gui/TermThread.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"
#include "support/ScriptedPrompts.h"
#include "ui_ComUnit.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

// Each item of the window and what it has always started: the handler, the
// Tag it reads, and whether a worker holding the line switches it off.
struct Designed {
  const char* name;
  void (TFTovral::*start)();
  int tag;
  bool inDeviceGroup;
};
const Designed kDesigned[] = {
    {"Logdownload1", &TFTovral::Route1Click, 1, true},
    {"Log1", &TFTovral::Route1Click, 1, true},
    {"ToolButton3", &TFTovral::Datadownload1Click, 0, true},
    {"GpsConfig1", &TFTovral::CfgCMNDClick, 0, true},
    {"ToolButton11", &TFTovral::CfgCMNDClick, 0, true},
    {"GpsConfig2", &TFTovral::CfgCMNDClick, 1, true},
    {"CfgrEV1", &TFTovral::CfgCMNDClick, 2, true},
    {"CfgCMND", &TFTovral::CfgCMNDClick, 1, false},
    {"CfgEV", &TFTovral::CfgCMNDClick, 2, false},
    {"ToolButton16", &TFTovral::ToolButton16Click, 1, true},
    {"Edit2", &TFTovral::Edit1Click, 0, true},
    {"Edit1", &TFTovral::Edit1Click, 0, false},
    {"term", &TFTovral::termClick, 0, false},
    {"ToolButton13", &TFTovral::ToolButton13Click, 0, false},
    {"Custom1", &TFTovral::Custom1Click, 0, false},
    {"ToolButton2", &TFTovral::Settings1Click, 0, true},
    {"Settings1", &TFTovral::Settings1Click, 0, false},
    {"Exit1", &TFTovral::ToolButton5Click, 0, false},
    {"ToolButton5", &TFTovral::ToolButton5Click, 0, false},
    {"ToolButton7", &TFTovral::ToolButton7Click, 0, false},
    {"SaveMemoAs1", &TFTovral::SaveMemoAs1Click, 0, false},
    {"HelpContents1", &TFTovral::HelpContents1Click, 0, false},
    {"About1", &TFTovral::About1Click, 0, false},
};

bool isEnabled(const QObject* item) {
  if (auto* action = qobject_cast<const QAction*>(item)) return action->isEnabled();
  if (auto* widget = qobject_cast<const QWidget*>(item)) return widget->isEnabled();
  ADD_FAILURE() << "neither an action nor a widget";
  return false;
}

void setEnabled(QObject* item, bool enabled) {
  if (auto* action = qobject_cast<QAction*>(item)) action->setEnabled(enabled);
  if (auto* widget = qobject_cast<QWidget*>(item)) widget->setEnabled(enabled);
}

// As the user starts it: a menu item chosen, a tool button clicked.
void trigger(QObject* item) {
  if (auto* action = qobject_cast<QAction*>(item))
    action->trigger();
  else if (auto* button = qobject_cast<QToolButton*>(item))
    button->click();
  else
    ADD_FAILURE() << "neither an action nor a tool button";
}

class ActionRegistryTest : public test::WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    window = std::make_unique<TFTovral>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(portClosed()) << "every action closed the port";
    WindowDeviceTest::TearDown();
  }

  QObject* item(const ActionEntry& entry) const {
    return ActionRegistry::find(*window, entry.name);
  }

  // Starts a download that waits for the device's record count for good.
  void startStalledDownload() {
    device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply});
    prompts.answerFile(dir->file("log.txt"));
    startLogDownload(window->actionContext(), 1);
    ASSERT_NE(CommThread, nullptr);
    ASSERT_TRUE(
        device->waitForReceived([](const std::string& r) { return !r.empty(); }, kSafetyMs));
  }
  void awaitDownloadEnd() {
    ASSERT_TRUE(QTest::qWaitFor([] { return CommThread == nullptr; }, kSafetyMs));
  }

  // Triggers the entry's item and checks that the entry's handler ran with
  // the entry's Tag, each by what that handler does.
  void expectStartsItsHandler(const ActionEntry& entry);

  test::ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
};

void ActionRegistryTest::expectStartsItsHandler(const ActionEntry& entry) {
  QObject* const it = item(entry);
  const auto start = entry.start;
  Ui::FTovral& ui = *window->ui;
  device->clearTranscript();
  device->clearFaults();

  if (start == &TFTovral::Route1Click) {
    // The Tag is the log selector of every request.
    device->setLog({});
    prompts.answerFile(dir->file("log.txt"));
    trigger(it);
    ASSERT_NE(CommThread, nullptr);
    awaitDownloadEnd();
    ASSERT_FALSE(wire().empty());
    EXPECT_EQ(wire().front(), test::framed("RDM," + std::to_string(entry.tag)));
  } else if (start == &TFTovral::CfgCMNDClick || start == &TFTovral::Edit1Click) {
    // With the port Off the action only clears the memo and records how it
    // ended; the kind tells which action the Tag chose.
    const std::map<int, ActionKind> configKinds = {{0, ActionKind::GeneralSettings},
                                                   {1, ActionKind::CommandTable},
                                                   {2, ActionKind::EventTable}};
    writeSettings(0);
    ui.Memo1->setPlainText("before");
    trigger(it);
    EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty()) << "the action did not start";
    EXPECT_EQ(window->lastResult().kind,
              start == &TFTovral::Edit1Click ? ActionKind::Records : configKinds.at(entry.tag));
    EXPECT_EQ(window->lastResult().end, ActionEnd::PortUnavailable);
    writeSettings(1);
  } else if (start == &TFTovral::termClick || start == &TFTovral::ToolButton13Click) {
    trigger(it);
    EXPECT_NE(TermThread, nullptr);
    EXPECT_TRUE(window->lineOwner().holds(LineUse::Terminal));
    trigger(it);
    EXPECT_EQ(TermThread, nullptr);
    EXPECT_TRUE(window->lineOwner().isFree());
  } else if (start == &TFTovral::Custom1Click) {
    prompts.answerInput(std::nullopt);
    const std::size_t asked = prompts.inputCaptions().size();
    trigger(it);
    ASSERT_EQ(prompts.inputCaptions().size(), asked + 1);
    EXPECT_EQ(prompts.inputCaptions().back(), "Comand");
  } else if (start == &TFTovral::Settings1Click) {
    bool shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TComDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      shown = true;
      dialog->ui->CancelBtn->click();
    });
    poll.start();
    trigger(it);
    EXPECT_TRUE(shown) << "no Settings dialog";
  } else if (start == &TFTovral::ToolButton5Click) {
    trigger(it);
    EXPECT_FALSE(window->isVisible()) << "the window did not close";
    window->show();
  } else if (start == &TFTovral::ToolButton7Click) {
    startStalledDownload();
    trigger(it);
    awaitDownloadEnd();
    EXPECT_EQ(lastLogDownloadResult().end, ActionEnd::Stopped);
  } else if (start == &TFTovral::SaveMemoAs1Click) {
    prompts.answerFile(std::nullopt);
    const std::size_t asked = prompts.files().size();
    trigger(it);
    ASSERT_EQ(prompts.files().size(), asked + 1);
    EXPECT_TRUE(prompts.files().back().save);
    EXPECT_EQ(prompts.files().back().filter, "Text files|*.txt");
  } else if (start == &TFTovral::HelpContents1Click || start == &TFTovral::About1Click) {
    prompts.answerMessage(PromptButton::Ok);
    const std::size_t asked = prompts.messages().size();
    trigger(it);
    ASSERT_EQ(prompts.messages().size(), asked + 1);
    EXPECT_EQ(prompts.messages().back().request.title,
              start == &TFTovral::HelpContents1Click ? "Help" : "About");
  } else if (start == &TFTovral::Datadownload1Click || start == &TFTovral::ToolButton16Click) {
    // The menu is open while the click is handled: close it from the event loop.
    QWidget* opened = nullptr;
    QTimer::singleShot(0, [&] {
      opened = QApplication::activePopupWidget();
      if (opened) opened->close();
    });
    trigger(it);
    ASSERT_NE(opened, nullptr) << "no menu opened";
    EXPECT_EQ(opened, qobject_cast<QToolButton*>(it)->menu());
  } else {
    ADD_FAILURE() << "this test has no check for the handler of " << entry.name;
  }
  EXPECT_TRUE(window->lineOwner().isFree());
}

TEST_F(ActionRegistryTest, ListsEachItemWithWhatItHasAlwaysStarted) {
  const std::vector<ActionEntry>& entries = window->registry().entries();
  std::set<std::string> names, group;
  for (const ActionEntry& entry : entries) {
    names.insert(entry.name);
    if (entry.inDeviceGroup) group.insert(entry.name);
  }
  EXPECT_EQ(names.size(), entries.size()) << "an item listed twice";
  EXPECT_EQ(entries.size(), std::size(kDesigned));
  EXPECT_EQ(group, (std::set<std::string>{"Log1", "Logdownload1", "ToolButton3", "ToolButton11",
                                          "ToolButton16", "ToolButton2", "GpsConfig1", "GpsConfig2",
                                          "CfgrEV1", "Edit2"}));
  for (const Designed& designed : kDesigned) {
    SCOPED_TRACE(designed.name);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const ActionEntry& e) {
      return std::string(e.name) == designed.name;
    });
    ASSERT_NE(entry, entries.end()) << "not listed";
    EXPECT_TRUE(entry->start == designed.start) << "starts another handler";
    EXPECT_EQ(entry->tag, designed.tag);
    EXPECT_EQ(entry->inDeviceGroup, designed.inDeviceGroup);
  }
}

// Whatever state the items outside the group are in, switching the group
// leaves it so.
TEST_F(ActionRegistryTest, SetActionsEnabledSwitchesTheGroupAndNothingElse) {
  std::vector<QObject*> group, outside{window->ui->ToolButton14};
  for (const ActionEntry& entry : window->registry().entries())
    (entry.inDeviceGroup ? group : outside).push_back(item(entry));
  for (bool outsideEnabled : {true, false}) {
    SCOPED_TRACE(outsideEnabled ? "the rest enabled" : "the rest disabled");
    for (QObject* o : outside) setEnabled(o, outsideEnabled);
    for (bool enabled : {false, true, false, true}) {
      window->SetActionsEnabled(enabled);
      for (QObject* o : group) EXPECT_EQ(isEnabled(o), enabled) << o->objectName().toStdString();
      for (QObject* o : outside)
        EXPECT_EQ(isEnabled(o), outsideEnabled) << o->objectName().toStdString();
    }
  }
}

// An item the registry gains is switched with the group: by the window's own
// call, and by a running download, which switches the group through it.
TEST_F(ActionRegistryTest, AnEntryAddedToTheGroupIsSwitchedWithTheRest) {
  auto* added = new QAction("Added", window.get());
  added->setObjectName("AddedAction");
  auto* beside = new QAction("Beside", window.get());
  beside->setObjectName("BesideAction");
  window->registry().add({"AddedAction", &TFTovral::ToolButton7Click, 0, false, true});
  window->registry().add({"BesideAction", &TFTovral::ToolButton7Click, 0, false, false});

  window->SetActionsEnabled(false);
  EXPECT_FALSE(added->isEnabled());
  EXPECT_FALSE(window->ui->GpsConfig1->isEnabled());
  EXPECT_TRUE(beside->isEnabled());
  window->SetActionsEnabled(true);
  EXPECT_TRUE(added->isEnabled());
  EXPECT_TRUE(window->ui->GpsConfig1->isEnabled());

  startStalledDownload();
  EXPECT_FALSE(added->isEnabled()) << "the download switched the group off";
  EXPECT_FALSE(window->ui->Edit2->isEnabled());
  EXPECT_TRUE(beside->isEnabled());
  window->ui->ToolButton7->click();
  awaitDownloadEnd();
  EXPECT_TRUE(added->isEnabled()) << "the download's end switched the group on";
  EXPECT_TRUE(window->ui->Edit2->isEnabled());
}

TEST_F(ActionRegistryTest, EveryEntryIsAnItemThatStartsItsHandlerWithItsTag) {
  const std::vector<ActionEntry>& entries = window->registry().entries();
  ASSERT_FALSE(entries.empty());
  for (const ActionEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    QObject* it = item(entry);
    ASSERT_NE(it, nullptr) << "no item of that name in the window";
    EXPECT_EQ(it->property("Tag").toInt(), entry.tag);
    expectStartsItsHandler(entry);
  }
  EXPECT_TRUE(prompts.unexpected().empty());
}

}  // namespace
}  // namespace tovral
