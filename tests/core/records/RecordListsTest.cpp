// The record lists and their rules: events width by device id, what is
// stored of an edited cell, the edit masks, and the limits of the editing
// operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/RecordLists.h"
#include "support/RecordPrint.h"

namespace tovral::test {
namespace {

// Builds rows that can be told apart by their events and message, which carry the full index. The
// id is taken modulo 100 to stay within two characters, so row 221 gets id "21".
RecordLists listsOf(int count) {
  RecordLists lists;
  for (int i = 0; i < count; ++i)
    lists.append({std::to_string(i % 100), "E" + std::to_string(i), "M" + std::to_string(i)});
  return lists;
}

TEST(RecordRules, EventsWidthAndMasksByDeviceId) {
  struct Case {
    const char* id;
    int width;
  };
  // The match is exact and case-sensitive: "ff" gives 2 but "FF" and "Ff" give 6. An id that is
  // empty, too short or followed by a space falls to the widest case, 6.
  const Case cases[] = {{"01", 2}, {"ff", 2}, {"02", 4}, {"03", 4}, {"FF", 6},  {"Ff", 6},
                        {"05", 6}, {"", 6},   {"1", 6},  {"0", 6},  {"01 ", 6}, {"04", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(eventsWidth(c.id), c.width);
    EXPECT_EQ(editMask(RecordColumn::Events, c.id),
              std::string(static_cast<std::size_t>(c.width), 'C'));
    EXPECT_EQ(editMask(RecordColumn::Id, c.id), "CC");
    EXPECT_EQ(editMask(RecordColumn::Message, c.id), "CCCCCCCCCCCCCCCCCCCCCCC");
  }
}

TEST(RecordRules, StoredTexts) {
  EXPECT_EQ(storedId("FF"), "ff");
  EXPECT_EQ(storedId("A\xC0z9"), "a\xC0z9");  // only A to Z change
  EXPECT_EQ(storedMessage("  Alarm zone 1 \t"), "Alarm zone 1");
  EXPECT_EQ(storedMessage("\x01\x1F x y\r\n"), "x y");
  // The literal is split because a hex escape takes in all hex digits that follow; the 'a' would
  // otherwise become part of it.
  EXPECT_EQ(storedMessage("\x7F"
                          "a\x80"),
            "\x7F"
            "a\x80");  // not blanks
  EXPECT_EQ(storedMessage("   "), "");
}

TEST(RecordLists, IdChangeCutsEventsToTheNewWidth) {
  RecordLists lists;
  lists.append({"05", "A1B2C3", "m"});
  // The id is lower-cased before the width is looked up. "FF" is stored as "ff", whose width is 2,
  // so A1B2C3 shrinks to A1; the result true reports that events were cut.
  EXPECT_TRUE(lists.setId(0, "FF"));
  EXPECT_EQ(lists.record(0), (MessageRecord{"ff", "A1", "m"}));

  // The id is still "ff" here, yet all six characters are stored: setEvents does not cut to the
  // width. The cut to A1B2 below depends on that.
  lists.setEvents(0, "A1B2C3");
  lists.setId(0, "05");
  EXPECT_TRUE(lists.setId(0, "02"));
  EXPECT_EQ(lists.EventsList[0], "A1B2");
  EXPECT_FALSE(lists.setId(0, "05"));
  EXPECT_EQ(lists.EventsList[0], "A1B2");  // a wider id leaves what is there
  EXPECT_TRUE(lists.setId(0, "01"));
  EXPECT_EQ(lists.EventsList[0], "A1");
}

TEST(RecordLists, IdChangeOnlyCutsWhatIsTooLong) {
  struct Case {
    const char* id;
    const char* events;
    const char* after;
  };
  // The "FF" row is cut to two characters because the stored id is "ff". The "07" row keeps eight
  // characters although its width is 6: setId does not shorten for the six-character ids, and
  // fitRecordsToMemory makes that cut before a write.
  const Case cases[] = {
      {"01", "AB", "AB"},
      {"01", "ABC", "AB"},
      {"ff", "ABCDEF", "AB"},
      {"03", "ABCD", "ABCD"},
      {"03", "ABCDE", "ABCD"},
      {"FF", "ABCDEFGH", "AB"},
      {"07", "ABCDEFGH", "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.events);
    RecordLists lists;
    lists.append({"", c.events, ""});
    // The return value must be true exactly when the stored events differ from what was there
    // before.
    EXPECT_EQ(lists.setId(0, c.id), std::string(c.events) != c.after);
    EXPECT_EQ(lists.EventsList[0], c.after);
  }
}

TEST(RecordLists, EventsStoredAsEnteredMessageTrimmed) {
  RecordLists lists = listsOf(1);
  lists.setEvents(0, "ab Cd");
  lists.setMessage(0, "  Power failure  ");
  EXPECT_EQ(lists.record(0).events, "ab Cd");
  EXPECT_EQ(lists.record(0).message, "Power failure");
}

TEST(RecordLists, AppendAndInsertStopAtMaxRecords) {
  // Starts one below the limit, so the first append is the last that fits and both ways of adding
  // are then refused without changing the count.
  RecordLists lists = listsOf(MaxRecords - 1);
  EXPECT_TRUE(lists.appendEmpty());
  EXPECT_EQ(lists.count(), MaxRecords);
  EXPECT_FALSE(lists.appendEmpty());
  EXPECT_FALSE(lists.insertEmpty(0));
  EXPECT_EQ(lists.count(), MaxRecords);

  lists = listsOf(3);
  EXPECT_TRUE(lists.insertEmpty(1));
  EXPECT_EQ(lists.records(), (std::vector<MessageRecord>{
                                 {"0", "E0", "M0"}, {}, {"1", "E1", "M1"}, {"2", "E2", "M2"}}));
  // There are four records by now, so row 4 is one past the end. Inserting needs an existing row;
  // adding at the end is left to appendEmpty.
  EXPECT_FALSE(lists.insertEmpty(4));  // not a record row
  EXPECT_FALSE(lists.insertEmpty(-1));
}

TEST(RecordLists, DeleteNeverLeavesFewerThanOneRecord) {
  RecordLists lists = listsOf(2);
  // Refused because row 2 does not exist, whereas the later remove(0) is refused because a single
  // record is left.
  EXPECT_FALSE(lists.remove(2));
  EXPECT_TRUE(lists.remove(0));
  EXPECT_EQ(lists.records(), (std::vector<MessageRecord>{{"1", "E1", "M1"}}));
  EXPECT_FALSE(lists.remove(0));
  EXPECT_EQ(lists.count(), 1);
}

TEST(RecordLists, EqualiseKeepsTheFieldsOfARecordCutShort) {
  RecordLists lists = listsOf(1);
  // Filling two of the three lists by hand gives the state of a read that broke off before the
  // message. equalise pads the short list with an empty text rather than dropping the id and
  // events already there.
  lists.IdList.push_back("05");
  lists.EventsList.push_back("A1B2C3");
  lists.equalise();
  EXPECT_EQ(lists.records(), (std::vector<MessageRecord>{{"0", "E0", "M0"}, {"05", "A1B2C3", ""}}));
}

}  // namespace
}  // namespace tovral::test
