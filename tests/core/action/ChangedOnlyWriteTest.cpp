// The write batch of every memory action in both modes, edit by edit: what
// the editor's list says will change, which $REE sentences reach the
// simulated device (in changed-only mode only the bytes that differ from
// what the action read, and those it did not read, in the full batch's
// order; in full mode every byte, as the device has always been written),
// what the memo says of it, and that both modes leave the device holding
// the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "WriteBatchTest.h"
#include "core/action/WriteSelection.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/SettingsImage.h"
#include "core/config/TableConfigFlow.h"
#include "core/records/RecordFlow.h"
#include "support/ListingEditors.h"
#include "support/RecordPrint.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

// In both modes: the change list, the device's memory at the end, and what
// the result and the memo say of the write. Changed-only sends `expected`;
// full sends `full`.
class ChangedOnlyWrite : public WriteBatchTest {
 protected:
  template <class Editor>
  void expectBothModes(const std::vector<std::uint8_t>& start,
                       const std::function<Editor()>& makeEditor,
                       const std::function<ActionResult(const ActionContext&, Editor&)>& run,
                       const std::vector<std::string>& changes, const std::vector<int>& expected,
                       const std::vector<int>& full, const std::set<int>& unused = {}) {
    std::vector<std::uint8_t> afterFull;
    for (Mode mode : {Mode::Full, Mode::ChangedOnly}) {
      SCOPED_TRACE(modeName(mode));
      Editor editor = makeEditor();
      const Session s =
          session(start, mode, false, [&](const ActionContext& c) { return run(c, editor); });
      EXPECT_EQ(changeTexts(editor.changes), changes);
      EXPECT_EQ(s.result.end, ActionEnd::Done);
      const std::vector<int>& sent = mode == Mode::Full ? full : expected;
      EXPECT_EQ(s.written, sent) << "the $REE sentences on the wire";
      EXPECT_EQ(s.result.written, sent);
      EXPECT_EQ(addressesOf(s.result.planned), sent);
      std::vector<int> confirmed, wholeBatch = full;
      for (const auto& [address, value] : s.result.confirmed) confirmed.push_back(address);
      std::sort(wholeBatch.begin(), wholeBatch.end());
      EXPECT_EQ(confirmed, wholeBatch) << "the editor confirmed the whole batch in either mode";
      for (int address : s.result.written)
        EXPECT_EQ(s.after[address], s.result.confirmed.at(address)) << "at " << address;
      EXPECT_EQ(s.result.changedOnly, mode == Mode::ChangedOnly);
      if (mode == Mode::Full) {
        EXPECT_FALSE(memoHasPrefix(s, "Writing only what changed"));
        EXPECT_FALSE(memoHasPrefix(s, "Nothing to write"));
        afterFull = s.after;
      } else {
        EXPECT_TRUE(memoHas(s, changedOnlyLine(expected.size(), full.size())))
            << changedOnlyLine(expected.size(), full.size());
        // Bytes the device never looks at (event places an id leaves
        // unused) are padded by the full write and left alone here.
        for (int a = 0; a < devsim::kMemorySize; ++a)
          if (!unused.count(a)) {
            ASSERT_EQ(s.after[a], afterFull[a]) << "both modes leave the same at " << a;
          }
      }
    }
  }
};

