#include "core/action/MemoTimeline.h"

#include "core/action/SessionLog.h"
#include "core/files/Escape.h"

namespace tovral {

namespace {

void appendUtf8(std::string& out, const std::string& latin1) {
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace

void MemoTimeline::startLine(Clock::time_point at, std::string text) {
  bytes_ += text.size();
  lines_.push_back({at, std::move(text)});
}

void MemoTimeline::addLine(const std::string& bytes, Clock::time_point at) {
  // An empty memo takes the first line in place of its one empty line, and
  // stays empty when that line is empty.
  if (lines_.empty() || (lines_.size() == 1 && lines_.front().text.empty())) {
    clear();
    if (bytes.empty()) return;
  }
  std::string run;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      startLine(at, escapeBytes(run));
      run.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      run += c;
    }
  }
  startLine(at, escapeBytes(run));
  bound();
}

void MemoTimeline::type(const TypedPiece& piece) {
  const Clock::time_point at = piece.arrived == Clock::time_point{} ? Clock::now() : piece.arrived;
  // The cut that typeIntoMemo makes before it types the piece in.
  const int blocks = lines_.empty() ? 1 : static_cast<int>(lines_.size());
  const bool lastEmpty = lines_.empty() || lines_.back().text.empty();
  if (memoNeedsCut(memoLineCount(blocks, lastEmpty))) {
    Clock::time_point breakAt = at;
    if (lastEmpty && !lines_.empty()) {
      breakAt = lines_.back().at;
      lines_.pop_back();
    }
    const int drop = linesToDrop(static_cast<int>(lines_.size()));
    for (int i = 0; i < drop; ++i) {
      bytes_ -= lines_.front().text.size();
      lines_.pop_front();
    }
    startLine(breakAt);
  }

  for (int i = 0; i < piece.erase && !lines_.empty(); ++i) {
    std::string& last = lines_.back().text;
    if (last.empty()) {
      if (lines_.size() == 1) break;  // at the start of the memo
      lines_.pop_back();              // the line break goes
      continue;
    }
    // A control byte shown as its escape goes whole, as the memo erases it.
    std::size_t cut = 1;
    if (last.size() >= 4 && last.compare(last.size() - 4, 2, "\\x") == 0 &&
        unescapeBytes(last.substr(last.size() - 4)).size() == 1)
      cut = 4;
    last.erase(last.size() - cut);
    bytes_ -= cut;
  }

  for (const char c : piece.text) {
    if (lines_.empty()) startLine(at);
    if (c == '\n') {
      startLine(at);
      continue;
    }
    Line& last = lines_.back();
    if (last.text.empty()) last.at = at;  // the line begins with this byte
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t' || (u >= 0x20 && u < 0x7F) || u > 0x9F) {
      last.text += c;
      ++bytes_;
    } else {
      const std::string shown = escapeBytes(std::string_view(&c, 1));
      last.text += shown;
      bytes_ += shown.size();
    }
  }
  bound();
}

void MemoTimeline::clear() {
  lines_.clear();
  bytes_ = 0;
}

void MemoTimeline::bound() {
  while (lines_.size() > 1 && (lines_.size() > kMaxLines || bytes_ > kMaxBytes)) {
    bytes_ -= lines_.front().text.size();
    lines_.pop_front();
  }
  // One line longer than the bound (a stream without line breaks): its oldest half goes.
  if (bytes_ > kMaxBytes && lines_.size() == 1) {
    std::string& text = lines_.front().text;
    text.erase(0, text.size() - kMaxBytes / 2);
    bytes_ = text.size();
  }
}

std::string MemoTimeline::savedText() const {
  std::string out;
  out.reserve(bytes_ + lines_.size() * 16);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    // The caret's empty line after the terminal's last line break shows nothing.
    if (i + 1 == lines_.size() && i > 0 && line.text.empty()) break;
    out += clockText(line.at);
    out += "  ";
    appendUtf8(out, line.text);
    out += '\n';
  }
  return out;
}

}  // namespace tovral
