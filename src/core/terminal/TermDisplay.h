// What the terminal does to the memo, without the memo: each received byte is
// taken as a key typed into it. Printable bytes and tab are inserted at the
// caret; CR, LF and a CR LF pair each start one new line (a device ending its
// lines in CR LF is shown single-spaced); a backspace erases the character
// before the caret. Other control bytes are inserted too and shown as their
// control pictures by the display conversion, so nothing received is hidden,
// and none of them acts as an editing command (a memo would take ^V as paste
// and ^Z as undo).
//
// The memo is kept short: when it holds more than 500 lines it is cut to its
// newest 199 before the next piece is typed in.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

namespace tovral {

// What one piece of received bytes does to the memo: first erase `erase`
// characters before the caret, then insert `text` at it. In `text` a line
// break is "\n"; every other byte is as received and never CR or backspace.
// The result equals typing the bytes one by one.
struct TypedPiece {
  int erase = 0;
  std::string text;
  // When its first byte arrived; the epoch when nobody said.
  std::chrono::system_clock::time_point arrived{};
};

// Turns pieces into edits, keeping across pieces whether the last byte was a
// CR, so that a CR LF split between two pieces still makes one line break.
class TermTyping {
 public:
  TypedPiece type(const std::string& piece);

 private:
  bool afterCR_ = false;
};

inline constexpr int kMemoCutAbove = 500;      // lines held before the memo is cut
inline constexpr int kMemoKeepBelow = 200;     // the cut leaves fewer lines than this
inline constexpr int kMemoCaretLimit = 65535;  // received bytes go in no later than here

// The memo's line count as the user sees it: an empty last line, the one after
// a final line break, does not count.
int memoLineCount(int blocks, bool lastBlockEmpty);
bool memoNeedsCut(int lines);
// How many first lines a cut deletes: the first one, then more while 200 or
// more remain; so the newest 199 stay.
int linesToDrop(int lines);
// Where received bytes go in a text of textLength characters.
int caretPosition(int textLength);

// Where the terminal's pieces are shown: Memo1 of the main window. Called on
// the user-interface thread, in the order the bytes came.
class TermView {
 public:
  virtual ~TermView() = default;
  // Cuts the memo when it holds more than 500 lines, then applies the piece
  // at caretPosition() of its text.
  virtual void ShowReceived(const TypedPiece& piece) = 0;
};

// Cuts a list of memo lines (std::vector<std::string>, QStringList, ...).
template <class Lines>
void cutMemoLines(Lines& lines) {
  const int drop = linesToDrop(static_cast<int>(lines.size()));
  lines.erase(lines.begin(), lines.begin() + drop);
}

}  // namespace tovral