TEST_F(ChangedOnlyWrite, GeneralSettings) {
  struct Case {
    const char* legend;
    std::function<void(GeneralSettingsForm&)> edit;
    std::vector<std::string> changes;
    std::vector<int> written;  // changed-only
  };
  const Case cases[] = {
      {"one number",
       [](GeneralSettingsForm& f) { f.text("e_TT") = "200"; },
       {"Test time value (*10 min): \"144\" -> \"200\""},
       {85}},
      // Every character of "web" and its zeros differs from the old name; the
      // zeros that were zeros before stay unsent.
      {"a text made shorter",
       [](GeneralSettingsForm& f) { f.text("e_APN") = "web"; },
       {"APN: \"internet.provider.example\" -> \"web\""},
       addressRange(152, 176)},
      {"a check box",
       [](GeneralSettingsForm& f) { f.check("c_M_GFG_Reg_4") = true; },
       {"Force offline if pwr fail: off -> on"},
       {117}},
      {"a secret, listed without its value",
       [](GeneralSettingsForm& f) { f.text("e_pin") = "beef"; },
       {"Module pin: (hidden) -> (hidden), changed"},
       {89, 90}},
      {"a choice",
       [](GeneralSettingsForm& f) { f.choice("e_IO3cfg") = 6; },
       {"IN/OUT3 config: Active if Alarm -> Active if Bat/Power error"},
       {80}},
      // The batch's order (85 before 117 before 152), not the order of the edits.
      {"three fields",
       [](GeneralSettingsForm& f) {
         f.text("e_APN") = "internet.provider.examplf";
         f.check("c_M_GFG_Reg_4") = true;
         f.text("e_TT") = "200";
       },
       {"Test time value (*10 min): \"144\" -> \"200\"",
        "APN: \"internet.provider.example\" -> \"internet.provider.examplf\"",
        "Force offline if pwr fail: off -> on"},
       {85, 117, 176}},
      {"typed differently, the same value",
       [](GeneralSettingsForm& f) { f.text("e_tf") = "3"; },
       {},
       {}},
      {"nothing edited", [](GeneralSettingsForm&) {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    expectBothModes<ListingSettingsEditor>(
        demo, [&] { return ListingSettingsEditor(captionsFile(), c.edit); },
        [](const ActionContext& context, ListingSettingsEditor& e) {
          return runGeneralSettings(context, e);
        },
        c.changes, c.written, settingsWriteOrder());
  }
}

TEST_F(ChangedOnlyWrite, NothingToWriteSendsNoSentence) {
  ListingSettingsEditor editor(captionsFile(), {});
  const Session s = session(demo, Mode::ChangedOnly, false,
                            [&](const ActionContext& c) { return runGeneralSettings(c, editor); });
  EXPECT_TRUE(s.written.empty());
  EXPECT_EQ(requestsReceived(*device).size(), 255u) << "the reads alone";
  ASSERT_GE(s.memo.size(), 3u);
  EXPECT_EQ(s.memo[s.memo.size() - 3], "Nothing to write: the device holds these values already.");
  EXPECT_EQ(s.memo[s.memo.size() - 2], "Ok");
  EXPECT_EQ(s.memo.back().rfind("General settings: read 255 bytes, nothing to write, 255 "
                                "exchanges in ",
                                0),
            0u)
      << s.memo.back();
  EXPECT_EQ(s.after, demo);
}

TEST_F(ChangedOnlyWrite, CommandAndEventTables) {
  struct Case {
    const char* legend;
    int mode;
    std::vector<std::pair<int, int>> toggles;  // column, row
    std::vector<std::string> changes;
    std::vector<int> written;  // changed-only
  };
  const Case cases[] = {
      {"a reply switched off", kCommandMode, {{1, 1}}, {"row 1, Reply: on -> off"}, {0x00}},
      {"a user switched on", kCommandMode, {{3, 2}}, {"row 2, U3: off -> on"}, {0x01}},
      {"two cells of a row, one byte",
       kCommandMode,
       {{5, 3}, {2, 3}},
       {"row 3, U4: on -> off", "row 3, U1: on -> off"},
       {0x02}},
      {"rows far apart, in table order",
       kCommandMode,
       {{5, 35}, {1, 1}},
       {"row 1, Reply: on -> off", "row 35, U1: on -> off"},
       {0x00, 0x83}},
      {"a cell toggled twice", kCommandMode, {{1, 1}, {1, 1}}, {}, {}},
      {"a toggle the row refuses", kCommandMode, {{2, 32}}, {}, {}},
      {"an event's user switched off", kEventMode, {{4, 1}}, {"row 1, U1: on -> off"}, {0x21}},
      {"an event's user switched on", kEventMode, {{1, 7}}, {"row 7, U4: off -> on"}, {0x2D}},
      {"the last event", kEventMode, {{4, 25}}, {"row 25, U1: on -> off"}, {0x97}},
      {"no event edited", kEventMode, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const auto toggles = c.toggles;
    expectBothModes<ListingTableEditor>(
        demo,
        [&] {
          return ListingTableEditor([toggles](TableRows& rows) {
            for (const auto& [column, row] : toggles) toggleCell(rows, column, row);
          });
        },
        [mode = c.mode](const ActionContext& context, ListingTableEditor& e) {
          return runTableConfig(context, e, mode);
        },
        c.changes, c.written, tableAddresses(c.mode));
  }
}

// Records whose every byte the read pass asks for: ids that own six event
// characters, messages shorter than 23 characters.
const Records kReadWhole = {
    {"04", "D1D2D3", "Battery low"},       // 0x0400, message 0x0408, its zero 0x0413
    {"05", "F1F2F3", "Disarmed by user"},  // 0x0420, message 0x0428, its zero 0x0438
    {"06", "G1G2G3", "Speed limit"},       // 0x0440, message 0x0448, its zero 0x0453
};

TEST_F(ChangedOnlyWrite, Records) {
  struct Case {
    const char* legend;
    std::function<void(RecordLists&)> edit;
    std::vector<std::string> changes;
    std::vector<int> written;  // changed-only; the count always goes
    std::size_t fullBytes;     // what the full write sends
  };
  const Case cases[] = {
      {"nothing edited: only the count", [](RecordLists&) {}, {}, {kRecordCountAddress}, 66},
      // "Disarmed by " stays; the sixth byte after it was the zero's
      // neighbour, never read, and goes as every byte not read does.
      {"a message made longer",
       [](RecordLists& r) { r.setMessage(1, "Disarmed by owner"); },
       {"Record 2: message \"Disarmed by user\" -> message \"Disarmed by owner\""},
       joined({{kRecordCountAddress}, addressRange(0x0434, 0x0439)}),
       67},
      {"a message made shorter",
       [](RecordLists& r) { r.setMessage(0, "Battery"); },
       {"Record 1: message \"Battery low\" -> message \"Battery\""},
       {kRecordCountAddress, 0x040F},
       62},
      {"an id that owns fewer event characters",
       [](RecordLists& r) { r.setId(1, "02"); },
       {"Record 2: id \"05\", events \"F1F2F3\" -> id \"02\", events \"F1F2\""},
       // The fifth and sixth event places are no longer the record's: the
       // device does not read them with this id, and they stay as they were.
       {kRecordCountAddress, 0x0421},
       66},
      {"a record added at the end",
       [](RecordLists& r) {
         ASSERT_TRUE(r.appendEmpty());
         r.setId(3, "07");
         r.setEvents(3, "H1H2H3");
         r.setMessage(3, "Test");
       },
       {"Record 4 added: \"07\" \"H1H2H3\" \"Test\""},
       joined({{kRecordCountAddress}, addressRange(0x0460, 0x046C)}),
       79},
      {"the last record removed",
       [](RecordLists& r) { ASSERT_TRUE(r.remove(2)); },
       {"Record 3 of the device removed: \"06\" \"G1G2G3\" \"Speed limit\""},
       {kRecordCountAddress},
       46},
  };
  putRecords(kReadWhole);
  device->setMemory(kRecordCountAddress, std::uint8_t{3});
  const std::vector<std::uint8_t> start = device->memorySnapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The full batch: the count, then every record as edited.
    RecordLists edited;
    for (const MessageRecord& r : kReadWhole) edited.append(r);
    c.edit(edited);
    const std::vector<int> full = addressesOf(memoryWrites(recordsWritePlan(edited)));
    ASSERT_EQ(full.size(), c.fullBytes);
    expectBothModes<ListingRecordEditor>(
        start, [&] { return ListingRecordEditor(c.edit); },
        [](const ActionContext& context, ListingRecordEditor& e) {
          return runRecordEditor(context, e);
        },
        c.changes, c.written, full, unusedEventBytes(edited));
  }
}

// The read pass asks for the event characters a record's id owns and for a
// message up to its zero or its 23rd character; the rest of a record's 32
// bytes (event places no id owns, the zero after a message of full width)
// it never reads. The zero ends the message on the device: changed-only
// cannot know what the device holds there and writes it as the full write
// does, though nothing was edited and the list of changes is empty. The
// event places the id leaves unused the device never looks at: they are
// padding of the full write only.
TEST_F(ChangedOnlyWrite, RecordBytesTheReadNeverAsksForAreWritten) {
  putRecords({{"01", "A1", "Alarm zone 1"}, {"06", "G1G2G3", "Speed limit exceeded 90"}});
  device->setMemory(kRecordCountAddress, std::uint8_t{2});
  ListingRecordEditor editor({});
  const Session s = session(device->memorySnapshot(), Mode::ChangedOnly, false,
                            [&](const ActionContext& c) { return runRecordEditor(c, editor); });
  EXPECT_TRUE(editor.changes.empty());
  EXPECT_EQ(s.result.end, ActionEnd::Done);
  EXPECT_EQ(s.written, (std::vector<int>{kRecordCountAddress, 0x0420 + 31}));
  EXPECT_TRUE(memoHas(s, "Writing only what changed: 2 bytes of 54."));
  EXPECT_EQ(s.memo.back().rfind("Records: read 49 bytes, wrote 2 bytes (only what changed), ", 0),
            0u)
      << s.memo.back();
}

}  // namespace
}  // namespace tovral::test
