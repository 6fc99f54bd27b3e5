// CfgCMNDClick end to end: the real General settings dialog over the
// simulated device, with the keep-alive on a real timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/config/SettingsImage.h"
#include "core/link/OpenPort.h"
#include "gui/ConfigAction.h"
#include "gui/UGpsDlg.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {
namespace {

// A host whose keep-alive writes "1" CR LF to the port on a real timer, as
// the main window's Timer1 does, only faster.
class KeepAliveHost : public RecordingHost {
 public:
  explicit KeepAliveHost(int intervalMs) {
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      ++ticks;
      if (PortHandle) PortHandle->write("1\r\n", 100);
    });
  }
  void setKeepAliveEnabled(bool enabled) override {
    RecordingHost::setKeepAliveEnabled(enabled);
    if (enabled)
      timer.start();
    else
      timer.stop();
  }
  QTimer timer;
  int ticks = 0;
};

TGpsDlg* shownDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<TGpsDlg*>(w); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

template <class T>
T* child(QWidget* dialog, const char* name) {
  T* found = dialog->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

QString text(QWidget* dialog, const char* name) {
  auto* edit = child<QLineEdit>(dialog, name);
  return edit ? edit->text() : QString("<missing>");
}

class ConfigAction : public DeviceTest {
 protected:
  void TearDown() override {
    ClosePort();
    DeviceTest::TearDown();
  }

  // Once the dialog is shown and `ready` holds, `act` runs on it. A dialog
  // still open after a few seconds is closed with Cancel, and the test fails.
  void whenDialogShown(
      std::function<void(TGpsDlg&)> act, std::function<bool()> ready = [] { return true; }) {
    auto* poll = new QTimer;
    auto* guard = new QTimer;
    poll->setInterval(10);
    guard->setSingleShot(true);
    guard->setInterval(10000);
    QObject::connect(poll, &QTimer::timeout, [this, poll, act, ready] {
      TGpsDlg* dialog = shownDialog();
      if (!dialog || !ready()) return;
      poll->stop();
      ++dialogsShown;
      act(*dialog);
    });
    QObject::connect(guard, &QTimer::timeout, [] {
      if (TGpsDlg* dialog = shownDialog()) {
        ADD_FAILURE() << "the dialog did not close";
        dialog->reject();
      }
    });
    poll->start();
    guard->start();
    cleanup.push_back([poll, guard] {
      delete poll;
      delete guard;
    });
  }

  ~ConfigAction() override {
    for (auto& f : cleanup) f();
  }

  int keepAlives() const {
    const auto lines = device->receivedLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), "1"));
  }

  ScriptedPrompts prompts;
  KeepAliveHost host{30};
  int dialogsShown = 0;
  int ticksWhileShown = -1;
  std::vector<std::function<void()>> cleanup;
};

