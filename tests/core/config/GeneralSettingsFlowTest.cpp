// The "General settings" action from start to end against the simulated
// device, with the editor played by script: the order on the wire, the
// questions, the keep-alive, the pause and purge, and what reaches the
// device's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/config/GeneralSettingsFlow.h"
#include "core/link/ByteExchange.h"
#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "support/ScriptedSettingsEditor.h"

namespace tovral::test {
namespace {

// Records whether the keep-alive was still on when the write batch paused,
// and writes the keep-alive to the line on a tick, as Timer1 does.
class KeepAliveHost : public RecordingHost {
 public:
  void pause(int milliseconds) override {
    keepAliveDuringPause = keepAlive;
    RecordingHost::pause(milliseconds);
  }
  void tick() {
    if (keepAlive && PortHandle) PortHandle->write("1\r\n", 100);
  }
  bool keepAliveDuringPause = true;
};

std::vector<std::string> readLines(const std::vector<int>& addresses) {
  std::vector<std::string> lines;
  for (int a : addresses) {
    const std::string s = readRequest(a, 2);
    lines.push_back(s.substr(0, s.size() - 2));
  }
  return lines;
}

std::string memoryText(const devsim::Device& device, int address, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(device.memory(address + i));
  return text;
}

class GeneralSettingsFlow : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
    demo = device->memorySnapshot();
  }

  std::vector<std::string> wire() const { return device->receivedLines(); }

  std::vector<std::string> wireOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : wire())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  // The addresses of the write requests on the wire, in order.
  std::vector<std::string> writtenAddresses() const {
    std::vector<std::string> out;
    for (const auto& line : wireOf("$REE,")) out.push_back(line.substr(5, line.find(',', 5) - 5));
    return out;
  }

  ScriptedPrompts prompts;
  KeepAliveHost host;
  std::vector<std::uint8_t> demo;
};

TEST_F(GeneralSettingsFlow, ReadEditWrite) {
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Confirm,
                                [](GeneralSettingsForm& form) {
                                  form.text("e_APN") = "apn.new";
                                  form.text("e_TT") = "200";
                                  form.text("e_pin") = "beef";
                                  form.text("e_eId") = "99";    // never written
                                  form.text("e_TlfIp") = "+1";  // never taken back
                                  form.text("e_U04_Tlf") = "+4912345678901234";
                                  form.check("c_M_GFG_Reg_4") = true;
                                  form.choice("e_IO3cfg") = 6;
                                  form.choice("e_IO4cfg") = 0;
                                });
  bool keepAliveWhileShown = false;
  editor.whileShown = [&] {
    keepAliveWhileShown = host.keepAlive;
    host.tick();
    host.tick();
  };

  runGeneralSettings(host, editor);

  // The editor saw the device's settings as the dialog shows them.
  ASSERT_EQ(editor.shown.size(), 1u);
  const GeneralSettingsForm& shown = editor.shown[0];
  EXPECT_EQ(shown.text("e_Rt"), "400");
  EXPECT_EQ(shown.text("e_pin"), "1234");
  EXPECT_EQ(shown.text("e_sPin"), "1234");
  EXPECT_EQ(shown.text("e_tf"), "03");
  EXPECT_EQ(shown.text("e_eId"), "23");
  EXPECT_EQ(shown.text("e_APN"), "internet.provider.example");
  EXPECT_EQ(shown.text("e_TlfIp"), "+15550100999");
  EXPECT_EQ(shown.text("e_DNS_S_IP"), "192.0.2.53");
  EXPECT_TRUE(shown.check("e_CID_ON"));
  EXPECT_TRUE(shown.check("c_M_GFG_Reg_2"));
  EXPECT_FALSE(shown.check("c_M_GFG_Reg_4"));
  EXPECT_TRUE(shown.check("e_z24", 0));
  EXPECT_FALSE(shown.check("e_z24", 1));
  EXPECT_EQ(shown.choice("e_IO3cfg"), 2);
  EXPECT_EQ(shown.choice("e_IO4cfg"), 3);

  // 255 reads, the keep-alives while the editor was open, 238 writes.
  const auto lines = wire();
  const auto reads = readLines(settingsReadOrder());
  ASSERT_EQ(lines.size(), 255u + 2u + 238u);
  EXPECT_TRUE(std::equal(reads.begin(), reads.end(), lines.begin()));
  EXPECT_EQ(lines[255], "1");
  EXPECT_EQ(lines[256], "1");
  std::vector<std::string> expectedWrites;
  for (int a : settingsWriteOrder()) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", a);
    expectedWrites.push_back(hex);
  }
  EXPECT_EQ(writtenAddresses(), expectedWrites);
  EXPECT_EQ(wireOf("$REE,").front(), lines[257]);

  EXPECT_TRUE(keepAliveWhileShown);
  EXPECT_FALSE(host.keepAliveDuringPause);
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(host.pauses, std::vector<int>{300});
  EXPECT_EQ(host.memoClears, 1);
  ASSERT_FALSE(host.memo.empty());
  EXPECT_EQ(host.memo.front(), "==>$RLE,4A*02");
  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_FALSE(PortHandle);
  EXPECT_TRUE(lineOwner().isFree());

  // What changed went to the device; what was not shown went back as read.
  EXPECT_EQ(device->memory(80), 0x20);
  EXPECT_EQ(device->memory(81), 0x00);
  EXPECT_EQ(device->memory(82), demo[82]);
  EXPECT_EQ(device->memory(85), 200);
  EXPECT_EQ(device->memory(89), 0xBE);  // the PIN high byte first
  EXPECT_EQ(device->memory(90), 0xEF);
  EXPECT_EQ(device->memory(91), 0x04);  // 1234, unchanged
  EXPECT_EQ(device->memory(92), 0xD2);
  EXPECT_EQ(device->memory(83), 0x09);  // zone 1, and zone 4 always
  EXPECT_EQ(device->memory(117), 0x07);
  EXPECT_EQ(device->memory(255), 23);
  for (int a = 221; a <= 236; ++a) EXPECT_EQ(device->memory(a), demo[a]) << a;
  EXPECT_EQ(memoryText(*device, 152, 27), std::string("apn.new") + std::string(20, '\0'));
  EXPECT_EQ(memoryText(*device, 307, 17), "+4912345678901234");
  for (int a = 0; a < devsim::kMemorySize; ++a)
    if (!positionOfAddress(a)) {
      ASSERT_EQ(device->memory(a), demo[a]) << "address " << a;
    }
}

