// CfgCMNDClick with the real General settings dialog as the flow's editor,
// over the simulated device. The flow itself is tested in the core with a
// scripted editor; here the dialog shows what was read, takes the user's
// edits and a .gcf file, and what it confirms reaches the device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EditorWire.h"
#include "core/action/ActionResult.h"
#include "core/config/GeneralSettingsForm.h"
#include "gui/ConfigAction.h"
#include "gui/UGpsDlg.h"
#include "support/DeviceFixture.h"
#include "support/MemoEnd.h"
#include "support/RecordingHost.h"
#include "support/ResultChecks.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {
namespace {

class ConfigAction : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
    demo = device->memorySnapshot();
  }
  void TearDown() override {
    EXPECT_TRUE(line.isFree()) << "the action gives the line back";
    EXPECT_TRUE(portClosed()) << "the action closes the port";
    DeviceTest::TearDown();
  }

  // CfgCMNDClick with Tag 0, on a context of the test's own: its directory's
  // files and a short keep-alive interval.
  ActionResult run() { return runConfigAction(nullptr, actionContext(host, &prompts), 0); }

  // Runs act on the General settings dialog as soon as it is shown modally.
  // A dialog that act leaves open is cancelled, and the test fails.
  void whenDialogShown(std::function<void(TGpsDlg&)> act) {
    QTimer::singleShot(0, [this, act] {
      auto* dialog = qobject_cast<TGpsDlg*>(QApplication::activeModalWidget());
      if (!dialog) {
        ADD_FAILURE() << "no General settings dialog";
        return;
      }
      ++dialogsShown;
      act(*dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog did not close";
        dialog->reject();
      }
    });
  }

  // The device memory the flow writes when it writes image.
  std::vector<std::uint8_t> written(const SettingsImageBytes& image) const {
    std::vector<std::uint8_t> memory = demo;
    for (int a : settingsWriteOrder()) memory[std::size_t(a)] = image[*positionOfAddress(a)];
    return memory;
  }

  SettingsImageBytes demoImage() const {
    SettingsImageBytes image{};
    for (int a : settingsReadOrder()) image[*positionOfAddress(a)] = demo[std::size_t(a)];
    return image;
  }

  ScriptedPrompts prompts;
  RecordingHost host;
  std::vector<std::uint8_t> demo;
  int dialogsShown = 0;
};

TEST_F(ConfigAction, TheDialogIsTheEditor) {
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  whenDialogShown([this](TGpsDlg& dialog) {
    EXPECT_TRUE(awaitKeepAlives(2)) << "the device gets the keep-alive while the dialog is open";
    EXPECT_EQ(dialog.findChild<QLineEdit*>("e_Rt")->text(), "400");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("e_TlfIp")->text(), "+15550100999");
    EXPECT_EQ(dialog.itemIndex(dialog.findChild<QGroupBox*>("e_IO3cfg")), 2);
    EXPECT_TRUE(dialog.zoneChecked(3));
    // The user types a new test time and ticks a box.
    QLineEdit* tt = dialog.findChild<QLineEdit*>("e_TT");
    tt->setFocus();
    tt->selectAll();
    QTest::keyClicks(tt, "200");
    dialog.findChild<QCheckBox*>("c_M_GFG_Reg_4")->setChecked(true);
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });

  const ActionResult result = run();

  EXPECT_EQ(dialogsShown, 1);
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Save?");
  EXPECT_EQ(result.kind, ActionKind::GeneralSettings);
  EXPECT_EQ(result.end, ActionEnd::Done);
  expectResultMatchesDevice(result, *device, demo);
  EXPECT_EQ(result.changed, (std::vector<int>{85, 117}));
  EXPECT_GE(expectKeepAlivesOnlyWhileEditing(wire()), 2);
  SettingsImageBytes expected = demoImage();
  expected[9] = 200;     // address 85
  expected[23] |= 0x04;  // address 117
  EXPECT_EQ(device->memorySnapshot(), written(expected));
}

TEST_F(ConfigAction, CancelInTheDialogWritesNothing) {
  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  whenDialogShown([](TGpsDlg& dialog) {
    dialog.findChild<QLineEdit*>("e_APN")->setText("not this");
    dialog.findChild<QPushButton*>("CancelBtn")->click();
  });
  const ActionResult result = run();
  EXPECT_EQ(dialogsShown, 1);
  for (const auto& line : device->receivedLines()) ASSERT_NE(line.rfind("$REE", 0), 0u) << line;
  EXPECT_EQ(device->memorySnapshot(), demo);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Drop the changes?");
  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  EXPECT_TRUE(result.confirmed.empty());
  EXPECT_TRUE(result.written.empty());
}

// The device's values shown and nothing changed: Cancel ends without a word.
TEST_F(ConfigAction, CancelWithNothingChangedAsksNothing) {
  whenDialogShown([](TGpsDlg& dialog) { dialog.findChild<QPushButton*>("CancelBtn")->click(); });
  const ActionResult result = run();
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_EQ(device->memorySnapshot(), demo);
  EXPECT_EQ(result.end, ActionEnd::Cancelled);
}