TEST_F(ConfigAction, ReadEditWriteWithTheDialog) {
  device->loadDemo();
  prompts.answerMessage(PromptButton::Yes);  // "Save?"
  whenDialogShown(
      [this](TGpsDlg& dialog) {
        EXPECT_EQ(text(&dialog, "e_Rt"), "400");
        EXPECT_EQ(text(&dialog, "e_pin"), "1234");
        EXPECT_EQ(text(&dialog, "e_sPin"), "1234");
        EXPECT_EQ(text(&dialog, "e_tf"), "03");
        EXPECT_EQ(text(&dialog, "e_eId"), "23");
        EXPECT_EQ(text(&dialog, "e_APN"), "internet.provider.example");
        EXPECT_EQ(text(&dialog, "e_TlfIp"), "+15550100999");
        EXPECT_EQ(text(&dialog, "e_DNS_S_IP"), "192.0.2.53");
        EXPECT_TRUE(child<QCheckBox>(&dialog, "e_CID_ON")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(&dialog, "c_M_GFG_Reg_2")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(&dialog, "c_M_GFG_Reg_4")->isChecked());
        EXPECT_TRUE(dialog.zoneChecked(0));
        EXPECT_FALSE(dialog.zoneChecked(1));
        EXPECT_TRUE(dialog.zoneChecked(3));
        auto* zones = child<QListWidget>(&dialog, "e_z24");
        EXPECT_FALSE(zones->item(3)->flags() & Qt::ItemIsEnabled);
        auto* io3 = child<QGroupBox>(&dialog, "e_IO3cfg");
        auto* io4 = child<QGroupBox>(&dialog, "e_IO4cfg");
        EXPECT_EQ(dialog.itemIndex(io3), 2);
        EXPECT_EQ(dialog.itemIndex(io4), 3);
        EXPECT_TRUE(host.keepAlive);

        child<QLineEdit>(&dialog, "e_APN")->setText("apn.new");
        child<QLineEdit>(&dialog, "e_TT")->setText("200");
        child<QLineEdit>(&dialog, "e_U04_Tlf")->setText("+4912345678901234");
        child<QCheckBox>(&dialog, "c_M_GFG_Reg_4")->setChecked(true);
        dialog.setItemIndex(io3, 6);
        dialog.setItemIndex(io4, 0);
        ticksWhileShown = host.ticks;
        child<QPushButton>(&dialog, "OKBtn")->click();
      },
      [this] { return keepAlives() >= 2; });

  runConfigAction(nullptr, host, 0);

  EXPECT_EQ(dialogsShown, 1);
  // None during the 300 ms pause before the write batch (ten would be due); one
  // may still fall between the click on OK and the dialog's end.
  EXPECT_LE(host.ticks, ticksWhileShown + 1);
  EXPECT_EQ(host.memoClears, 1);
  ASSERT_FALSE(host.memo.empty());
  EXPECT_EQ(host.memo.front(), "==>$RLE,4A*02");
  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(PortHandle);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Save?");

  // Keep-alives only between the last read and the first write.
  const auto lines = device->receivedLines();
  std::size_t lastRead = 0, firstWrite = lines.size(), reads = 0, writes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("$RLE,", 0) == 0) {
      lastRead = i;
      ++reads;
    }
    if (lines[i].rfind("$REE,", 0) == 0) {
      firstWrite = std::min(firstWrite, i);
      ++writes;
    }
  }
  EXPECT_EQ(reads, 255u);
  EXPECT_EQ(writes, 238u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "1") continue;
    EXPECT_TRUE(i > lastRead && i < firstWrite) << "keep-alive at line " << i;
  }
  EXPECT_GE(keepAlives(), 2);

  EXPECT_EQ(device->memory(80), 0x20);
  EXPECT_EQ(device->memory(81), 0x00);
  EXPECT_EQ(device->memory(82), 0x5A);
  EXPECT_EQ(device->memory(85), 200);
  EXPECT_EQ(device->memory(89), 0x12);  // the pins went back high byte first
  EXPECT_EQ(device->memory(90), 0x34);
  EXPECT_EQ(device->memory(91), 0x04);
  EXPECT_EQ(device->memory(92), 0xD2);
  EXPECT_EQ(device->memory(83), 0x09);  // zone 1, and zone 4 always
  EXPECT_EQ(device->memory(117), 0x07);
  EXPECT_EQ(device->memory(255), 23);
  std::string apn, u04;
  for (int i = 0; i < 27; ++i) apn += static_cast<char>(device->memory(152 + i));
  for (int i = 0; i < 17; ++i) u04 += static_cast<char>(device->memory(307 + i));
  EXPECT_EQ(apn, std::string("apn.new") + std::string(20, '\0'));
  EXPECT_EQ(u04, "+4912345678901234");
}

