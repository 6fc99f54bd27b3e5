// The memo's lines with the time each one began, kept beside the memo so that
// "Save memo as..." can write "hh:mm:ss.zzz  text" for every line. It follows
// the memo's rules: a memo line's text breaks at CR LF, CR and LF; terminal
// pieces are typed in (TermDisplay's rules, the cut to the newest 199 lines
// included), and a line the terminal begins takes the time its first byte
// arrived. Texts are kept as the memo shows them (control bytes as "\xNN",
// tab kept for the terminal), Latin-1.
//
// Bounded: when it holds more than kMaxLines lines or kMaxBytes of text, the
// oldest lines go, so that a flood on the terminal cannot eat the memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "core/terminal/TermDisplay.h"

namespace tovral {

class MemoTimeline {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::size_t kMaxLines = 100000;
  static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;

  struct Line {
    Clock::time_point at;
    std::string text;  // as shown, Latin-1
  };

  // ActionHost::addMemoLine: a memo line as bytes.
  void addLine(const std::string& bytes, Clock::time_point at = Clock::now());
  // TermView::ShowReceived: a piece typed in at the end (piece.arrived, or now).
  void type(const TypedPiece& piece);
  void clear();

  const std::deque<Line>& lines() const { return lines_; }
  // Every line as "hh:mm:ss.zzz  text" and LF, in UTF-8; the empty line after
  // the last line break of the terminal is left out.
  std::string savedText() const;

 private:
  void startLine(Clock::time_point at, std::string text = {});
  void bound();

  std::deque<Line> lines_;
  std::size_t bytes_ = 0;
};

}  // namespace tovral
