// Fault rules written as text, as tovral-devsim's --fault takes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devsim/FaultRuleText.h"

namespace devsim {
namespace {

using ::testing::HasSubstr;

// Feeds rule strings to parseFaultRule and checks both outcomes: a rule with its fields filled in,
// or no rule and an explanation in the error string passed by the caller. The first test covers
// accepted text and the values left in place for settings that are not named. The second runs a
// table of texts, refused with one exception.
TEST(FaultRuleText, ReadsKindAndSettings) {
  std::string error;
  const auto bare = parseFaultRule("hang-up", error);
  ASSERT_TRUE(bare) << error;
  EXPECT_EQ(bare->fault, Fault::HangUp);
  EXPECT_EQ(bare->command, "");
  EXPECT_EQ(bare->everyNth, 1);
  EXPECT_EQ(bare->skipFirst, 0);
  EXPECT_EQ(bare->times, -1);
  EXPECT_EQ(bare->address, -1);

  // The address is hexadecimal here, 0x3FF being 1023, and plain decimal in the drop-write rule
  // below, so both notations have to parse.
  const auto full =
      parseFaultRule("split:command=REE,every=3,skip=2,times=4,delay=15,address=0x3FF", error);
  ASSERT_TRUE(full) << error;
  EXPECT_EQ(full->fault, Fault::Split);
  EXPECT_EQ(full->command, "REE");
  EXPECT_EQ(full->everyNth, 3);
  EXPECT_EQ(full->skipFirst, 2);
  EXPECT_EQ(full->times, 4);
  EXPECT_EQ(full->delayMs, 15);
  EXPECT_EQ(full->address, 0x3FF);

  EXPECT_EQ(parseFaultRule("drop-write:address=74", error)->address, 74);

  // A reply just later than the program's time-out: 20 ms past 5000, or past
  // the time-out given.
  const auto late = parseFaultRule("late:command=RGO,delay=20", error);
  ASSERT_TRUE(late) << error;
  EXPECT_EQ(late->fault, Fault::Late);
  EXPECT_EQ(late->delayMs, 20);
  EXPECT_EQ(late->timeoutMs, 5000);
  EXPECT_EQ(parseFaultRule("late:delay=5,timeout=400", error)->timeoutMs, 400);
}

TEST(FaultRuleText, RefusesWhatIsNotARule) {
  struct Case {
    const char* text;
    const char* says;
  };
  // The numeric cases include values just outside a range: every=0 where 1 is accepted, and
  // address=0x10000, one more than 16 bits can hold.
  const Case cases[] = {
      {"", "unknown fault"},
      {"NoReply", "unknown fault"},
      {"no-reply:", "no-reply"},  // nothing after the colon is no setting at all
      {"no-reply:command=rle", "bad setting"},
      {"no-reply:command=RLEX", "bad setting"},
      {"no-reply:every=0", "bad setting"},
      {"no-reply:every=-1", "bad setting"},
      {"no-reply:times=2x", "bad setting"},
      {"no-reply:delay=99999999999", "bad setting"},
      {"no-reply:address=0x10000", "bad setting"},
      {"late:timeout=-1", "bad setting"},
      {"no-reply:address=0x", "bad setting"},
      {"no-reply:colour=red", "bad setting"},
      {"no-reply:every", "bad setting"},
      {"no-reply:every=2,,times=1", "bad setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto rule = parseFaultRule(c.text, error);
    // The one accepted text has to leave the loop body here, because the checks below demand a
    // refusal.
    if (std::string(c.text) == "no-reply:") {
      ASSERT_TRUE(rule) << error;
      EXPECT_EQ(rule->fault, Fault::NoReply);
      continue;
    }
    EXPECT_FALSE(rule);
    // Matching a part of the message leaves its remaining wording free to change.
    EXPECT_THAT(error, HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace devsim
