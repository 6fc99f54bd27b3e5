// Changed-only writes when things go wrong: a read that failed part way and
// was ignored, a device whose memory is not what the action read by the time
// it writes or reads back, and a write that fails part way. What the user is
// told (the change list, the memo, the result) must name exactly the bytes
// that are at stake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "WriteBatchTest.h"
#include "core/action/WriteSelection.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/SettingsImage.h"
#include "core/config/TableConfigFlow.h"
#include "core/records/RecordFlow.h"
#include "support/ListingEditors.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

const Records kThreeRecords = {
    {"04", "D1D2D3", "Battery low"},       // 0x0400
    {"05", "F1F2F3", "Disarmed by user"},  // 0x0420, message 0x0428
    {"06", "G1G2G3", "Speed limit"},       // 0x0440
};

class WriteFault : public WriteBatchTest {
 protected:
  // The demo's memory with kThreeRecords as its records.
  std::vector<std::uint8_t> withThreeRecords() {
    putRecords(kThreeRecords);
    device->setMemory(kRecordCountAddress, std::uint8_t{3});
    const std::vector<std::uint8_t> memory = device->memorySnapshot();
    device->setMemory(0, std::string(demo.begin(), demo.end()));
    return memory;
  }

  void addRule(devsim::FaultRule rule) { device->addFault(rule); }
};

// The settings read stops at the APN's first byte; OK to "Ignore?". Every
// field from there on shows no value of the device's, and the list says so
// first; the changed-only write sends the one field edited and every byte
// not read, which the full write would send too.
TEST_F(WriteFault, SettingsReadCutShortWritesWhatWasNotRead) {
  addFault("RLE", devsim::Fault::NoReply, 152);
  ListingSettingsEditor editor(captionsFile(),
                               [](GeneralSettingsForm& f) { f.text("e_TT") = "200"; });
  const Session s = session(demo, Mode::ChangedOnly, false,
                            [&](const ActionContext& c) { return runGeneralSettings(c, editor); },
                            {PromptButton::Ok});

  ASSERT_EQ(s.asked.size(), 1u);
  EXPECT_EQ(s.asked[0].request.text, "Communication fault!\nIgnore?");
  EXPECT_EQ(s.result.end, ActionEnd::Done);
  EXPECT_FALSE(s.result.readComplete);
  EXPECT_EQ(changeCount(editor.changes), "14 changes, 13 of them not read from the device");
  const std::vector<std::string> lines = changeLines(editor.changes, 100);
  const std::vector<std::string> expected = {
      "U01 Tlf number: not read from the device, will be \"\"",
      "U02 Tlf number: not read from the device, will be \"\"",
      "U03 Tlf number: not read from the device, will be \"\"",
      "U04 Tlf number: not read from the device, will be \"\"",
      "Operator name: not read from the device, will be \"\"",
      "APN: not read from the device, will be \"\"",
      "Online ID: not read from the device, will be \"\"",
      "TCP port: not read from the device, will be \"\"",
      "Server IP: not read from the device, will be \"\"",
      "Login: not read from the device, will be \"\"",
      "Password: not read from the device, will be (empty)",
      "Domain Name: not read from the device, will be \"\"",
      "DNS Server IP: not read from the device, will be \"\"",
      "Test time value (*10 min): \"144\" -> \"200\"",
  };
  EXPECT_EQ(lines, expected);

  const std::vector<int>& order = settingsWriteOrder();
  const auto apn = std::find(order.begin(), order.end(), 152);
  std::vector<int> written = {85};
  written.insert(written.end(), apn, order.end());
  EXPECT_EQ(s.written, written);
  EXPECT_EQ(s.result.written, written);
  EXPECT_TRUE(memoHas(s, "Writing only what changed: 216 bytes of 238."));
  // What the list warned of: the device's APN is gone.
  EXPECT_EQ(memoryText(*device, 152, 27), std::string(27, '\0'));
}