TEST_F(GeneralSettingsFlow, UnchangedSettingsGoBackAsTheyWere) {
  ScriptedSettingsEditor editor;
  runGeneralSettings(host, editor);
  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_EQ(wireOf("$REE,").size(), 238u);
  EXPECT_EQ(device->memorySnapshot(), demo);
}

TEST_F(GeneralSettingsFlow, ReadFaultAsksWhetherToIgnoreIt) {
  struct Case {
    const char* legend;
    PromptButton answer;
    bool editorShown;
  };
  const Case cases[] = {{"Cancel ends the action", PromptButton::Cancel, false},
                        {"OK edits what was read", PromptButton::Ok, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ScriptedPrompts asked;
    KeepAliveHost caseHost;
    device->clearTranscript();
    device->clearFaults();
    devsim::FaultRule rule;
    rule.command = "RLE";
    rule.fault = devsim::Fault::NoReply;
    rule.skipFirst = 5;
    device->addFault(rule);
    asked.answerMessage(c.answer);
    ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Cancel);

    runGeneralSettings(caseHost, editor);

    ASSERT_EQ(asked.messages().size(), 1u);
    const MessageRequest question = asked.messages()[0].request;
    EXPECT_EQ(question.title, "Error");
    EXPECT_EQ(question.text, "Communication fault!\nIgnore?");
    EXPECT_EQ(question.icon, PromptIcon::Question);
    EXPECT_EQ(question.buttons,
              (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));
    EXPECT_EQ(wire().size(), 6u);  // five answered reads and the one without reply
    EXPECT_FALSE(PortHandle);
    if (!c.editorShown) {
      EXPECT_TRUE(editor.shown.empty());
      EXPECT_EQ(caseHost.memo.back(), "Communication fault!");
      EXPECT_EQ(caseHost.keepAliveCalls, std::vector<bool>{false});
      continue;
    }
    // What was read is shown; the rest reads as zero.
    ASSERT_EQ(editor.shown.size(), 1u);
    SettingsImageBytes partial{};
    for (int i = 0; i < 5; ++i) {
      const int address = settingsReadOrder()[std::size_t(i)];
      partial[*positionOfAddress(address)] = demo[address];
    }
    EXPECT_EQ(editor.shown[0], imageToForm(partial));
    EXPECT_EQ(editor.shown[0].text("e_Rt"), "400");
    EXPECT_EQ(editor.shown[0].text("e_APN"), "");
    EXPECT_NE(caseHost.memo.back(), "Communication fault!");
    EXPECT_EQ(caseHost.keepAliveCalls, (std::vector<bool>{true, false}));
  }
}

