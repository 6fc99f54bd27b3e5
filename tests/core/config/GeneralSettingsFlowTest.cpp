// The "General settings" action from start to end against the simulated
// device, with the editor played by script: the order on the wire, the
// questions, the keep-alive while the editor is open, the pause and purge,
// what reaches the device's memory, and the result the action returns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config/GeneralSettingsFlow.h"
#include "core/config/SettingsImage.h"
#include "core/protocol/ByteExchange.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/MemoEnd.h"
#include "support/ResultChecks.h"
#include "support/ScriptedSettingsEditor.h"

namespace tovral::test {
namespace {

// Fixture for the whole action. Each test compares the device with demo, the memory as it stood
// before the action ran, so a test that changes the device first must take its own snapshot.
class GeneralSettingsFlow : public ActionDeviceTest {
 protected:
  void SetUp() override {
    // The base goes first because the lines below use its device and host.
    ActionDeviceTest::SetUp();
    device->loadDemo();
    // Taken after loadDemo and before any test body, so it is what the action's reads should find.
    demo = device->memorySnapshot();
    // Keep-alives the device had during the pause before the writes, once
    // one still on its way has had time to arrive.
    host.onPause = [this] {
      // Two intervals are long enough for a keep-alive sent just before the editor closed to be
      // counted here and not turn up later.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * kTestKeepAliveMs));
      keepAlivesAtPause = keepAlivesReceived();
    };
  }

  // rfind with start 0 can match at position 0 alone, so this is a starts-with test. The wire
  // order is kept, which is why front() is the first line sent with that prefix.
  std::vector<std::string> wireOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : wire())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  std::vector<std::uint8_t> demo;
  // -1 says that the pause never came; a real count cannot be negative.
  int keepAlivesAtPause = -1;
};

TEST_F(GeneralSettingsFlow, ReadEditWrite) {
  // The script edits the form the editor is given and then confirms it, as a user would with OK.
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Confirm,
                                [](GeneralSettingsForm& form) {
                                  // Shorter than the 25 characters it replaces, so the check on
                                  // address 152 below can tell whether the old tail was cleared.
                                  form.text("e_APN") = "apn.new";
                                  form.text("e_TT") = "200";
                                  // Read as hex, in lower case too: "beef" must arrive as 0xBE at
                                  // 89 and 0xEF at 90.
                                  form.text("e_pin") = "beef";
                                  form.text("e_eId") = "99";    // never written
                                  form.text("e_TlfIp") = "+1";  // never taken back
                                  // 17 characters, the full length of the slot at 307, so no zero
                                  // follows the number inside it.
                                  form.text("e_U04_Tlf") = "+4912345678901234";
                                  form.check("c_M_GFG_Reg_4") = true;
                                  form.choice("e_IO3cfg") = 6;
                                  form.choice("e_IO4cfg") = 0;
                                });
  bool keepAliveWhileShown = false;
  // Holding the editor open until two keep-alives have arrived makes the minimum count below
  // certain and not a matter of timing. The outcome is kept and checked after the action.
  editor.whileShown = [&] { keepAliveWhileShown = awaitKeepAlives(2); };

  const ActionResult result = runGeneralSettings(context, editor);

  // The editor saw the device's settings as the dialog shows them.
  ASSERT_EQ(editor.shown.size(), 1u);
  // The recorded form is the one from before the script's edits: e_APN still has the old name and
  // c_M_GFG_Reg_4 is still unchecked.
  const GeneralSettingsForm& shown = editor.shown[0];
  EXPECT_EQ(shown.text("e_Rt"), "400");
  // The two PINs look alike but are stored differently: e_pin is hex text for the bytes at 89 and
  // 90, while e_sPin is decimal, 1234 = 0x04D2, at 91 and 92.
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

  // 255 reads, the keep-alives while the editor was open and only then, 238
  // writes.
  EXPECT_TRUE(keepAliveWhileShown);
  // The wire must fall into three blocks: reads at 0 to 254, then the keep-alives, then the
  // writes. With two keep-alives the first write is at index 257 and the total is 495 lines.
  const auto lines = wire();
  const auto reads = readLines(settingsReadOrder(), 2);
  const int keepAlives = keepAlivesReceived();
  // More than two may arrive while the editor closes, so the number is not fixed and the indices
  // below are worked out from it.
  ASSERT_GE(keepAlives, 2);
  // An ASSERT, because the comparisons below index into lines and would run past its end if it
  // were short.
  ASSERT_EQ(lines.size(), 255u + keepAlives + 238u);
  EXPECT_TRUE(std::equal(reads.begin(), reads.end(), lines.begin()));
  for (std::size_t i = 255; i < 255u + keepAlives; ++i) EXPECT_EQ(lines[i], "1") << i;
  EXPECT_EQ(addressesSent(lines, "REE"), settingsWriteOrder());
  EXPECT_EQ(wireOf("$REE,").front(), lines[255u + keepAlives]);
  // The count at the pause equals the count after the whole action, so no keep-alive was sent
  // between the writes.
  EXPECT_EQ(keepAlivesAtPause, keepAlives) << "the keep-alive ended with the editor";

