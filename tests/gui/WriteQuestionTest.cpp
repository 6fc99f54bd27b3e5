// What the dialogs say before a write, over the simulated device: "Save?"
// lists what will change (by caption, by row and column, by record), says
// so when nothing has, marks what the read batch did not get and then
// defaults to No; the record editor's Write asks the same; and the write
// sends all of it or, by the Settings dialog's choice, only what changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/WriteChoices.h"
#include "core/config/ConfigTables.h"
#include "core/files/IniFile.h"
#include "core/records/RecordFlow.h"
#include "gui/ComUnit.h"
#include "gui/ConfigAction.h"
#include "gui/UADialog.h"
#include "gui/UEdit.h"
#include "gui/UGpsDlg.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "ui_ComUnit.h"
#include "ui_UADialog.h"
#include "ui_UEdit.h"

namespace tovral::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class WriteQuestion : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
    // The demo captions: the tables have rows only where a caption names them.
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
  }
  void TearDown() override {
    EXPECT_TRUE(line.isFree()) << "the action gives the line back";
    DeviceTest::TearDown();
  }

  ActionContext context(bool changedOnly, bool verify = false) {
    ActionContext c = actionContext(host, &prompts);
    c.changedOnly = changedOnly;
    c.verify = verify;
    return c;
  }

  // Runs act on the modal dialog of type T once it is shown.
  template <class T>
  void whenShown(std::function<void(T&)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
      T* shown = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) shown = d;
      if (!shown) return;
      poll->stop();
      poll->deleteLater();
      ++dialogsShown;
      act(*shown);
      if (shown->isVisible()) {
        ADD_FAILURE() << "the dialog did not close";
        shown->reject();
      }
    });
    poll->start();
  }

  // The one "Save?" question asked.
  MessageRequest saveQuestion() const {
    const auto asked = prompts.messages();
    for (const AskedMessage& m : asked)
      if (m.request.text == "Save?") return m.request;
    ADD_FAILURE() << "no Save? question";
    return {};
  }

  static void typeInto(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  ScriptedPrompts prompts;
  RecordingHost host;
  int dialogsShown = 0;
};

TEST_F(WriteQuestion, SettingsListTheFieldsChangedAndChangedOnlySendsTheirBytes) {
  prompts.answerMessage(PromptButton::Yes);
  whenShown<TGpsDlg>([](TGpsDlg& dialog) {
    typeInto(dialog.findChild<QLineEdit*>("e_Port"), "9100");
    dialog.findChild<QCheckBox*>("c_M_GFG_Reg_4")->setChecked(true);
    EXPECT_THAT(dialog.notReadKeys(), IsEmpty());
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });
  const ActionResult result = runConfigAction(nullptr, context(true, true), 0);

  ASSERT_EQ(result.end, ActionEnd::Done);
  const MessageRequest question = saveQuestion();
  EXPECT_EQ(question.defaultButton, PromptButton::Yes);
  EXPECT_THAT(question.detail, HasSubstr("The device will change (2 changes):"));
  EXPECT_THAT(question.detail, HasSubstr("TCP port: \"9000\" -> \"9100\""));
  EXPECT_THAT(question.detail, HasSubstr("Force offline if pwr fail: off -> on"));
  // "9000" -> "9100": one byte of the port's slot, and the offline byte.
  EXPECT_EQ(addressesSent(*device, "REE"), result.written);
  EXPECT_EQ(result.written.size(), 2u);
  EXPECT_TRUE(result.verify.agrees());
  EXPECT_THAT(host.memo, testing::Contains("Writing only what changed: 2 bytes of 238."));
  EXPECT_THAT(host.memo, testing::Contains("Read back 2 bytes: all as written."));
}

TEST_F(WriteQuestion, NothingChangedIsSaidAndTheFullWriteStaysWhole) {
  for (bool changedOnly : {false, true}) {
    SCOPED_TRACE(changedOnly ? "changed only" : "full");
    device->clearTranscript();
    prompts.answerMessage(PromptButton::Yes);
    whenShown<TGpsDlg>([](TGpsDlg& dialog) { dialog.findChild<QPushButton*>("OKBtn")->click(); });
    const ActionResult result = runConfigAction(nullptr, context(changedOnly), 0);
    ASSERT_EQ(result.end, ActionEnd::Done);
    EXPECT_EQ(saveQuestion().detail, "Nothing has changed: the device holds these values already.");
    EXPECT_EQ(addressesSent(*device, "REE").size(), changedOnly ? 0u : 238u);
  }
}

