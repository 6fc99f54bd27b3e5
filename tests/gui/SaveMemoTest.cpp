// "Save memo as..." in the window: after a settings read and after a terminal
// session the file holds the memo as shown, each line with its time, in
// order; a file that cannot be written is said in the standard error box. And
// the Settings dialog keeps the session log's choices in Tovral.ini, the
// window's actions writing the log once it is on.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/action/OpenPort.h"
#include "core/action/SessionLog.h"
#include "core/files/IniFile.h"
#include "gui/ComUnit.h"
#include "gui/TermThread.h"
#include "gui/UGpsDlg.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_ComUnit.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

using ::testing::HasSubstr;

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

struct SavedLine {
  std::string time;
  std::string text;
};

std::vector<SavedLine> parseSaved(const std::string& content) {
  static const std::regex timed(R"(^(\d\d:\d\d:\d\d\.\d\d\d)  (.*)$)");
  std::vector<SavedLine> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, timed)) << "no time: " << line;
    if (!m.empty()) lines.push_back({m[1], m[2]});
  }
  return lines;
}

class SaveMemoTest : public test::WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
    window = std::make_unique<TFTovral>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    WindowDeviceTest::TearDown();
  }

  // The general settings read, the dialog cancelled.
  void readSettings() {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TGpsDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      dialog->reject();
    });
    poll.start();
    window->ui->GpsConfig1->trigger();
    ASSERT_EQ(window->lastResult().end, ActionEnd::Cancelled);
  }

  // Saves the memo through the File menu; returns the lines of the file.
  std::vector<SavedLine> saveMemo(const std::string& name) {
    prompts.answerFile(dir->file(name));
    window->ui->SaveMemoAs1->trigger();
    EXPECT_TRUE(dir->exists(name));
    const FileRequest asked = prompts.files().back();
    EXPECT_TRUE(asked.save);
    EXPECT_TRUE(asked.confirmOverwrite);
    EXPECT_EQ(asked.filter, "Text files|*.txt");
    EXPECT_TRUE(dir->storeLeftovers().empty());
    return parseSaved(dir->read(name));
  }

  // The file's texts are the memo's lines, and the times never go back.
  void expectAsShown(const std::vector<SavedLine>& saved) {
    QStringList shown = window->ui->Memo1->toPlainText().split('\n');
    if (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(shown.size()));
    for (std::size_t i = 0; i < saved.size(); ++i) {
      EXPECT_EQ(QString::fromUtf8(saved[i].text.c_str()), shown[static_cast<int>(i)])
          << "line " << i;
      if (i > 0) {
        EXPECT_LE(saved[i - 1].time, saved[i].time) << "line " << i;
      }
    }
  }

  test::ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
};

TEST_F(SaveMemoTest, AfterASettingsReadEveryLineWithItsTime) {
  readSettings();
  const auto saved = saveMemo("settings.txt");
  ASSERT_GT(saved.size(), 100u);
  expectAsShown(saved);
  EXPECT_EQ(saved.front().text.rfind("==>$RLE,", 0), 0u);
  EXPECT_EQ(saved.back().text.rfind("General settings:", 0), 0u);
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(SaveMemoTest, AfterATerminalSessionTheLinesBeginWhenTheirFirstByteCame) {
  Ui::FTovral& ui = *window->ui;
  ui.ToolButton13->click();
  ASSERT_NE(TermThread, nullptr);
  device->sendRaw("first li");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui.Memo1->toPlainText() == "first li"; }, kSafetyMs));
  QTest::qWait(30);
  device->sendRaw("ne\r\nsecond\t\x01line\r\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ui.Memo1->toPlainText().endsWith(QStringLiteral("\\x01line\n")); }, kSafetyMs));
  ui.ToolButton13->click();
  ASSERT_EQ(TermThread, nullptr);

  const auto saved = saveMemo("terminal.txt");
  expectAsShown(saved);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].text, "first line");
  EXPECT_EQ(saved[1].text, "second\t\\x01line");
  EXPECT_LT(saved[0].time, saved[1].time) << "the first line began with the first piece";
}

TEST_F(SaveMemoTest, AFileThatCannotBeWrittenIsSaidAndNothingIsLeft) {
  readSettings();
  prompts.answerMessage(PromptButton::Ok);
  prompts.answerFile(dir->file("no-such-folder/memo.txt"));
  window->ui->SaveMemoAs1->trigger();
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  EXPECT_EQ(box.icon, PromptIcon::Error);
  EXPECT_THAT(box.text, HasSubstr("no-such-folder/memo.txt"));
  EXPECT_FALSE(dir->exists("no-such-folder"));

  // A cancelled dialog writes nothing and says nothing.
  prompts.answerFile(std::nullopt);
  window->ui->SaveMemoAs1->trigger();
  EXPECT_EQ(prompts.messages().size(), 1u);
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(SaveMemoTest, TheSettingsDialogKeepsTheSessionLogAndTheActionsWriteIt) {
  const std::string folder = dir->file("logs");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  {
    TComDlg dialog(window.get());
    dialog.fillFromSettings(IniFile(kSettingsFile));
    EXPECT_FALSE(dialog.ui->ESessionLog->isChecked()) << "off by default";
    EXPECT_EQ(dialog.ui->ELogMaxMB->value(), 10);
    dialog.ui->ESessionLog->setChecked(true);
    prompts.answerFile(folder);
    dialog.ui->BrowseLogFolder->click();
    ASSERT_FALSE(prompts.files().empty());
    EXPECT_TRUE(prompts.files().back().folder);
    EXPECT_EQ(dialog.ui->ELogFolder->text().toStdString(), folder);
    dialog.ui->ELogMaxMB->setValue(2);
    IniFile ini(kSettingsFile);
    dialog.storeSettings(ini);
  }
  const SessionLogSettings kept = readSessionLogSettings(IniFile(kSettingsFile));
  EXPECT_TRUE(kept.keep);
  EXPECT_EQ(kept.folder, folder);
  EXPECT_EQ(kept.maxBytes, 2u * 1024 * 1024);

  readSettings();
  const std::string log =
      dir->read("logs/" + window->sessionLog().currentPath().substr(folder.size() + 1));
  EXPECT_THAT(log, HasSubstr("=== Start: general settings on Com1"));
  EXPECT_THAT(log, HasSubstr("=== End: General settings:"));

  // A size that is no whole number of MB stays as the file has it unless edited.
  IniFile(kSettingsFile).writeInteger(kSessionLogSection, kSessionLogMaxBytesKey, 5000);
  TComDlg dialog(window.get());
  dialog.fillFromSettings(IniFile(kSettingsFile));
  IniFile ini(kSettingsFile);
  dialog.storeSettings(ini);
  EXPECT_EQ(readSessionLogSettings(IniFile(kSettingsFile)).maxBytes, 5000u);
  EXPECT_TRUE(prompts.unexpected().empty());
}

}  // namespace
}  // namespace tovral