TEST_F(WriteFault, TableReadCutShortWritesTheRowsNotRead) {
  addFault("RLE", devsim::Fault::NoReply, CommandTable[2].address);
  ListingTableEditor editor([](TableRows& rows) { toggleCell(rows, 1, 1); });
  const Session s =
      session(demo, Mode::ChangedOnly, false,
              [&](const ActionContext& c) { return runTableConfig(c, editor, kCommandMode); },
              {PromptButton::Ok});

  EXPECT_EQ(s.result.end, ActionEnd::Done);
  std::vector<std::string> expected = {"row 1, Reply: on -> off"};
  for (int row = 3; row <= 35; ++row)
    expected.push_back("row " + std::to_string(row) + ": not read from the device, will be none");
  std::vector<std::string> texts = changeTexts(editor.changes);
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(changeCount(editor.changes), "34 changes, 33 of them not read from the device");
  const std::vector<int> rows = tableAddresses(kCommandMode);
  EXPECT_EQ(s.written, joined({{rows[0]}, {rows.begin() + 2, rows.end()}}));
  for (std::size_t r = 2; r < rows.size(); ++r) EXPECT_EQ(s.after[rows[r]], 0) << "row " << r + 1;
  EXPECT_EQ(s.after[rows[1]], demo[rows[1]]) << "read, unchanged, not written";
}

// The record read stops at the second record's message. The editor gets the
// first record whole, the second without its message, and an empty third;
// the list marks the two as not read, and the changed-only write sends what
// the full write would have sent of them.
TEST_F(WriteFault, RecordReadCutShortWritesTheRecordsNotRead) {
  const std::vector<std::uint8_t> start = withThreeRecords();
  addFault("RLE", devsim::Fault::NoReply, 0x0428);
  ListingRecordEditor editor({});
  const Session s = session(start, Mode::ChangedOnly, false,
                            [&](const ActionContext& c) { return runRecordEditor(c, editor); },
                            {PromptButton::Ok});

  EXPECT_EQ(s.result.end, ActionEnd::Done);
  EXPECT_EQ(changeTexts(editor.changes),
            (std::vector<std::string>{
                "Record 2: not read from the device, will be \"05\" \"F1F2F3\" \"\"",
                "Record 3: not read from the device, will be \"\" \"\" \"\""}));
  EXPECT_EQ(changeCount(editor.changes), "2 changes, none of them read from the device");
  EXPECT_EQ(s.written, joined({{kRecordCountAddress, 0x0428}, addressRange(0x0440, 0x0448)}));
  EXPECT_EQ(memoryText(*device, 0x0440, 9), std::string("00000000") + '\0');
}