TEST_F(ConfigAction, ReadFaultNotIgnoredEndsTheAction) {
  device->loadDemo();
  devsim::FaultRule rule;
  rule.command = "RLE";
  rule.fault = devsim::Fault::NoReply;
  rule.skipFirst = 5;
  device->addFault(rule);
  prompts.answerMessage(PromptButton::Cancel);

  runConfigAction(nullptr, host, 0);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest question = prompts.messages()[0].request;
  EXPECT_EQ(question.title, "Error");
  EXPECT_EQ(question.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(question.icon, PromptIcon::Question);
  EXPECT_EQ(question.buttons, (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));
  EXPECT_EQ(host.memo.back(), "Communication fault!");
  EXPECT_EQ(dialogsShown, 0);
  EXPECT_EQ(device->receivedLines().size(), 6u);  // no write, no keep-alive
  EXPECT_EQ(host.keepAliveCalls, std::vector<bool>{false});
  EXPECT_FALSE(PortHandle);
}

TEST_F(ConfigAction, ReadFaultIgnoredShowsZerosAndCancelWritesNothing) {
  device->loadDemo();
  devsim::FaultRule rule;
  rule.command = "RLE";
  rule.fault = devsim::Fault::NoReply;
  rule.address = 74;
  device->addFault(rule);
  prompts.answerMessage(PromptButton::Ok);  // "Ignore?"
  whenDialogShown([](TGpsDlg& dialog) {
    for (const char* name : {"e_Rt", "e_Siz", "e_TT", "e_Bl", "e_bn", "e_eId", "e__TfCID", "e_112",
                             "e_113", "e_114", "e_115"})
      EXPECT_EQ(text(&dialog, name), "0") << name;
    EXPECT_EQ(text(&dialog, "e_tf"), "00");
    EXPECT_EQ(text(&dialog, "e_ufc"), "00");
    EXPECT_EQ(text(&dialog, "e_pin"), "0000");
    EXPECT_EQ(text(&dialog, "e_sPin"), "0000");
    for (const auto& slot : textSlots()) EXPECT_EQ(text(&dialog, slot.control), "") << slot.control;
    EXPECT_EQ(dialog.itemIndex(child<QGroupBox>(&dialog, "e_IO3cfg")), 0);
    EXPECT_EQ(dialog.itemIndex(child<QGroupBox>(&dialog, "e_IO4cfg")), 0);
    for (int z = 0; z < 3; ++z) EXPECT_FALSE(dialog.zoneChecked(z)) << z;
    EXPECT_TRUE(dialog.zoneChecked(3));
    for (const char* name : {"e_CID_ON", "e_SIA_for", "c_M_GFG_Reg_2", "c_M_GFG_Reg_4"})
      EXPECT_FALSE(child<QCheckBox>(&dialog, name)->isChecked()) << name;
    child<QPushButton>(&dialog, "CancelBtn")->click();
  });

  runConfigAction(nullptr, host, 0);

  EXPECT_EQ(dialogsShown, 1);
  EXPECT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(host.memo, std::vector<std::string>{"==>$RLE,4A*02"});
  for (const auto& line : device->receivedLines())
    EXPECT_EQ(line.rfind("$REE", 0), std::string::npos);
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(PortHandle);
}

TEST_F(ConfigAction, WriteFaultAt152IsReportedInTheMemo) {
  device->loadDemo();
  devsim::FaultRule rule;
  rule.command = "REE";
  rule.fault = devsim::Fault::NoReply;
  rule.address = 152;
  device->addFault(rule);
  prompts.answerMessage(PromptButton::Yes);
  whenDialogShown([](TGpsDlg& dialog) { child<QPushButton>(&dialog, "OKBtn")->click(); });

  runConfigAction(nullptr, host, 0);

  EXPECT_EQ(host.memo.back(), "Communication fault!");
  std::vector<std::string> writes;
  for (const auto& line : device->receivedLines())
    if (line.rfind("$REE,", 0) == 0) writes.push_back(line.substr(5, line.find(',', 5) - 5));
  ASSERT_EQ(writes.size(), 24u);
  EXPECT_EQ(writes.front(), "4A");
  EXPECT_EQ(writes[22], "73");  // 115, the last before 152
  EXPECT_EQ(writes.back(), "98");
  EXPECT_FALSE(PortHandle);
}

TEST_F(ConfigAction, PortOffDoesNothingButClearTheMemo) {
  writeSettings(0);
  runConfigAction(nullptr, host, 0);
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_TRUE(host.memo.empty());
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(device->received().empty());
}

}  // namespace
}  // namespace tovral::test