  EXPECT_EQ(host.pauses, std::vector<int>{300});
  EXPECT_EQ(host.memoClears, 1);
  ASSERT_FALSE(host.memo.empty());
  // 0x4A is 74, the first address read. The 02 is the XOR of the characters between $ and *.
  EXPECT_EQ(host.memo.front(), "==>$RLE,4A*02");
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  // 493 is 255 reads plus 238 writes; keep-alives are not counted as exchanges. The time taken
  // varies, so the line is matched in two halves around it.
  EXPECT_THAT(host.memo.back(),
              testing::StartsWith("General settings: read 255 bytes, wrote 238 bytes, 493 "
                                  "exchanges in "));
  EXPECT_THAT(host.memo.back(), testing::EndsWith(", no faults."));
  EXPECT_TRUE(prompts.messages().empty());
  // The last action's status text went as this one took the line.
  EXPECT_EQ(host.statusText, "");
  // Each batch counts its own bytes.
  EXPECT_EQ(host.gaugeMaximum, 238);
  EXPECT_EQ(
      std::count(host.progressTexts.begin(), host.progressTexts.end(), "Reading byte 255 of 255"),
      1);
  EXPECT_EQ(host.progressTexts.back(), "Writing byte 238 of 238");

  // What changed went to the device; what was not shown went back as read.
  EXPECT_EQ(device->memory(80), 0x20);
  EXPECT_EQ(device->memory(81), 0x00);
  // Address 82 is written too, but with the value read before, since no form field changes it.
  EXPECT_EQ(device->memory(82), demo[82]);
  EXPECT_EQ(device->memory(85), 200);
  EXPECT_EQ(device->memory(89), 0xBE);  // the PIN high byte first
  EXPECT_EQ(device->memory(90), 0xEF);
  EXPECT_EQ(device->memory(91), 0x04);  // 1234, unchanged
  EXPECT_EQ(device->memory(92), 0xD2);
  // 0x01 for the first box of e_z24 plus 0x08 gives 0x09.
  EXPECT_EQ(device->memory(83), 0x09);  // zone 1, and zone 4 always
  // 0x07 still has the 0x02 of c_M_GFG_Reg_2, which the script left checked.
  EXPECT_EQ(device->memory(117), 0x07);
  EXPECT_EQ(device->memory(255), 23);
  // The number the script typed into e_TlfIp must leave no trace in these 16 bytes.
  for (int a = 221; a <= 236; ++a) EXPECT_EQ(device->memory(a), demo[a]) << a;
  // 7 characters and 20 zeros fill the 27-byte slot, so nothing of the longer old name is left
  // behind.
  EXPECT_EQ(memoryText(*device, 152, 27), std::string("apn.new") + std::string(20, '\0'));
  EXPECT_EQ(memoryText(*device, 307, 17), "+4912345678901234");
  // positionOfAddress is empty for an address that has no place in the settings image. Such
  // addresses belong to something else on the device and must not be touched.
  for (int a = 0; a < devsim::kMemorySize; ++a)
    if (!positionOfAddress(a)) {
      ASSERT_EQ(device->memory(a), demo[a]) << "address " << a;
    }

  // The result says the same.
  EXPECT_EQ(result.kind, ActionKind::GeneralSettings);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.port, "Com1");
  EXPECT_TRUE(result.readComplete);
  EXPECT_FALSE(result.readIgnored);
  EXPECT_EQ(result.exchanges, 255 + 238);
  EXPECT_TRUE(result.faults.empty());
  EXPECT_EQ(result.read.size(), 255u);
  EXPECT_EQ(result.confirmed.size(), 238u);
  EXPECT_EQ(result.written, settingsWriteOrder());
  // changed is narrower than written: 85 went from its old value to 200, while 82 was written with
  // the value it already had and must not be listed.
  EXPECT_NE(std::find(result.changed.begin(), result.changed.end(), 85), result.changed.end());
  EXPECT_EQ(std::find(result.changed.begin(), result.changed.end(), 82), result.changed.end());
  expectResultMatchesDevice(result, *device, demo);
}

