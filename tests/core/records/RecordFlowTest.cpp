// "Edit" from start to end against the simulated device, with a scripted
// editor: what the user is shown and asked, what reaches the record memory,
// and actions cut short by the device or declined by the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordTransfer.h"
#include "support/DeviceFixture.h"
#include "support/RecordDeviceTest.h"
#include "support/RecordPrint.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "support/ScriptedRecordEditor.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

const Records kDemo = {
    {"01", "A1", "Alarm zone 1"},
    {"01", "A2", "Alarm zone 2"},
    {"02", "B1B2", "Power failure"},
    {"03", "C1C2", "Power restored"},
    {"04", "D1D2D3", "Battery low"},
    {"ff", "E1", "Armed by user"},
    {"05", "F1F2F3", "Disarmed by user"},
    {"06", "G1G2G3", "Speed limit exceeded 90"},
    {"07", "H1H2H3", ""},
};

bool anyWrite(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.rfind("$REE", 0) == 0; });
}

class RecordFlow : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->loadDemo();
  }
  void TearDown() override {
    EXPECT_TRUE(lineOwner().isFree()) << "the action gives the line back";
    EXPECT_FALSE(host.keepAlive);
    DeviceTest::TearDown();
  }

  void fillMemory(int from, int to, std::uint8_t value) {
    for (int a = from; a < to; ++a) device->setMemory(a, value);
  }

  ScriptedPrompts prompts;
  RecordingHost host;
};

TEST_F(RecordFlow, ReadEditWriteRoundTripByteByByte) {
  // Marks the bytes that a write must leave alone: those after each message's zero.
  fillMemory(0x0400 + 9 * 32, 0x0400 + 12 * 32, 0xEE);
  for (int n = 0; n < 9; ++n) {
    const int end = recordAddress(n) + kMessageOffset + static_cast<int>(kDemo[n].message.size());
    fillMemory(end + 1, recordAddress(n + 1), 0xEE);
  }
  const std::vector<std::uint8_t> before = device->memorySnapshot();

  ScriptedRecordEditor editor(host, true, [](RecordLists& r) {
    r.setMessage(0, "  Alarm in zone 1 ");
    r.setId(2, "FF");               // cuts "B1B2" to "B1"
    ASSERT_TRUE(r.insertEmpty(1));  // record 1 is now empty
    r.setId(1, "0");
    r.setEvents(1, "ab");
    ASSERT_TRUE(r.remove(8));  // "06" "G1G2G3" ...
    ASSERT_TRUE(r.appendEmpty());
  });
  runRecordEditor(host, editor);

  ASSERT_EQ(editor.timesShown, 1);
  EXPECT_EQ(editor.shown->records(), kDemo);
  EXPECT_TRUE(editor.keepAliveWhileShown);
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_EQ(host.pauses, std::vector<int>{kRecordsPauseBeforeWriteMs});
  EXPECT_TRUE(prompts.messages().empty());

  const Records written = {
      {"01", "A1", "Alarm in zone 1"},
      {"0", "ab", ""},
      {"01", "A2", "Alarm zone 2"},
      {"ff", "B1", "Power failure"},
      {"03", "C1C2", "Power restored"},
      {"04", "D1D2D3", "Battery low"},
      {"ff", "E1", "Armed by user"},
      {"05", "F1F2F3", "Disarmed by user"},
      {"07", "H1H2H3", ""},
      {},
  };
  EXPECT_EQ(device->memory(kRecordCountAddress), written.size());
  std::vector<std::uint8_t> expected = before;
  expected[kRecordCountAddress] = static_cast<std::uint8_t>(written.size());
  for (std::size_t n = 0; n < written.size(); ++n) {
    std::string bytes = written[n].id;
    bytes.resize(2, '0');
    std::string events = written[n].events;
    events.resize(6, '0');
    bytes += events + written[n].message + '\0';
    std::copy(bytes.begin(), bytes.end(), expected.begin() + recordAddress(static_cast<int>(n)));
  }
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  for (int a = 0; a < devsim::kMemorySize; ++a)
    ASSERT_EQ(after[a], expected[a]) << "address " << std::hex << a;

  // Read back, short ids and events come with their padding.
  ScriptedRecordEditor reader(host, false);
  runRecordEditor(host, reader);
  Records readBack = written;
  readBack[1] = {"00", "ab0000", ""};
  readBack[9] = {"00", "000000", ""};
  EXPECT_EQ(reader.shown->records(), readBack);
}

TEST_F(RecordFlow, ReadCountsAsTheEditorSeesThem) {
  struct Case {
    std::uint8_t stored;
    int shown;
  };
  // A count of 0 shows one empty record; above 222 reads 222.
  const Case cases[] = {{0, 1}, {1, 1}, {250, 222}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stored));
    device->setMemory(kRecordCountAddress, c.stored);
    ScriptedRecordEditor editor(host, false);
    runRecordEditor(host, editor);
    ASSERT_TRUE(editor.shown);
    EXPECT_EQ(editor.shown->count(), c.shown);
    if (c.stored == 0) {
      EXPECT_EQ(editor.shown->records(), Records{{}});
    }
  }
}