TEST_F(GeneralSettingsFlow, CancelWritesNothing) {
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Cancel,
                                [](GeneralSettingsForm& form) { form.text("e_TT") = "1"; });
  runGeneralSettings(host, editor);
  EXPECT_EQ(editor.shown.size(), 1u);
  EXPECT_TRUE(wireOf("$REE").empty());
  EXPECT_EQ(wire().size(), 255u);
  EXPECT_TRUE(host.pauses.empty());
  EXPECT_EQ(host.keepAliveCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.memo.size(), 2u * 255u);  // the reads' lines, nothing after them
  EXPECT_EQ(device->memorySnapshot(), demo);
  EXPECT_FALSE(PortHandle);
}

TEST_F(GeneralSettingsFlow, WhatTheDeviceSaidDuringTheEditIsNoReply) {
  // A line that no request asked for, sent while the editor was open: the
  // first write must not take it for its reply.
  ScriptedSettingsEditor editor;
  editor.whileShown = [this] {
    device->sendRaw("$RLE,00*59\r\n");
    ASSERT_TRUE(device->waitForSent(
        [](const std::string& sent) { return sent.find("$RLE,00*59") != std::string::npos; },
        5000));
  };
  runGeneralSettings(host, editor);
  EXPECT_EQ(host.memo.back(), "Ok");
  EXPECT_EQ(wireOf("$REE,").size(), 238u);
}

TEST_F(GeneralSettingsFlow, WriteFaultAt152IsReportedInTheMemo) {
  devsim::FaultRule rule;
  rule.command = "REE";
  rule.fault = devsim::Fault::NoReply;
  rule.address = 152;
  device->addFault(rule);
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Confirm,
                                [](GeneralSettingsForm& form) { form.text("e_TT") = "77"; });

  runGeneralSettings(host, editor);

  EXPECT_EQ(host.memo.back(), "Communication fault!");
  EXPECT_TRUE(prompts.messages().empty());  // no question after a write
  const auto writes = writtenAddresses();
  ASSERT_EQ(writes.size(), 24u);
  EXPECT_EQ(writes.front(), "4A");
  EXPECT_EQ(writes[22], "73");  // 115, the last before 152
  EXPECT_EQ(writes.back(), "98");
  EXPECT_EQ(device->memory(85), 77);  // written before the fault, not undone
  EXPECT_FALSE(PortHandle);
  EXPECT_TRUE(lineOwner().isFree());
}

TEST_F(GeneralSettingsFlow, PortOffDoesNothingButClearTheMemo) {
  writeSettings(0);
  ScriptedSettingsEditor editor;
  runGeneralSettings(host, editor);
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_TRUE(host.memo.empty());
  EXPECT_TRUE(editor.shown.empty());
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(device->received().empty());
}

TEST_F(GeneralSettingsFlow, AGcfFileAppliedByAScriptedEditor) {
  // The command-line way: no dialog, the file goes into the form.
  dir->write("site.gcf",
             "[GCF]\r\ne_Rt=300\r\ne_APN=site.apn\r\ne_pin=4321\r\ne_z24=6\r\n"
             "IN_OUT4_config=1\r\ne_TlfIp=ignored\r\n");
  ScriptedSettingsEditor editor(
      ScriptedSettingsEditor::Answer::Confirm,
      [this](GeneralSettingsForm& form) { loadGcf(IniFile(dir->file("site.gcf")), form); });
  runGeneralSettings(host, editor);
  ASSERT_EQ(host.memo.back(), "Ok");

  SettingsImageBytes image{};
  for (int a : settingsReadOrder()) image[*positionOfAddress(a)] = demo[a];
  applyGcf(IniFile(dir->file("site.gcf")), image);
  const std::set<int> written(settingsWriteOrder().begin(), settingsWriteOrder().end());
  for (int a = 0; a < devsim::kMemorySize; ++a)
    ASSERT_EQ(device->memory(a), written.count(a) ? image[*positionOfAddress(a)] : demo[a])
        << "address " << a;
  EXPECT_EQ(device->memory(74), 300 & 0xFF);
  EXPECT_EQ(device->memory(89), 0x43);
  EXPECT_EQ(memoryText(*device, 152, 8), "site.apn");
}

}  // namespace
}  // namespace tovral::test
