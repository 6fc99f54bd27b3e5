// How the memo of a device action that took the line ends: its verdict
// ("Ok", "Communication fault!") and after it one summary line of the
// action, "Command table: read 35 bytes, wrote 35 bytes, 70 exchanges in
// 0.4 s, no faults." Tests that mean the verdict take it from here, so that a
// memo whose summary is missing, or is another action's, fails saying so
// instead of comparing the wrong line.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"

namespace tovral::test {

// How the summary line of an action of this kind starts, as the user reads it.
inline std::string summaryStart(ActionKind kind) {
  switch (kind) {
    case ActionKind::GeneralSettings:
      return "General settings:";
    case ActionKind::CommandTable:
      return "Command table:";
    case ActionKind::EventTable:
      return "Event table:";
    case ActionKind::Records:
      return "Records:";
    case ActionKind::LogDownload:
      return "Log download:";
    case ActionKind::Terminal:
      return "Terminal:";
  }
  return "?";
}

inline bool isSummaryOf(const std::string& line, ActionKind kind) {
  const std::string start = summaryStart(kind) + " ";
  return line.size() > start.size() && line.compare(0, start.size(), start) == 0 &&
         line.back() == '.';
}

// Matches the summary line of an action of this kind, for comparing a whole
// memo: its seconds vary from run to run. mark is what comes before the line
// where it is recorded among other calls ("memo " in a host's call list).
inline testing::Matcher<const std::string&> IsSummaryOf(ActionKind kind,
                                                        const std::string& mark = "") {
  return testing::AllOf(testing::StartsWith(mark + summaryStart(kind) + " "),
                        testing::EndsWith("."));
}

// Matches a whole memo: exactly these lines, then the summary of an action of
// this kind.
inline testing::Matcher<const std::vector<std::string>&> LinesThenSummary(
    const std::vector<std::string>& lines, ActionKind kind) {
  std::vector<testing::Matcher<const std::string&>> each(lines.begin(), lines.end());
  each.push_back(IsSummaryOf(kind));
  return testing::ElementsAreArray(each);
}

// The `count` memo lines before the summary, oldest first. When the memo does
// not end with a summary of this kind, or is too short, the test fails and
// the lines returned are placeholders that match no real memo line.
inline std::vector<std::string> linesBeforeSummary(const std::vector<std::string>& memo,
                                                   ActionKind kind, std::size_t count = 1) {
  const std::vector<std::string> none(count, "<no line before a summary>");
  if (memo.empty()) {
    ADD_FAILURE() << "the memo is empty: no summary line \"" << summaryStart(kind) << " ...\"";
    return none;
  }
  if (!isSummaryOf(memo.back(), kind)) {
    ADD_FAILURE() << "the memo's last line is not a summary \"" << summaryStart(kind)
                  << " ... .\": \"" << memo.back() << "\"";
    return none;
  }
  if (memo.size() < count + 1) {
    ADD_FAILURE() << "the memo holds " << memo.size() - 1 << " line(s) before its summary, not "
                  << count;
    return none;
  }
  return {memo.end() - 1 - static_cast<std::ptrdiff_t>(count), memo.end() - 1};
}

// The verdict: the line before the summary.
inline std::string verdictLine(const std::vector<std::string>& memo, ActionKind kind) {
  return linesBeforeSummary(memo, kind, 1).front();
}

// The same, where the result is at hand: the summary must be the result's
// own, word for word (its seconds included).
inline std::string verdictLine(const std::vector<std::string>& memo, const ActionResult& result) {
  const std::string verdict = verdictLine(memo, result.kind);
  if (!memo.empty()) {
    EXPECT_EQ(memo.back(), summaryLine(result)) << "the summary is the result's";
  }
  return verdict;
}

// How the memo ends where a test cannot know beforehand how the action
// ended (a soak): the verdict, after a failed write batch the line on which
// bytes the device took, and the summary, the last line.
struct MemoEnding {
  std::string summary;        // the last line; empty when the memo is
  std::string writtenBefore;  // "Written before the fault: ...", or empty
  std::string verdict;        // the line before those; empty when there is none
};

inline MemoEnding memoEnding(const std::vector<std::string>& memo) {
  MemoEnding ending;
  if (memo.empty()) return ending;
  ending.summary = memo.back();
  std::size_t before = memo.size() - 1;
  if (before > 0 && memo[before - 1].rfind("Written before the fault: ", 0) == 0)
    ending.writtenBefore = memo[--before];
  if (before > 0) ending.verdict = memo[before - 1];
  return ending;
}

// The summary says what the result says: the action's kind, how it ended
// unless done (with the fault's reason after a read or write fault), and the
// exchanges and faults as the result counts them.
inline void expectSummaryAgrees(const std::string& summary, const ActionResult& result) {
  ASSERT_TRUE(isSummaryOf(summary, result.kind))
      << "not a summary \"" << summaryStart(result.kind) << " ...\": \"" << summary << "\"";
  const std::string told = summary.substr(summaryStart(result.kind).size() + 1);
  if (result.end == ActionEnd::Done) {
    for (ActionEnd other : {ActionEnd::Cancelled, ActionEnd::PortUnavailable, ActionEnd::ReadFault,
                            ActionEnd::WriteFault, ActionEnd::FileError, ActionEnd::Stopped}) {
      EXPECT_NE(told.rfind(actionEndName(other) + " ", 0), 0u) << "done, yet: " << summary;
      EXPECT_NE(told.rfind(actionEndName(other) + ",", 0), 0u) << "done, yet: " << summary;
    }
  } else {
    const std::string end = actionEndName(result.end);
    EXPECT_EQ(told.rfind(end, 0), 0u) << "the summary does not say " << end << ": " << summary;
    if ((result.end == ActionEnd::ReadFault || result.end == ActionEnd::WriteFault) &&
        !result.fault.why.empty()) {
      EXPECT_EQ(told.rfind(end + " (", 0), 0u) << summary;
      EXPECT_NE(told.find(result.fault.why + "), "), std::string::npos)
          << "the summary does not say why: " << summary;
    }
  }
  const auto counted = [](std::size_t n, const std::string& one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  EXPECT_NE(
      summary.find(" " + counted(static_cast<std::size_t>(result.exchanges), "exchange") + " in "),
      std::string::npos)
      << "the summary does not count " << result.exchanges << " exchanges: " << summary;
  const std::string faults =
      result.faults.empty() ? ", no faults." : ", " + counted(result.faults.size(), "fault") + ".";
  EXPECT_TRUE(summary.size() >= faults.size() &&
              summary.compare(summary.size() - faults.size(), faults.size(), faults) == 0)
      << "the summary does not count " << result.faults.size() << " faults: " << summary;
}

}  // namespace tovral::test