TEST_F(WriteQuestion, FieldsNotReadStandOutAndTheQuestionDefaultsToNo) {
  // The read batch fails past the online settings; "Ignore?" goes on.
  addFault("RLE", devsim::Fault::NoReply, 352, 0, 1);
  prompts.answerMessage(PromptButton::Ok);  // Ignore?
  prompts.answerMessage(PromptButton::No);  // Save?: the dialog stays
  prompts.answerMessage(PromptButton::Yes);
  std::vector<std::string> notRead;
  bool apnMarked = true, operatorMarked = false;
  whenShown<TGpsDlg>([&](TGpsDlg& dialog) {
    notRead = dialog.notReadKeys();
    apnMarked = dialog.findChild<QLineEdit*>("e_APN")->property("notRead").toBool();
    operatorMarked = dialog.findChild<QLineEdit*>("e_Op_name")->property("notRead").toBool();
    dialog.findChild<QPushButton*>("OKBtn")->click();
    EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
    dialog.findChild<QPushButton*>("OKBtn")->click();
  });
  const ActionResult result = runConfigAction(nullptr, context(true), 0);

  EXPECT_TRUE(result.readIgnored);
  EXPECT_FALSE(apnMarked);
  EXPECT_TRUE(operatorMarked);
  EXPECT_THAT(notRead, testing::Contains("e_Op_name"));
  EXPECT_THAT(notRead, testing::Contains("e_DNS_S_IP"));
  const MessageRequest question = saveQuestion();
  EXPECT_EQ(question.defaultButton, PromptButton::No);
  EXPECT_THAT(question.detail, HasSubstr("Operator name: not read from the device, will be \"\""));
  // Every byte not read is written in changed-only mode; nothing read and unchanged is.
  const std::vector<int> sent = addressesSent(*device, "REE");
  EXPECT_THAT(sent, testing::Contains(352));
  EXPECT_THAT(sent, Not(testing::Contains(152)));  // the APN, read and unchanged
}

TEST_F(WriteQuestion, TableCellsSwitchedAreListedByRowAndColumn) {
  prompts.answerMessage(PromptButton::Yes);
  const std::uint8_t before = device->memory(CommandTable[0].address);
  whenShown<TADialog>([](TADialog& dialog) {
    QTableWidget* grid = dialog.ui->StringGrid1;
    const QModelIndex u1 = grid->model()->index(0, 5);  // U1 of the first row
    grid->scrollTo(u1);
    const QPoint at = grid->visualRect(u1).center();
    const std::uint8_t was = dialog.table().RowValues[0];
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_NE(dialog.table().RowValues[0], was);
    EXPECT_EQ(dialog.pendingChanges().size(), 1u);
    dialog.ui->OKBtn->click();
  });
  const ActionResult result = runConfigAction(nullptr, context(true), 1);

  ASSERT_EQ(result.end, ActionEnd::Done);
  const std::string was = (before & 0x01) ? "on" : "off", will = (before & 0x01) ? "off" : "on";
  EXPECT_THAT(saveQuestion().detail, HasSubstr("Toggle mode, U1: " + was + " -> " + will));
  EXPECT_EQ(addressesSent(*device, "REE"), std::vector<int>{CommandTable[0].address});
}

TEST_F(WriteQuestion, RecordEditorWriteAsksFirstAndNoKeepsTheRecords) {
  prompts.answerMessage(PromptButton::No);
  prompts.answerMessage(PromptButton::Yes);
  TFEdit editor(nullptr);
  whenShown<TFEdit>([](TFEdit& shown) {
    shown.DrawGrid1SetEditText(3, 2, "Zone 2 open");
    shown.ui->ToolButton4->trigger();
    EXPECT_TRUE(shown.isVisible()) << "No keeps the editor open";
    shown.ui->ToolButton4->trigger();
  });
  const ActionResult result = runRecordEditor(context(true), editor);

  ASSERT_EQ(result.end, ActionEnd::Done);
  const auto asked = prompts.messages();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_THAT(asked[0].request.detail,
              AllOf(HasSubstr("Record 2: message \""), HasSubstr("-> message \"Zone 2 open\"")));
  // Changed only: the count, and the message bytes of record 2 that differ;
  // not the events a record's id leaves unused, which no read asked for.
  // A message of all 23 characters was read without its zero byte after
  // it: that byte goes too.
  const std::vector<int> sent = addressesSent(*device, "REE");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), 0x03FF);
  int inRecord2 = 0;
  for (std::size_t i = 1; i < sent.size(); ++i) {
    if (sent[i] >= 0x0420 + 8 && sent[i] < 0x0440)
      ++inRecord2;
    else
      EXPECT_EQ((sent[i] - 0x0400) % 32, 31) << sent[i];
  }
  EXPECT_GT(inRecord2, 0);
}

TEST_F(WriteQuestion, SettingsDialogKeepsTheWriteChoicesInTovralIni) {
  IniFile ini(dir->file("Tovral.ini"));
  EXPECT_FALSE(readWriteChoices(ini).changedOnly) << "off when missing";
  EXPECT_FALSE(readWriteChoices(ini).verify) << "off when missing";
  for (bool on : {true, false}) {
    TComDlg dialog(nullptr);
    dialog.fillFromSettings(ini);
    dialog.ui->EChangedOnly->setChecked(on);
    dialog.ui->EVerify->setChecked(!on);
    dialog.storeSettings(ini);
    EXPECT_EQ(readWriteChoices(ini).changedOnly, on);
    EXPECT_EQ(readWriteChoices(ini).verify, !on);
    TComDlg again(nullptr);
    again.fillFromSettings(ini);
    EXPECT_EQ(again.ui->EChangedOnly->isChecked(), on);
    EXPECT_EQ(again.ui->EVerify->isChecked(), !on);
    // Each action takes the choices afresh.
    ActionContext c = actionContext(host, &prompts);
    applyWriteChoices(c);
    EXPECT_EQ(c.changedOnly, on);
    EXPECT_EQ(c.verify, !on);
  }
}

}  // namespace
}  // namespace tovral::test