// No to dropping the changes keeps the dialog open with them, and OK then
// writes them.
TEST_F(ConfigAction, KeptChangesAreWrittenByOk) {
  prompts.answerMessage(PromptButton::No);   // drop the changes?
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  whenDialogShown([](TGpsDlg& dialog) {
    dialog.findChild<QLineEdit*>("e_APN")->setText("kept.apn");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("e_APN")->text(), "kept.apn");
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });
  const ActionResult result = run();
  std::vector<std::string> texts;
  for (const auto& m : prompts.messages()) texts.push_back(m.request.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Drop the changes?", "Save?"}));
  EXPECT_EQ(result.end, ActionEnd::Done);
  GeneralSettingsForm form = imageToForm(demoImage());
  form.text("e_APN") = "kept.apn";
  SettingsImageBytes image = demoImage();
  formIntoImage(form, image);
  EXPECT_EQ(device->memorySnapshot(), written(image));
}

TEST_F(ConfigAction, GcfLoadAndOkGiveTheBytesOfTheCoreApply) {
  dir->write("site.gcf",
             "[GCF]\r\ne_Rt=300\r\ne_TT=12\r\ne_pin=4321\r\ne_sPin=0042\r\ne_APN=site.apn\r\n"
             "e_TlfIp=ignored\r\ne_U01_Tlf=+4912345678901234567\r\ne_z24=6\r\nM_GFG_Reg=4\r\n"
             "ContactID_module_ON=4\r\nIN_OUT3_config=9\r\nIN_OUT4_config=1\r\ne_Siz=5\r\n"
             "e_Bl=0\r\ne_bn=1\r\ne__TfCID=2\r\ne_112=1\r\ne_113=0\r\ne_114=2\r\ne_115=3\r\n");
  prompts.answerFile(dir->file("site.gcf"));
  prompts.answerMessage(PromptButton::Yes);
  whenDialogShown([](TGpsDlg& dialog) {
    dialog.findChild<QPushButton*>("BitBtn1")->click();  // Load
    EXPECT_EQ(dialog.findChild<QLineEdit*>("e_APN")->text(), "site.apn");
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });

  const ActionResult result = run();

  ASSERT_EQ(verdictLine(host.memo, result), "Ok");
  EXPECT_EQ(result.end, ActionEnd::Done);
  expectResultMatchesDevice(result, *device, demo);
  ASSERT_EQ(prompts.messages().size(), 1u);  // "Save?", no range report
  SettingsImageBytes image = demoImage();
  applyGcf(IniFile(dir->file("site.gcf")), image);
  EXPECT_EQ(device->memorySnapshot(), written(image));
  EXPECT_EQ(device->memory(89), 0x43);  // e_pin, high byte first
  EXPECT_EQ(device->memory(91), 0x00);  // e_sPin
  EXPECT_EQ(device->memory(92), 42);
  EXPECT_EQ(device->memory(80), 0x20);  // item 9 taken as 6
}

// Device text with escape sequences and C1 bytes: the dialog shows it
// escaped, a field the user leaves alone gives the device its bytes back
// exactly, and escapes kept in an edited field stand for their bytes again.
TEST_F(ConfigAction, DeviceTextIsShownEscapedAndAnUneditedFieldWritesItsBytesBack) {
  const std::string apn =
      "a\x1B]0;pwned\x07"
      "b\x9B"
      "2Jc";  // 16 bytes, zeros after them
  const std::string login = "\x1B[2J";
  for (std::size_t i = 0; i < 27; ++i)
    device->setMemory(152 + static_cast<int>(i), i < apn.size() ? apn[i] : '\0');
  for (std::size_t i = 0; i < 9; ++i)
    device->setMemory(237 + static_cast<int>(i), i < login.size() ? login[i] : '\0');
  demo = device->memorySnapshot();
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  whenDialogShown([](TGpsDlg& dialog) {
    EXPECT_EQ(dialog.findChild<QLineEdit*>("e_APN")->text(),
              QString("a\\x1B]0;pwned\\x07b\\x9B2Jc"));
    QLineEdit* loginField = dialog.findChild<QLineEdit*>("e_Login");
    EXPECT_EQ(loginField->text(), QString("\\x1B[2J"));
    // The user adds a character to the login and keeps its escape.
    loginField->setFocus();
    loginField->end(false);
    QTest::keyClicks(loginField, "x");
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });

  const ActionResult result = run();

  ASSERT_EQ(result.end, ActionEnd::Done);
  std::string apnAfter, loginAfter;
  for (int a = 152; a < 152 + 27; ++a) apnAfter += static_cast<char>(device->memory(a));
  for (int a = 237; a < 237 + 9; ++a) loginAfter += static_cast<char>(device->memory(a));
  EXPECT_EQ(apnAfter, apn + std::string(27 - apn.size(), '\0')) << "the APN as the device had it";
  EXPECT_EQ(loginAfter, login + "x" + std::string(8 - login.size(), '\0'));
  for (int a = 152; a < 152 + 27; ++a) EXPECT_EQ(device->memory(a), demo[a]) << a;
}

}  // namespace
}  // namespace tovral::test
