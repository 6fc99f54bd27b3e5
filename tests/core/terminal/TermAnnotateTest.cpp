/*
 * Feeds received text piece by piece to a ReceivedView and compares what it gives back under time
 * stamps, hex bytes and checksum marks. The view carries state from one piece to the next: whether
 * a line is open, whether a CR still waits for its LF, and the sentence so far. Pieces must
 * therefore go to the same view in the order received, and a new stream needs a new view. Options
 * and time come with each call, so the view can change in the middle of a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terminal/TermAnnotate.h"
#include "core/terminal/TermDisplay.h"

namespace tovral {
namespace {

using namespace std::string_literals;

// Milliseconds since midnight, 45296789 here; the last of a day, 86399999, still fits an int.
constexpr int kNoon = 12 * 3600000 + 34 * 60000 + 56 * 1000 + 789;  // 12:34:56.789

struct ViewCase {
  const char* legend;
  ReceivedViewOptions options;
  std::vector<std::string> pieces;
  std::string shown;  // all pieces' output together
};

std::string showAll(const std::vector<std::string>& pieces, const ReceivedViewOptions& options) {
  ReceivedView view;
  std::string out;
  int time = kNoon;
  // The clock moves 1 ms per piece, so a stamp tells which piece began the line: .791 below is the
  // third.
  for (const std::string& piece : pieces) out += view.show(piece, options, time++);
  return out;
}

TEST(ReceivedViewTest, ShowsWhatTheSwitchesAsk) {
  // The switches stand in the order hex view, time stamps, checksum marks.
  const ReceivedViewOptions stamps{false, true, false};
  // The sum is the XOR of the bytes between $ and *: for RDM,1 it is 52^44^4D^2C^31 = 46 in hex,
  // so *46 holds and *47 is marked.
  const ReceivedViewOptions marks{false, false, true};
  const ReceivedViewOptions hex{true, false, false};
  const ReceivedViewOptions all{true, true, true};
  // A mark needs a $, a * and exactly two characters after it before the line ends; *4 and *467
  // pass as plain text.
  const std::vector<ViewCase> cases = {
      {"stamp at each line's first byte",
       stamps,
       {"ab\r\ncd\n"},
       "12:34:56.789 ab\r\n12:34:56.789 cd\n"},
      {"stamp comes with the line, not its break",
       stamps,
       {"ab\r", "\n", "cd"},
       "12:34:56.789 ab\r\n12:34:56.791 cd"},
      {"a line over two pieces has one stamp", stamps, {"ab", "cd\r"}, "12:34:56.789 abcd\r"},
      {"backspace at a stamped line's start is dropped", stamps, {"\bx\by"}, "12:34:56.789 x\by"},
      {"good sentence unmarked", marks, {"$RDM,1*46\r\n"}, "$RDM,1*46\r\n"},
      {"wrong sum marked", marks, {"$RDM,1*47\r\n"}, "$RDM,1*47 [checksum wrong]\r\n"},
      {"sum digits in either case hold",
       marks,
       {"$LOG,B*2a\r\n$LOG,B*2A\r\n"},
       "$LOG,B*2a\r\n$LOG,B*2A\r\n"},
      {"garbage before the $ is not checked",
       marks,
       {"\x01\x02$RDM,1*47\n"},
       "\x01\x02$RDM,1*47 [checksum wrong]\n"},
      {"mark over pieces and a lone CR",
       marks,
       {"$RDM,", "1*4", "7\r$RDM,1*46\r"},
       "$RDM,1*47 [checksum wrong]\r$RDM,1*46\r"},
      {"non-hex digits are wrong", marks, {"$ERR*ZZ\n"}, "$ERR*ZZ [checksum wrong]\n"},
      {"no sentence, no mark",
       marks,
       {"hello*47\nOK\n$RDM,1*4\n$RDM*467\n"},
       "hello*47\nOK\n$RDM,1*4\n$RDM*467\n"},
      {"backspace corrects the checked line", marks, {"$RDM,2\b1*46\r\n"}, "$RDM,2\b1*46\r\n"},
      {"hex: bytes spaced, line ends after LF", hex, {"$R\r\n"}, "24 52 0D 0A\n"},
      {"hex: lone CR ends the line at the next byte", hex, {"a\r", "b"}, "61 0D\n62"},
      {"hex: CR LF split over pieces stays one line", hex, {"a\r", "\nb"}, "61 0D 0A\n62"},
      {"hex: 16 bytes a line",
       hex,
       {"0123456789abcdefXY"},
       "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\n58 59"},
      {"hex: NUL and 8-bit bytes", hex, {"\0\xff\x7f"s}, "00 FF 7F"},
      {"all: stamp, hex and mark",
       all,
       {"$RDM,1*47\r\nok"},
       "12:34:56.789 24 52 44 4D 2C 31 2A 34 37 0D 0A [checksum wrong]\n12:34:56.789 6F 6B"},
  };
  for (const ViewCase& c : cases) EXPECT_EQ(showAll(c.pieces, c.options), c.shown) << c.legend;
}

TEST(ReceivedViewTest, EverythingOffIsThePieceItself) {
  ReceivedView view;
  // The s suffix keeps the NUL: a plain literal would end there and the piece would be empty.
  for (const std::string& piece : {"$RDM,1*47\r\n"s, "ab\b\x1b[2J"s, "\0\xff\r"s, ""s})
    EXPECT_EQ(view.show(piece, {}, kNoon), piece);
}

TEST(ReceivedViewTest, AChangeOfViewStartsANewLine) {
  ReceivedView view;
  const ReceivedViewOptions hex{true, false, false};
  EXPECT_EQ(view.show("ab", {}, kNoon), "ab");
  // The open line "ab" is broken off before the hex starts. The CR is still waiting for an LF, so
  // the hex line is open too, and the switch back breaks it in turn.
  EXPECT_EQ(view.show("c\r", hex, kNoon), "\n63 0D");
  EXPECT_EQ(view.show("d", {}, kNoon), "\nd");
  // Switched on in the middle of a line, the stamp waits for the next one.
  EXPECT_EQ(view.show("e\nf", {false, true, false}, kNoon), "e\n12:34:56.789 f");
  // The text before the switch counts for the mark.
  ReceivedView marked;
  EXPECT_EQ(marked.show("$RDM,", {}, kNoon), "$RDM,");
  EXPECT_EQ(marked.show("1*47\n", {false, false, true}, kNoon), "1*47 [checksum wrong]\n");
}

TEST(ReceivedViewTest, TypedIntoTheMemoEachLineKeepsItsStampAndMark) {
  ReceivedView view;
  TermTyping typing;
  std::string memo;
  // The first piece ends in CR and the second begins with its LF. Both objects live across the
  // loop, so the pair gives one line break and the LF gets no stamp.
  for (const std::string& piece : {"$RDM,1*46\r"s, "\n$RDM,1*47\r\n"s})
    memo += typing.type(view.show(piece, {false, true, true}, kNoon)).text;
  EXPECT_EQ(memo, "12:34:56.789 $RDM,1*46\n12:34:56.789 $RDM,1*47 [checksum wrong]\n");
}

TEST(ReceivedViewTest, LongLinesAreNotChecked) {
  ReceivedView view;
  const std::string longLine = "$" + std::string(kCheckedLineLimit, 'A') + "*00\n";
  EXPECT_EQ(view.show(longLine, {false, false, true}, kNoon), longLine);
}

TEST(TimeOfDay, FormatsHoursToMilliseconds) {
  EXPECT_EQ(formatTimeOfDay(0), "00:00:00.000 ");
  EXPECT_EQ(formatTimeOfDay(kNoon), "12:34:56.789 ");
  EXPECT_EQ(formatTimeOfDay(86400000 - 1), "23:59:59.999 ");
  const int now = localTimeOfDayMs();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400000);
}

}  // namespace
}  // namespace tovral
