// A batch's progress as the status bar shows it: how far, and once the batch
// has run long enough to tell, the time left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/protocol/ProgressMeter.h"

namespace tovral {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(ProgressText, SaysHowFarAndTheTimeLeftOnceItCanBeTold) {
  struct Case {
    const char* legend;
    const char* label;
    int done, total;
    double elapsed;  // seconds since the batch began
    const char* text;
  };
  // Each time left is the pace so far times what remains, rounded up to a whole second: in the
  // minutes row 20 / 5 * 35 = 140 s, shown as 2:20.
  const Case cases[] = {
      {"the start", "Writing byte", 0, 238, 0.0, "Writing byte 0 of 238"},
      {"before 2 s: one slow reply would make it a guess", "Reading byte", 12, 255, 1.99,
       "Reading byte 12 of 255"},
      {"from 2 s on: the time so far spread over what is left", "Reading record", 12, 40, 7.5,
       "Reading record 12 of 40, 0:18 left"},  // 7.5 / 12 * 28 = 17.5
      {"a fraction of a second counts as a whole one", "Reading record", 10, 40, 2.4,
       "Reading record 10 of 40, 0:08 left"},  // 7.2
      {"minutes", "Writing record", 5, 40, 20.0, "Writing record 5 of 40, 2:20 left"},
      {"done: no time left to tell", "Reading row", 35, 35, 12.0, "Reading row 35 of 35"},
      {"nothing done yet: nothing to go by", "Reading byte", 0, 255, 30.0, "Reading byte 0 of 255"},
      {"an empty batch", "Writing row", 0, 0, 3.0, "Writing row 0 of 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(progressText(c.label, c.done, c.total, secondsLeft(c.elapsed, c.done, c.total)),
              c.text);
  }
}

// A negative result means that no time can be told: under 2 s, nothing done, or a total of 0. A
// finished batch gives 0 instead, and by the 35 of 35 row above that prints no time either.
TEST(ProgressText, TimeLeftBelowZeroIsNotShown) {
  EXPECT_LT(secondsLeft(1.5, 20, 40), 0);
  EXPECT_LT(secondsLeft(10.0, 0, 40), 0);
  EXPECT_LT(secondsLeft(10.0, 5, 0), 0);
  EXPECT_DOUBLE_EQ(secondsLeft(10.0, 5, 20), 30.0);
  EXPECT_DOUBLE_EQ(secondsLeft(10.0, 20, 20), 0.0);
  EXPECT_EQ(progressText("Checking byte", 3, 9, -1), "Checking byte 3 of 9");
  // Rounded up, so that a batch still running does not show 0:00.
  EXPECT_EQ(progressText("Checking byte", 3, 9, 0.2), "Checking byte 3 of 9, 0:01 left");
}

// Gauge and text calls go into one list, so that a test can check their order against each other;
// memo lines are kept apart to show that progress adds none.
class RecordingOutput : public ExchangeOutput {
 public:
  void addMemoLine(const std::string& line) override { memo.push_back(line); }
  void setGaugeMaximum(int maximum) override { calls.push_back("max " + std::to_string(maximum)); }
  void setGaugePosition(int position) override {
    calls.push_back("at " + std::to_string(position));
  }
  void showProgress(const std::string& text) override { calls.push_back("text " + text); }

  std::vector<std::string> memo;
  std::vector<std::string> calls;
};

TEST(ProgressMeter, SetsTheGaugeAndTheTextAtEachStep) {
  // begin hands the meter this output and later steps write to it, so it is declared first and
  // outlives the meter.
  RecordingOutput output;
  ProgressMeter meter;
  EXPECT_FALSE(meter.running());
  meter.step(1);  // not begun: nothing to show
  EXPECT_TRUE(output.calls.empty());

  meter.begin(output, "Reading record", 3);
  EXPECT_TRUE(meter.running());
  EXPECT_THAT(output.calls, ElementsAre("max 3", "at 0", "text Reading record 0 of 3"));
  output.calls.clear();
  meter.step(1);
  // step takes the count done so far, not an increment: 1 and then 3 put the gauge at 3, not 4.
  meter.step(3);
  // A first step would show no time left unless it took 2 s.
  ASSERT_EQ(output.calls.size(), 4u);
  EXPECT_EQ(output.calls[0], "at 1");
  EXPECT_THAT(output.calls[1], StartsWith("text Reading record 1 of 3"));
  EXPECT_EQ(output.calls[2], "at 3");
  // The whole text can be compared here, since a finished batch shows no time left however long it
  // took.
  EXPECT_EQ(output.calls[3], "text Reading record 3 of 3");
  EXPECT_TRUE(output.memo.empty()) << "progress is no memo line";
}

}  // namespace
}  // namespace tovral