// Reading back sees only what was written. The device that drops a write or
// changes a written byte before it is read back is caught: the action ends
// as a write fault that names the byte. A byte the device changed that the
// changed-only write leaves alone is not read back and so not seen: the
// device keeps its own value where the editor showed another. The full write
// puts back every byte of the batch, so that the device holds what the user
// confirmed, which is why it stays the default.
TEST_F(WriteFault, ReadingBackFindsWhatWasWrittenAndNothingElse) {
  struct Case {
    const char* legend;
    Mode mode;
    std::function<void()> fault;         // before the action
    std::function<void()> whileEditing;  // while the editor is open
    std::vector<int> differing;
    int byte85;  // what the device holds at 85 (the test time) at the end
  };
  devsim::FaultRule drop{"REE", devsim::Fault::DropWrite};
  drop.address = 153;
  devsim::FaultRule change{"REE", devsim::Fault::Change};
  change.skipFirst = 24;  // fires on the 25th write, the last of the APN
  change.times = 1;
  change.changeAddress = 152;
  change.changeValue = 'X';
  const Case cases[] = {
      {"the device drops a write", Mode::ChangedOnly, [&] { addRule(drop); }, {}, {153}, 144},
      {"the device changes a written byte before it is read back",
       Mode::ChangedOnly,
       [&] { addRule(change); },
       {},
       {152},
       144},
      {"the device changes a byte the write leaves alone",
       Mode::ChangedOnly,
       {},
       [&] { device->setMemory(85, std::uint8_t{99}); },
       {},
       99},
      {"the full write puts that byte back",
       Mode::Full,
       {},
       [&] { device->setMemory(85, std::uint8_t{99}); },
       {},
       144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearFaults();
    if (c.fault) c.fault();
    ListingSettingsEditor editor(captionsFile(),
                                 [](GeneralSettingsForm& f) { f.text("e_APN") = "web"; });
    editor.whileShown = c.whileEditing;
    const Session s = session(demo, c.mode, true, [&](const ActionContext& ctx) {
      return runGeneralSettings(ctx, editor);
    });

    const std::size_t batch = c.mode == Mode::Full ? 238 : 25;
    EXPECT_TRUE(s.result.verify.asked);
    EXPECT_TRUE(s.result.verify.complete);
    EXPECT_EQ(s.result.verify.checked, static_cast<int>(batch));
    EXPECT_EQ(s.result.verify.differing, c.differing);
    EXPECT_EQ(s.after[85], c.byte85);
    // The reading back asks for exactly the bytes written, in their order.
    const std::vector<int> asked = addressesSent(*device, "RLE");
    ASSERT_EQ(asked.size(), 255 + batch);
    EXPECT_EQ(std::vector<int>(asked.begin() + 255, asked.end()), s.written);
    EXPECT_EQ(s.result.exchanges, static_cast<int>(255 + 2 * batch));
    if (c.differing.empty()) {
      EXPECT_EQ(s.result.end, ActionEnd::Done);
      EXPECT_TRUE(memoHas(s, "Read back " + std::to_string(batch) + " bytes: all as written."));
      continue;
    }
    EXPECT_EQ(s.result.end, ActionEnd::WriteFault);
    const int at = c.differing.front();
    const std::uint8_t wrote = static_cast<std::uint8_t>("web"[at - 152]);
    char why[64];
    std::snprintf(why, sizeof why, "reads back %02X where %02X was written",
                  static_cast<unsigned>(s.after[at]), static_cast<unsigned>(wrote));
    EXPECT_EQ(s.result.fault.address, at);
    EXPECT_EQ(s.result.fault.why, why);
    char line[96];
    std::snprintf(line, sizeof line,
                  "Read back 0x%02X: the device holds %02X where %02X was written.",
                  static_cast<unsigned>(at), static_cast<unsigned>(s.after[at]),
                  static_cast<unsigned>(wrote));
    EXPECT_TRUE(memoHas(s, line)) << line;
    EXPECT_TRUE(memoHas(s, "Read back 25 bytes: 1 differ from what was written."));
    EXPECT_FALSE(memoHas(s, "Ok")) << "no Ok for a write that does not read back";
  }
}

TEST_F(WriteFault, ReadingBackTablesAndRecords) {
  const std::vector<std::uint8_t> records = withThreeRecords();
  struct Case {
    const char* legend;
    std::vector<std::uint8_t> start;
    int droppedAt;
    std::function<ActionResult(const ActionContext&)> run;
    int record;  // the fault's record, -1 for none
  };
  const Case cases[] = {
      {"event table", demo, 0x97,
       [](const ActionContext& c) {
         ListingTableEditor e([](TableRows& rows) { toggleCell(rows, 4, 25); });
         return runTableConfig(c, e, kEventMode);
       },
       -1},
      {"records", records, 0x0435,
       [](const ActionContext& c) {
         ListingRecordEditor e([](RecordLists& r) { r.setMessage(1, "Disarmed by owner"); });
         return runRecordEditor(c, e);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearFaults();
    devsim::FaultRule drop{"REE", devsim::Fault::DropWrite};
    drop.address = c.droppedAt;
    addRule(drop);
    const Session s = session(c.start, Mode::ChangedOnly, true, c.run);
    EXPECT_EQ(s.result.end, ActionEnd::WriteFault);
    EXPECT_EQ(s.result.verify.differing, std::vector<int>{c.droppedAt});
    EXPECT_EQ(s.result.verify.checked, static_cast<int>(s.written.size()));
    EXPECT_EQ(s.result.fault.address, c.droppedAt);
    EXPECT_EQ(s.result.fault.record, c.record);
    EXPECT_EQ(s.after[c.droppedAt], c.start[c.droppedAt]);
    // The memo's summary names the fault as the result does, record and all.
    EXPECT_NE(s.memo.back().find("(" + faultText(s.result.fault) + ")"), std::string::npos)
        << s.memo.back();
  }
}

// A changed-only batch that fails part way: the result and the memo name
// exactly the bytes the device took, and the device holds those and no more.
TEST_F(WriteFault, WriteCutShortNamesTheBytesTaken) {
  const std::vector<std::uint8_t> records = withThreeRecords();
  struct Case {
    const char* legend;
    std::vector<std::uint8_t> start;
    int unansweredWrite;  // from 0
    std::function<ActionResult(const ActionContext&)> run;
    std::vector<PromptButton> answers;  // the records' fault box
    std::vector<int> taken;
    std::string memo;
  };
  const Case cases[] = {
      {"general settings",
       demo,
       3,
       [](const ActionContext& c) {
         ScriptedSettingsEditor e(ScriptedSettingsEditor::Answer::Confirm,
                                  [](GeneralSettingsForm& f) { f.text("e_APN") = "web"; });
         return runGeneralSettings(c, e);
       },
       {},
       {152, 153, 154},
       "Written before the fault: 3 bytes of 25 (0x98-0x9A)."},
      {"event table",
       demo,
       1,
       [](const ActionContext& c) {
         ScriptedTableEditor e(true, [](TableRows& rows) {
           toggleCell(rows, 4, 1);
           toggleCell(rows, 4, 25);
         });
         return runTableConfig(c, e, kEventMode);
       },
       {},
       {0x21},
       "Written before the fault: 1 byte of 2 (0x21)."},
      {"records",
       records,
       2,
       [](const ActionContext& c) {
         ScriptedRecordEditor e(true, [](RecordLists& r) { r.setMessage(1, "Disarmed by owner"); });
         return runRecordEditor(c, e);
       },
       {PromptButton::Ok},
       {kRecordCountAddress, 0x0434},
       "Written before the fault: 2 bytes of 7 (0x3FF, 0x434)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearFaults();
    addFault("REE", devsim::Fault::NoReply, -1, c.unansweredWrite, 1);
    const Session s = session(c.start, Mode::ChangedOnly, false, c.run, c.answers);

    EXPECT_EQ(s.result.end, ActionEnd::WriteFault);
    EXPECT_EQ(s.result.written, c.taken);
    ASSERT_EQ(s.written.size(), c.taken.size() + 1) << "the batch ends at the write unanswered";
    EXPECT_EQ(std::vector<int>(s.written.begin(), s.written.end() - 1), c.taken);
    EXPECT_EQ(s.result.fault.address, s.written.back());
    EXPECT_TRUE(memoHas(s, c.memo)) << c.memo;
    // The unanswered write was taken too (the device stores it, as a device
    // that answers too late would): what the device holds is the taken bytes
    // and that one, nothing past it.
    for (int a = 0; a < devsim::kMemorySize; ++a) {
      const bool sent = std::find(s.written.begin(), s.written.end(), a) != s.written.end();
      if (!sent) {
        ASSERT_EQ(s.after[a], c.start[a]) << "untouched at " << a;
      }
    }
    EXPECT_EQ(s.asked.size(), c.answers.size());
  }
}

}  // namespace
}  // namespace tovral::test
