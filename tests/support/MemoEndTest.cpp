// The memo-end helpers must fail a test whose memo lacks its summary, and
// never hand back a line that could pass for a verdict when they do.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MemoEnd.h"

namespace tovral::test {
namespace {

// Counts as a command-table summary because it starts with "Command table: " and ends in a period.
// Results compared with it below must agree on 70 exchanges and no faults.
const std::string kTableSummary =
    "Command table: read 35 bytes, wrote 35 bytes, 70 exchanges in 0.4 s, no faults.";

TEST(MemoEnd, TheVerdictIsTheLineBeforeTheSummary) {
  const std::vector<std::string> memo = {"==>$REE,83,01*4A", "<==$REE,OK*7a\r\n", "Ok",
                                         kTableSummary};
  EXPECT_EQ(verdictLine(memo, ActionKind::CommandTable), "Ok");
  // A count of 2 on this four-line memo takes indexes 1 and 2, oldest first, leaving out the
  // request line and the summary.
  EXPECT_EQ(linesBeforeSummary(memo, ActionKind::CommandTable, 2),
            (std::vector<std::string>{"<==$REE,OK*7a\r\n", "Ok"}));
  EXPECT_THAT(memo.back(), IsSummaryOf(ActionKind::CommandTable));
  EXPECT_THAT(memo.back(), testing::Not(IsSummaryOf(ActionKind::EventTable)));
}

// A log download's memo as a whole, and its summary among a host's calls.
TEST(MemoEnd, AWholeMemoEndsWithItsSummary) {
  const std::string summary =
      "Log download: fetched 2 of 2 records, 2 in the file, 5 exchanges in 0.1 s, no faults.";
  const std::vector<std::string> lines = {"RecordCount=2", "2 records saved in log.txt."};
  std::vector<std::string> memo = lines;
  memo.push_back(summary);
  EXPECT_THAT(memo, LinesThenSummary(lines, ActionKind::LogDownload));
  EXPECT_THAT(lines, testing::Not(LinesThenSummary(lines, ActionKind::LogDownload)))
      << "the old ending";
  // The match covers the whole memo, so one expected line plus a summary cannot match three lines,
  // even though the memo's tail is right.
  EXPECT_THAT(memo, testing::Not(LinesThenSummary({lines[1]}, ActionKind::LogDownload)))
      << "a line missing";
  EXPECT_THAT(memo, testing::Not(LinesThenSummary(lines, ActionKind::Records)));
  EXPECT_THAT("memo " + summary, IsSummaryOf(ActionKind::LogDownload, "memo "));
  EXPECT_THAT(summary, testing::Not(IsSummaryOf(ActionKind::LogDownload, "memo ")));
  EXPECT_THAT("memo Ok", testing::Not(IsSummaryOf(ActionKind::LogDownload, "memo ")));
}

TEST(MemoEnd, AMemoWithoutItsSummaryFails) {
  struct Case {
    const char* legend;
    std::vector<std::string> memo;
    // Text that the reported failure must contain, which shows that the intended check caught the
    // case.
    const char* says;
  };
  // The cut-short summary has the right start but no final period. The lone summary passes the
  // kind check and fails on length, as one line is fewer than the two needed.
  const Case cases[] = {
      {"the old ending", {"<==$REE,OK*7a\r\n", "Ok"}, "not a summary"},
      {"another action's summary",
       {"Ok", "Event table: read 25 bytes, 25 exchanges in 0.1 s."},
       "not a summary"},
      {"a summary cut short", {"Ok", "Command table: read 35 bytes"}, "not a summary"},
      {"an empty memo", {}, "the memo is empty"},
      {"a summary alone", {kTableSummary}, "before its summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Starts as a real verdict, so the checks below hold only if the placeholder has overwritten
    // it.
    std::string verdict = "Ok";
    EXPECT_NONFATAL_FAILURE(verdict = verdictLine(c.memo, ActionKind::CommandTable), c.says);
    EXPECT_NE(verdict, "Ok");
    EXPECT_NE(verdict, "Communication fault!");
  }
}

TEST(MemoEnd, TheSummaryMustBeTheResultsOwn) {
  ActionResult result;
  result.kind = ActionKind::CommandTable;
  result.end = ActionEnd::Cancelled;
  result.exchanges = 70;
  const std::vector<std::string> memo = {"Ok", kTableSummary};
  EXPECT_NONFATAL_FAILURE(verdictLine(memo, result), "the summary is the result's");
  // The macro accepts exactly one failure, so the exchanges and faults must agree here and only
  // the ending may differ.
  EXPECT_NONFATAL_FAILURE(expectSummaryAgrees(kTableSummary, result), "does not say cancelled");
  result.end = ActionEnd::Done;
  result.exchanges = 69;
  EXPECT_NONFATAL_FAILURE(expectSummaryAgrees(kTableSummary, result), "does not count 69");
}

TEST(MemoEnd, AFailedWriteBatchSaysWhatTheDeviceTookBeforeTheSummary) {
  const std::vector<std::string> memo = {
      "==>$REE,02,00*4B", "Communication fault!",
      "Written before the fault: 2 bytes of 35 (0x00-0x01).",
      "Command table: write fault (address 0x02: no reply within 300 ms), read 35 bytes, wrote 2 "
      "of 35 bytes, 38 exchanges in 0.6 s, 1 fault."};
  // Index 3 is the summary and index 2 has the "Written before the fault: " prefix, so the verdict
  // is taken from index 1.
  const MemoEnding ending = memoEnding(memo);
  EXPECT_EQ(ending.verdict, "Communication fault!");
  EXPECT_EQ(ending.writtenBefore, memo[2]);
  EXPECT_EQ(ending.summary, memo[3]);
  ActionResult result;
  result.kind = ActionKind::CommandTable;
  result.end = ActionEnd::WriteFault;
  result.fault = {0x02, -1, "no reply within 300 ms"};
  // One entry makes the expected ending ", 1 fault.", in the singular.
  result.faults = {result.fault};
  result.exchanges = 38;
  expectSummaryAgrees(ending.summary, result);

  // With a single line nothing precedes the summary, so both other fields stay empty.
  const MemoEnding cancelled = memoEnding({kTableSummary});
  EXPECT_EQ(cancelled.verdict, "");
  EXPECT_EQ(cancelled.writtenBefore, "");
}

}  // namespace
}  // namespace tovral::test