TEST_F(RecordFlow, EditorDeclinedWritesNothing) {
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  ScriptedRecordEditor editor(host, false, [](RecordLists& r) { r.setMessage(0, "changed"); });
  runRecordEditor(host, editor);
  EXPECT_EQ(editor.timesShown, 1);
  EXPECT_FALSE(anyWrite(device->receivedLines()));
  EXPECT_TRUE(host.pauses.empty()) << "no pause, no purge";
  EXPECT_EQ(device->memorySnapshot(), before);
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(RecordFlow, ReadFailureIgnoredShowsWhatWasReadPlusAnEmptyRecord) {
  addDeviceFault(*device, "RLE", devsim::Fault::WrongChecksum, recordAddress(3) + 8);
  prompts.answerMessage(PromptButton::Ok);
  ScriptedRecordEditor editor(host, true);
  runRecordEditor(host, editor);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest asked = prompts.messages()[0].request;
  EXPECT_EQ(asked.title, "Error");
  EXPECT_EQ(asked.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(asked.icon, PromptIcon::Question);
  EXPECT_EQ(asked.buttons, (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));

  ASSERT_TRUE(editor.shown);
  EXPECT_EQ(editor.shown->records(),
            (Records{kDemo[0], kDemo[1], kDemo[2], {"03", "C1C2", ""}, {}}));
  // Written as shown: five records now.
  EXPECT_EQ(device->memory(kRecordCountAddress), 5);
  EXPECT_EQ(memoryText(*device, recordAddress(4), 9), std::string("00000000\0", 9));
}

TEST_F(RecordFlow, NoAnswerToTheCountThenOkGivesOneEmptyRecord) {
  addDeviceFault(*device, "RLE", devsim::Fault::NoReply, kRecordCountAddress, 0, 1);
  prompts.answerMessage(PromptButton::Ok);
  ScriptedRecordEditor editor(host, false);
  runRecordEditor(host, editor);
  ASSERT_TRUE(editor.shown);
  EXPECT_EQ(editor.shown->records(), Records{{}});
}

TEST_F(RecordFlow, ReadFailureCancelledEndsWithoutEditorOrMemoLine) {
  addDeviceFault(*device, "RLE", devsim::Fault::HangUp, recordAddress(1));
  prompts.answerMessage(PromptButton::Cancel);
  ScriptedRecordEditor editor(host, true);
  runRecordEditor(host, editor);
  EXPECT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(editor.timesShown, 0);
  EXPECT_FALSE(anyWrite(device->receivedLines()));
  EXPECT_TRUE(std::none_of(host.memo.begin(), host.memo.end(),
                           [](const std::string& l) { return l == "Communication fault!"; }));
}

TEST_F(RecordFlow, WriteFailureMidRecordIsShownInABox) {
  // Record 4 ("04" ...) fails at its message's second character.
  addDeviceFault(*device, "REE", devsim::Fault::NoReply, recordAddress(4) + 9);
  ScriptedRecordEditor editor(host, true, [](RecordLists& r) {
    for (int n = 0; n < r.count(); ++n) r.setMessage(n, "New " + std::to_string(n));
  });
  runRecordEditor(host, editor);

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.text, "Communication fault!");
  EXPECT_EQ(box.icon, PromptIcon::Error);
  EXPECT_EQ(box.buttons, std::vector<PromptButton>{PromptButton::Ok});

  EXPECT_EQ(memoryText(*device, recordAddress(3) + 8, 6), std::string("New 3\0", 6));
  // "Battery low": the unconfirmed "e" was stored, the rest is old.
  EXPECT_EQ(memoryText(*device, recordAddress(4), 12), "04D1D2D3Nett");
  EXPECT_EQ(memoryText(*device, recordAddress(5), 21), "ffE10000Armed by user");
  EXPECT_EQ(device->receivedLines().back().substr(0, 13), "$REE,0489,65*");
}

TEST_F(RecordFlow, DeviceGoneWhileTheEditorWasOpen) {
  ScriptedRecordEditor editor(host, true, [this](RecordLists&) { device->hangUp(); });
  prompts.answerMessage(PromptButton::Ok);
  runRecordEditor(host, editor);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Communication fault!");
}

TEST_F(RecordFlow, OverLongTextsAreCutBeforeTheWriteAndNamedInTheMemo) {
  fillMemory(0x0400, 0x0400 + 3 * 32, 0xEE);
  ScriptedRecordEditor editor(host, true, [](RecordLists& r) {
    // As a record file can carry them.
    r.clear();
    r.append({"01", "A1", "fits"});
    r.append({"ABC", "1234567", "123456789012345678901234567890"});
  });
  runRecordEditor(host, editor);
  const std::vector<std::string> notes = {"Record 2: Device ID cut to 2 characters",
                                          "Record 2: Events cut to 6 characters",
                                          "Record 2: Message cut to 23 characters"};
  for (const auto& note : notes)
    EXPECT_NE(std::find(host.memo.begin(), host.memo.end(), note), host.memo.end()) << note;
  EXPECT_EQ(device->memory(kRecordCountAddress), 2);
  EXPECT_EQ(memoryText(*device, recordAddress(1), 33),
            std::string("AB12345612345678901234567890123\0\xEE", 33));
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(RecordFlow, NoLineNoEditor) {
  ASSERT_TRUE(lineOwner().acquire(LineUse::Terminal));
  prompts.answerMessage(PromptButton::Cancel);
  ScriptedRecordEditor editor(host, true);
  runRecordEditor(host, editor);
  EXPECT_EQ(editor.timesShown, 0);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.detail, "The port is held by the terminal.");
  EXPECT_EQ(host.memoClears, 1);
  lineOwner().release(LineUse::Terminal);

  dir->write("Tovral.ini", "[Port]\r\nCom=0\r\n");
  runRecordEditor(host, editor);
  EXPECT_EQ(editor.timesShown, 0);
  EXPECT_TRUE(device->receivedLines().empty());
}

}  // namespace
}  // namespace tovral::test