TEST_F(GeneralSettingsFlow, UnchangedSettingsGoBackAsTheyWere) {
  // With no script the default editor confirms the form untouched.
  ScriptedSettingsEditor editor;
  const ActionResult result = runGeneralSettings(context, editor);
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  // The writes are not limited to differences: the full batch goes out even when nothing was
  // edited.
  EXPECT_EQ(wireOf("$REE,").size(), 238u);
  // Going from bytes to form and back must lose nothing, or an OK without edits would alter the
  // device.
  EXPECT_EQ(device->memorySnapshot(), demo);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.written.size(), 238u);
  EXPECT_TRUE(result.changed.empty());
  expectResultMatchesDevice(result, *device, demo);
}

TEST_F(GeneralSettingsFlow, ReadFaultAsksWhetherToIgnoreIt) {
  struct Case {
    const char* legend;
    PromptButton answer;
    // Also picks which half of the checks below applies.
    bool editorShown;
  };
  const Case cases[] = {{"Cancel ends the action", PromptButton::Cancel, false},
                        {"OK edits what was read", PromptButton::Ok, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Prompts, host and context are new for each case, so one case's question or memo lines cannot
    // count for the next. The device is shared, which is why its transcript and faults are cleared
    // below.
    ScriptedPrompts asked;
    RecordingHost caseHost;
    ActionContext caseContext = actionContext(caseHost, &asked);
    // Keeps the wait for the missing reply short, and is the 300 that the fault text names.
    caseContext.replyTimeoutMs = 300;
    device->clearTranscript();
    device->clearFaults();
    // With -1 the fault is not tied to an address; it strikes after five answered reads, that is
    // on the sixth, 0x51.
    addFault("RLE", devsim::Fault::NoReply, -1, 5);
    // The answer is queued before the run because the question comes up inside runGeneralSettings.
    asked.answerMessage(c.answer);
    ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Cancel);
    // Runs only if the editor opens, so in the Cancel case it waits for nothing.
    editor.whileShown = [this] { awaitKeepAlives(1); };

    const ActionResult result = runGeneralSettings(caseContext, editor);

    ASSERT_EQ(asked.messages().size(), 1u);
    const MessageRequest question = asked.messages()[0].request;
    EXPECT_EQ(question.title, "Error");
    EXPECT_EQ(question.text, "Communication fault!\nIgnore?");
    EXPECT_EQ(question.icon, PromptIcon::Question);
    EXPECT_EQ(question.buttons,
              (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));
    // Five answered reads and the one without reply.
    EXPECT_EQ(requestsReceived(*device),
              readLines({settingsReadOrder().begin(), settingsReadOrder().begin() + 6}, 2));
    EXPECT_TRUE(line.isFree());
    EXPECT_FALSE(result.readComplete);
    // The read without a reply counts as an exchange, but it adds nothing to result.read, which
    // stays at 5.
    EXPECT_EQ(result.exchanges, 6);
    ASSERT_EQ(result.faults.size(), 1u);
    EXPECT_EQ(result.faults[0].address, settingsReadOrder()[5]);
    EXPECT_EQ(result.faults[0].why, "no reply within 300 ms");
    EXPECT_EQ(result.read.size(), 5u);
    EXPECT_TRUE(result.written.empty());
    EXPECT_TRUE(result.confirmed.empty());
    if (!c.editorShown) {
      EXPECT_TRUE(editor.shown.empty());
      EXPECT_EQ(verdictLine(caseHost.memo, result), "Communication fault!");
      EXPECT_THAT(caseHost.memo.back(),
                  testing::StartsWith("General settings: read fault (address 0x51: no reply "
                                      "within 300 ms), read 5 bytes, 6 exchanges in "));
      EXPECT_THAT(caseHost.memo.back(), testing::EndsWith(", 1 fault."));
      EXPECT_EQ(keepAlivesReceived(), 0) << "no editor, no keep-alive";
      EXPECT_EQ(result.end, ActionEnd::ReadFault);
      EXPECT_EQ(result.fault.address, settingsReadOrder()[5]);
      EXPECT_FALSE(result.readIgnored);
      // The checks after this need an editor that was shown.
      continue;
    }
    // What was read is shown; the rest reads as zero.
    ASSERT_EQ(editor.shown.size(), 1u);
    // Starts as zeros and gets the five bytes that were answered, which is the image the editor
    // should have been given.
    SettingsImageBytes partial{};
    for (int i = 0; i < 5; ++i) {
      const int address = settingsReadOrder()[std::size_t(i)];
      partial[*positionOfAddress(address)] = demo[address];
    }
    EXPECT_EQ(editor.shown[0], imageToForm(partial));
    // The bytes of e_Rt are among the first five read, so it is whole; e_APN starts at 152, was
    // not reached and comes out empty.
    EXPECT_EQ(editor.shown[0].text("e_Rt"), "400");
    EXPECT_EQ(editor.shown[0].text("e_APN"), "");
    EXPECT_NE(verdictLine(caseHost.memo, result), "Communication fault!");
    EXPECT_THAT(caseHost.memo.back(), testing::StartsWith("General settings: cancelled, "));
    EXPECT_GE(keepAlivesReceived(), 1) << "the keep-alive runs while the editor is open";
    // The action ends as the editor's answer says, and the ignored read fault shows in readIgnored
    // instead.
    EXPECT_EQ(result.end, ActionEnd::Cancelled);
    EXPECT_TRUE(result.readIgnored);
  }
}

