// The memo's times: lines break where the memo breaks them, a terminal line
// takes the time its first byte arrived, a backspace and the cut to 199 lines
// act as on the memo, and the buffer stays bounded.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "core/action/MemoTimeline.h"
#include "core/action/SessionLog.h"

namespace tovral {
namespace {

using Clock = MemoTimeline::Clock;

Clock::time_point at(int ms) {
  return Clock::time_point{} + std::chrono::hours(24 * 365 * 50) + std::chrono::milliseconds(ms);
}

std::vector<std::string> texts(const MemoTimeline& memo) {
  std::vector<std::string> out;
  for (const auto& line : memo.lines()) out.push_back(line.text);
  return out;
}

TypedPiece piece(const std::string& text, int ms, int erase = 0) {
  TypedPiece p{erase, text};
  p.arrived = at(ms);
  return p;
}

TEST(MemoTimeline, MemoLinesBreakAtEveryLineEndAndShowControlBytesEscaped) {
  MemoTimeline memo;
  memo.addLine("", at(0));  // an empty memo stays empty
  EXPECT_TRUE(memo.lines().empty());
  memo.addLine("==>$RLE,00*31", at(1));
  memo.addLine("<==$RLE,07*2C\r\n", at(2));
  memo.addLine("a\rb\nc\x01", at(3));
  EXPECT_EQ(texts(memo),
            (std::vector<std::string>{"==>$RLE,00*31", "<==$RLE,07*2C", "", "a", "b", "c\\x01"}));
  EXPECT_EQ(memo.lines()[1].at, at(2));
  EXPECT_EQ(memo.lines()[5].at, at(3));
  memo.clear();
  EXPECT_TRUE(memo.lines().empty());
}

TEST(MemoTimeline, ATerminalLineTakesTheTimeItsFirstByteArrived) {
  MemoTimeline memo;
  memo.type(piece("he", 10));
  memo.type(piece("llo\n", 20));  // the break begins an empty line
  memo.type(piece("wor", 35));    // whose first byte comes now
  memo.type(piece("ld\n\tx\x1B", 40));
  memo.type(piece("", 50, 1));  // the escape goes whole
  EXPECT_EQ(texts(memo), (std::vector<std::string>{"hello", "world", "\tx"}));
  EXPECT_EQ(memo.lines()[0].at, at(10));
  EXPECT_EQ(memo.lines()[1].at, at(35));
  EXPECT_EQ(memo.lines()[2].at, at(40));
  // A backspace at a line's start takes the line break.
  memo.type(piece("", 60, 3));
  EXPECT_EQ(texts(memo), (std::vector<std::string>{"hello", "world"}));
  const std::string saved = memo.savedText();
  EXPECT_EQ(saved, clockText(at(10)) + "  hello\n" + clockText(at(35)) + "  world\n");
}

TEST(MemoTimeline, TheTerminalCutKeepsTheNewest199Lines) {
  MemoTimeline memo;
  for (int i = 0; i < kMemoCutAbove; ++i) memo.type(piece("line " + std::to_string(i) + "\n", i));
  memo.type(piece("more\n", 600));  // 500 lines: no cut yet
  ASSERT_EQ(memo.lines().size(), 502u);
  memo.type(piece("last", 700));  // 501 lines: cut first
  ASSERT_EQ(memo.lines().size(), static_cast<std::size_t>(kMemoKeepBelow));
  EXPECT_EQ(memo.lines().front().text, "line 302");
  EXPECT_EQ(memo.lines().back().text, "last");
  EXPECT_EQ(memo.lines().back().at, at(700));
}

TEST(MemoTimeline, AFloodIsBoundedToTheNewestLines) {
  MemoTimeline memo;
  for (std::size_t i = 0; i < MemoTimeline::kMaxLines + 10; ++i)
    memo.addLine(std::to_string(i), at(1));
  EXPECT_EQ(memo.lines().size(), MemoTimeline::kMaxLines);
  EXPECT_EQ(memo.lines().front().text, "10");
  memo.clear();
  // One line without an end never outgrows the bound either.
  const std::string chunk(255, 'x');
  for (std::size_t sent = 0; sent < MemoTimeline::kMaxBytes + 4096; sent += chunk.size())
    memo.type(piece(chunk, 1));
  ASSERT_EQ(memo.lines().size(), 1u);
  EXPECT_LE(memo.lines().front().text.size(), MemoTimeline::kMaxBytes);
}

}  // namespace
}  // namespace tovral
