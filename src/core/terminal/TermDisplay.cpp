#include "core/terminal/TermDisplay.h"

namespace tovral {

TypedPiece TermTyping::type(const std::string& piece) {
  TypedPiece out;
  out.text.reserve(piece.size());
  for (const char byte : piece) {
    const bool lineFeedOfPair = byte == '\n' && afterCR_;
    afterCR_ = byte == '\r';
    if (lineFeedOfPair) continue;
    if (byte == '\b') {
      // Erasing what this piece has just typed happens here; only what lies
      // before the caret at the start of the piece is left for the memo.
      if (out.text.empty())
        ++out.erase;
      else
        out.text.pop_back();
    } else if (byte == '\r' || byte == '\n') {
      out.text += '\n';
    } else {
      out.text += byte;
    }
  }
  return out;
}

int memoLineCount(int blocks, bool lastBlockEmpty) {
  return lastBlockEmpty ? std::max(blocks - 1, 0) : blocks;
}

bool memoNeedsCut(int lines) {
  return lines > kMemoCutAbove;
}

int linesToDrop(int lines) {
  if (lines <= 0) return 0;
  return std::max(1, lines - (kMemoKeepBelow - 1));
}

int caretPosition(int textLength) {
  return std::clamp(textLength, 0, kMemoCaretLimit);
}

}  // namespace tovral