TEST_F(GeneralSettingsFlow, CancelWritesNothing) {
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Cancel,
                                [](GeneralSettingsForm& form) { form.text("e_TT") = "1"; });
  // Without this wait the editor could close before the first keep-alive, and the check for at
  // least one would depend on timing.
  editor.whileShown = [this] { awaitKeepAlives(1); };
  const ActionResult result = runGeneralSettings(context, editor);
  EXPECT_EQ(editor.shown.size(), 1u);
  EXPECT_TRUE(wireOf("$REE").empty());
  // Keep-alives are left out of this count, so it is the reads alone.
  EXPECT_EQ(requestsReceived(*device).size(), 255u);
  EXPECT_GE(keepAlivesReceived(), 1);
  // The pause belongs to the writes and must not happen when there are none.
  EXPECT_TRUE(host.pauses.empty());
  // The reads' lines and the summary, nothing between them.
  ASSERT_EQ(host.memo.size(), 2u * 255u + 1u);
  // Each read leaves two memo lines, request and reply, so index 2 * 255 - 1 = 509 is the reply to
  // the last read and 510 is the summary.
  EXPECT_EQ(host.memo[2u * 255u - 1u].rfind("<==$RLE,", 0), 0u) << host.memo[2u * 255u - 1u];
  EXPECT_THAT(host.memo.back(), testing::StartsWith("General settings: cancelled, read 255 bytes, "
                                                    "255 exchanges in "));
  EXPECT_EQ(host.memo.back(), summaryLine(result));
  EXPECT_EQ(device->memorySnapshot(), demo);
  EXPECT_TRUE(line.isFree());
  expectNoMoreKeepAlives();  // it ended with the action

  EXPECT_EQ(result.end, ActionEnd::Cancelled);
  EXPECT_TRUE(result.readComplete);
  EXPECT_EQ(result.exchanges, 255);
  EXPECT_TRUE(result.confirmed.empty());
  EXPECT_TRUE(result.written.empty());
  expectResultMatchesDevice(result, *device, demo);
}

TEST_F(GeneralSettingsFlow, WhatTheDeviceSaidDuringTheEditIsNoReply) {
  // A line that no request asked for, sent while the editor was open: the
  // first write must not take it for its reply.
  ScriptedSettingsEditor editor;
  editor.whileShown = [this] {
    device->sendRaw("$RLE,00*59\r\n");
    // The editor must not close before the line has gone out, or it could arrive after the writes
    // began and prove nothing. A failed ASSERT here leaves only this lambda, not the test.
    ASSERT_TRUE(device->waitForSent(
        [](const std::string& sent) { return sent.find("$RLE,00*59") != std::string::npos; },
        5000));
  };
  const ActionResult result = runGeneralSettings(context, editor);
  EXPECT_EQ(verdictLine(host.memo, result), "Ok");
  EXPECT_EQ(wireOf("$REE,").size(), 238u);
  EXPECT_EQ(result.end, ActionEnd::Done);
}

