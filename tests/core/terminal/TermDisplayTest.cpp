/*
 * Checks how received bytes become text in a memo and how that memo is kept within bounds. Each
 * piece of bytes turns into a number of characters to erase and a text to add, and the erasing
 * comes first because it concerns text from earlier pieces. A TermTyping remembers how the last
 * piece ended, so one object must see all pieces of a stream in order. The later tests cover the
 * line count, the cut above 500 lines and the limit on the caret position.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/terminal/TermDisplay.h"

namespace tovral {
namespace {

struct TypingCase {
  const char* legend;
  std::vector<std::string> pieces;  // arriving one after the other
  int erase;                        // of the last piece
  std::string text;                 // of the last piece
};

class TypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTest, TypesAsKeysWould) {
  const TypingCase& c = GetParam();
  TermTyping typing;
  TypedPiece last;
  // Only the result of the last piece is kept; the earlier ones serve to bring typing into the
  // right state.
  for (const auto& piece : c.pieces) last = typing.type(piece);
  EXPECT_EQ(last.erase, c.erase);
  EXPECT_EQ(last.text, c.text);
}

using namespace std::string_literals;

// Two cases rest on the remembered CR. After "ab\r" the LF that opens the next piece adds nothing,
// for the break is already typed. In "\r\b\n" the backspace takes the break away, and the LF then
// counts as a new one.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TypingTest,
    ::testing::Values(
        TypingCase{"printable text as it came", {"$RLE,12*4f"}, 0, "$RLE,12*4f"},
        TypingCase{"CR starts a new line", {"ab\rcd"}, 0, "ab\ncd"},
        TypingCase{"lone LF starts a new line", {"ab\ncd"}, 0, "ab\ncd"},
        TypingCase{"CR LF is one line break", {"ab\r\ncd\r\n"}, 0, "ab\ncd\n"},
        TypingCase{"LF CR is two", {"ab\n\rcd"}, 0, "ab\n\ncd"},
        TypingCase{"CR CR is two", {"\r\r"}, 0, "\n\n"},
        TypingCase{"CR LF split over two pieces", {"ab\r", "\ncd"}, 0, "cd"},
        TypingCase{"LF after a piece ending in text", {"ab", "\ncd"}, 0, "\ncd"},
        TypingCase{"backspace erases what the piece typed", {"abc\bd"}, 0, "abd"},
        TypingCase{"backspace joins a line typed in the piece", {"a\r\bb"}, 0, "ab"},
        TypingCase{"backspaces at the start erase the memo", {"\b\bX"}, 2, "X"},
        TypingCase{"more backspaces than typed reach the memo", {"ab\b\b\bX"}, 1, "X"},
        TypingCase{"backspace between CR and LF keeps the LF", {"\r\b\n"}, 0, "\n"},
        TypingCase{"tab is typed", {"a\tb"}, 0, "a\tb"},
        TypingCase{"other control bytes stay for the display",
                   {"a\x07\x16\x1a\x7f"},
                   0,
                   "a\x07\x16\x1a\x7f"},
        TypingCase{"NUL and 8-bit bytes are bytes", {"\0\xe9\xff"s}, 0, "\0\xe9\xff"s},
        TypingCase{"empty piece", {""}, 0, ""}),
    [](const auto& info) {
      // Test names in GoogleTest may not hold blanks or signs, so "CR LF is one line break"
      // becomes CR_LF_is_one_line_break. Legends must still differ after this change.
      std::string name;
      for (const char* c = info.param.legend; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(TypingTest, EveryPieceOfALongStreamTypesTheSameAsOneByOne) {
  // One big piece and the same bytes split anywhere give the same text.
  const std::string stream = "$LOG,1*00\r\n$LOG,22\b2*01\r\n\rno\b\bok\n";
  TermTyping whole;
  const TypedPiece all = whole.type(stream);
  TermTyping split;
  std::string text;
  for (char byte : stream) {
    TypedPiece one = split.type(std::string(1, byte));
    ASSERT_TRUE(one.erase == 0 || !text.empty());
    // Applies a piece as the memo would: first erase from the end, then append. The lone "\b"
    // after "22" gives erase 1, and the "2" that follows restores the text.
    text.erase(text.size() - std::min<std::size_t>(one.erase, text.size()));
    text += one.text;
  }
  EXPECT_EQ(all.erase, 0);
  EXPECT_EQ(all.text, text);
  EXPECT_EQ(text, "$LOG,1*00\n$LOG,22*01\n\nok\n");
}

TEST(MemoLines, AnEmptyLastLineDoesNotCount) {
  EXPECT_EQ(memoLineCount(1, true), 0);   // empty memo
  EXPECT_EQ(memoLineCount(1, false), 1);  // "abc"
  EXPECT_EQ(memoLineCount(2, true), 1);   // "abc\n"
  EXPECT_EQ(memoLineCount(501, false), 501);
  EXPECT_EQ(memoLineCount(502, true), 501);
}

struct CutCase {
  int lines;
  bool cut;
  int remain;
};

TEST(MemoLines, CutAbove500ToTheNewest199) {
  const CutCase cases[] = {{0, false, 0},     {199, false, 199}, {200, false, 200},
                           {500, false, 500}, {501, true, 199},  {502, true, 199},
                           {755, true, 199},  {5000, true, 199}};
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(memoNeedsCut(c.lines), c.cut);
    std::vector<std::string> lines;
    for (int i = 1; i <= c.lines; ++i) lines.push_back("line " + std::to_string(i));
    if (c.cut) cutMemoLines(lines);
    ASSERT_EQ(static_cast<int>(lines.size()), c.remain);
    if (!lines.empty()) {
      EXPECT_EQ(lines.front(), "line " + std::to_string(c.lines - c.remain + 1));
      EXPECT_EQ(lines.back(), "line " + std::to_string(c.lines));
    }
  }
}

// The number is the count less 199, but at least 1 when there is a line: 501 gives 302, 201 gives
// 2, and both 200 and 150 give 1.
TEST(MemoLines, ACutDeletesAtLeastTheFirstLine) {
  EXPECT_EQ(linesToDrop(0), 0);
  EXPECT_EQ(linesToDrop(1), 1);
  EXPECT_EQ(linesToDrop(150), 1);
  EXPECT_EQ(linesToDrop(200), 1);
  EXPECT_EQ(linesToDrop(201), 2);
  EXPECT_EQ(linesToDrop(501), 302);
}

TEST(MemoCaret, At65535OrTheEndWhicheverComesFirst) {
  EXPECT_EQ(caretPosition(0), 0);
  EXPECT_EQ(caretPosition(17), 17);
  EXPECT_EQ(caretPosition(65535), 65535);
  EXPECT_EQ(caretPosition(65536), 65535);
  EXPECT_EQ(caretPosition(1000000), 65535);
}

}  // namespace
}  // namespace tovral