TEST_F(GeneralSettingsFlow, WriteFaultAt152IsReportedInTheMemo) {
  // Tied to address 152, so the reads and the writes before it are answered as usual.
  addFault("REE", devsim::Fault::NoReply, 152);
  context.replyTimeoutMs = 300;
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Confirm,
                                [](GeneralSettingsForm& form) { form.text("e_TT") = "77"; });

  const ActionResult result = runGeneralSettings(context, editor);

  // The verdict, which bytes the device took, and the summary naming the fault.
  EXPECT_THAT(linesBeforeSummary(host.memo, result.kind, 2),
              testing::ElementsAre("Communication fault!",
                                   "Written before the fault: 23 bytes of 238 (0x4A-0x4B, "
                                   "0x4E-0x53, 0x55-0x5D, 0x70-0x73, 0x75-0x76)."));
  // The ranges above add up to 2 + 6 + 9 + 4 + 2 = 23 bytes. They are sorted by address, although
  // 0x75 and 0x76 went out before 0x70 to 0x73.
  EXPECT_EQ(host.memo.back(), summaryLine(result));
  // 0x98 is 152. The 279 exchanges are 255 reads, 23 writes that were answered and the one that
  // was not.
  EXPECT_THAT(host.memo.back(),
              testing::StartsWith("General settings: write fault (address 0x98: no reply within "
                                  "300 ms), read 255 bytes, wrote 23 of 238 bytes, 279 exchanges "
                                  "in "));
  EXPECT_TRUE(prompts.messages().empty());  // no question after a write
  const auto writes = addressesSent(*device, "REE");
  // The 23 confirmed writes and the failing one; nothing is sent after the fault.
  ASSERT_EQ(writes.size(), 24u);
  EXPECT_EQ(writes.front(), 0x4A);
  EXPECT_EQ(writes[22], 0x73);  // 115, the last before 152
  EXPECT_EQ(writes.back(), 152);
  EXPECT_EQ(device->memory(85), 77);  // written before the fault, not undone

  EXPECT_EQ(result.end, ActionEnd::WriteFault);
  EXPECT_EQ(result.fault.address, 152);
  EXPECT_EQ(result.fault.why, "no reply within 300 ms");
  EXPECT_EQ(faultText(result.fault), "address 0x98: no reply within 300 ms");
  // The last address was sent but not acknowledged, so it does not count as written.
  EXPECT_EQ(result.written, std::vector<int>(writes.begin(), writes.end() - 1));
  EXPECT_EQ(result.confirmed.size(), 238u) << "what the editor confirmed, written or not";
  EXPECT_EQ(result.confirmed.at(85), 77);
  expectResultMatchesDevice(result, *device, demo);
}

TEST_F(GeneralSettingsFlow, PortOffDoesNothingButClearTheMemo) {
  // Turns the port off in the settings before the action tries to take the line.
  writeSettings(0);
  ScriptedSettingsEditor editor;
  const ActionResult result = runGeneralSettings(context, editor);
  // Clearing comes before the port is looked at, so old lines go even if the action can do
  // nothing.
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_TRUE(host.memo.empty());
  EXPECT_TRUE(editor.shown.empty());
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(device->received().empty());
  EXPECT_EQ(result.end, ActionEnd::PortUnavailable);
  EXPECT_EQ(result.port, "");
  EXPECT_EQ(result.exchanges, 0);
}

TEST_F(GeneralSettingsFlow, AGcfFileAppliedByAScriptedEditor) {
  // The command-line way: no dialog, the file goes into the form.
  dir->write("site.gcf",
             "[GCF]\r\ne_Rt=300\r\ne_APN=site.apn\r\ne_pin=4321\r\ne_z24=6\r\n"
             "IN_OUT4_config=1\r\ne_TlfIp=ignored\r\n");
  ScriptedSettingsEditor editor(
      ScriptedSettingsEditor::Answer::Confirm,
      [this](GeneralSettingsForm& form) { loadGcf(IniFile(dir->file("site.gcf")), form); });
  const ActionResult result = runGeneralSettings(context, editor);
  ASSERT_EQ(verdictLine(host.memo, result), "Ok");

  // The expected image is built by another route: demo bytes first, then applyGcf straight onto
  // the image. It must agree with the action's way through the form.
  SettingsImageBytes image{};
  for (int a : settingsReadOrder()) image[*positionOfAddress(a)] = demo[a];
  applyGcf(IniFile(dir->file("site.gcf")), image);
  const std::set<int> written(settingsWriteOrder().begin(), settingsWriteOrder().end());
  // Addresses outside the write order keep their demo value even where the file changed the image.
  for (int a = 0; a < devsim::kMemorySize; ++a)
    ASSERT_EQ(device->memory(a), written.count(a) ? image[*positionOfAddress(a)] : demo[a])
        << "address " << a;
  // 300 is 0x012C, and the low byte 0x2C = 44 comes first, at 74; the PIN is the other way round,
  // with its high byte first at 89.
  EXPECT_EQ(device->memory(74), 300 & 0xFF);
  EXPECT_EQ(device->memory(89), 0x43);
  EXPECT_EQ(memoryText(*device, 152, 8), "site.apn");
  expectResultMatchesDevice(result, *device, demo);
}

}  // namespace
}  // namespace tovral::test
