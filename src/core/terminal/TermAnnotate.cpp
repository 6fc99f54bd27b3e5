/*
 * Turns received bytes into the text typed into the memo, and tracks the received line separately
 * from the shown one, since hex view breaks lines where the device did not. show() settles a
 * change of view first, then hands the piece whole to followPlain() or byte by byte to showText()
 * or showHex(). Those two pass each byte through followLine(), and test and clear the collected
 * line when it reports an end. Pieces must come in order through one object, because a sentence, a
 * CR LF pair or a hex line may span several.
 */
#include "core/terminal/TermAnnotate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/protocol/Sentence.h"

namespace tovral {

std::string formatTimeOfDay(int milliseconds) {
  // The second modulo brings negative times into the day too: -1 becomes 86399999, shown as
  // 23:59:59.999.
  const int ms = ((milliseconds % 86400000) + 86400000) % 86400000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d ", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

int localTimeOfDayMs() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int>(ms);
}

bool lineHasWrongChecksum(const std::string& line) {
  const std::size_t dollar = line.find('$');
  if (dollar == std::string::npos) return false;
  const std::size_t star = line.find('*', dollar);
  // The line end must already be off, or a trailing CR would count as a third character. In
  // "xx$AB*1F" the star is at 5 and the size is 8, so 8 - 5 - 1 = 2 and "$AB*1F" is verified.
  if (star == std::string::npos || line.size() - star - 1 != 2) return false;
  return !VerifyChecksum(line.substr(dollar));
}

std::string ReceivedView::show(const std::string& piece, const ReceivedViewOptions& options,
                               int timeOfDayMs) {
  // The received line is kept across a change of view, so a sentence begun in one view is still
  // checked in the other.
  std::string out;
  // A change of view starts on a line of its own.
  if (options.hexView != hexShown_) {
    if (hexShown_) {
      if (hexCount_ > 0 || hexBreakDue_) endHexLine(out);
    } else if (!atLineStart_) {
      out += '\n';
    }
    hexShown_ = options.hexView;
    hexCount_ = 0;
    hexBreakDue_ = false;
    markDue_ = false;
    atLineStart_ = true;
  }
  if (!options.any()) {
    followPlain(piece);
    return out.empty() ? piece : out + piece;
  }
  const std::string stamp = options.timeStamps ? formatTimeOfDay(timeOfDayMs) : std::string();
  out.reserve(out.size() + piece.size() * (options.hexView ? 4 : 1) + 32);
  for (const char byte : piece) {
    if (options.hexView)
      showHex(out, byte, options, stamp);
    else
      showText(out, byte, options, stamp);
  }
  return out;
}

bool ReceivedView::followLine(char byte) {
  const bool lineFeedOfPair = byte == '\n' && afterCR_;
  afterCR_ = byte == '\r';
  if (lineFeedOfPair) return false;
  if (byte == '\r' || byte == '\n') return true;
  if (byte == '\b') {
    // Once bytes have been dropped, the end of the copy is no longer the end of the line, so a
    // backspace must not shorten it.
    if (!line_.empty() && !lineTooLong_) line_.pop_back();
  } else if (line_.size() < kCheckedLineLimit) {
    line_ += byte;
  } else {
    lineTooLong_ = true;
  }
  return false;
}

void ReceivedView::showText(std::string& out, char byte, const ReceivedViewOptions& options,
                            const std::string& stamp) {
  // Read before followLine(), which overwrites afterCR_.
  const bool pairLineFeed = byte == '\n' && afterCR_;
  const bool ended = followLine(byte);
  if (pairLineFeed) {
    out += byte;  // the memo's typing joins it to the CR
    return;
  }
  if (ended) {
    if (options.markChecksums && !lineTooLong_ && lineHasWrongChecksum(line_))
      out += kChecksumWrongMark;
    line_.clear();
    lineTooLong_ = false;
    out += byte;
    atLineStart_ = true;
    return;
  }
  // A backspace at the start of a stamped line would eat into the stamp.
  if (byte == '\b' && atLineStart_ && options.timeStamps) return;
  if (atLineStart_) {
    out += stamp;
    atLineStart_ = false;
  }
  out += byte;
}

void ReceivedView::endHexLine(std::string& out) {
  if (markDue_) out += kChecksumWrongMark;
  markDue_ = false;
  out += '\n';
  hexCount_ = 0;
  hexBreakDue_ = false;
  atLineStart_ = true;
}

void ReceivedView::showHex(std::string& out, char byte, const ReceivedViewOptions& options,
                           const std::string& stamp) {
  static const char digits[] = "0123456789ABCDEF";
  const bool pairLineFeed = byte == '\n' && afterCR_;
  // A held-back break is settled here: a LF joins its CR on the line, any other byte starts a new
  // one.
  if (hexBreakDue_ && !pairLineFeed) endHexLine(out);
  hexBreakDue_ = false;
  if (followLine(byte)) {
    if (options.markChecksums && !lineTooLong_ && lineHasWrongChecksum(line_)) markDue_ = true;
    line_.clear();
    lineTooLong_ = false;
  }
  if (hexCount_ == 0) out += stamp;
  if (hexCount_ > 0) out += ' ';
  // Where char is signed, a byte such as E9 would otherwise give a negative index into digits.
  const auto value = static_cast<unsigned char>(byte);
  out += digits[value >> 4];
  out += digits[value & 0x0F];
  ++hexCount_;
  atLineStart_ = false;
  // A CR that is the 16th byte ends the line at once, so its LF then stands on the next line.
  if (byte == '\n' || hexCount_ >= kHexBytesPerLine)
    endHexLine(out);
  else if (byte == '\r')
    hexBreakDue_ = true;
}

void ReceivedView::followPlain(const std::string& piece) {
  if (piece.empty()) return;
  const std::size_t lastBreak = piece.find_last_of("\r\n");
  afterCR_ = piece.back() == '\r';
  if (lastBreak == std::string::npos) {
    // With 1000 bytes held, a piece of 50 has room for 24; the rest is dropped and the line is
    // marked too long.
    const std::size_t room = kCheckedLineLimit - std::min(line_.size(), kCheckedLineLimit);
    line_.append(piece, 0, room);
    if (piece.size() > room) lineTooLong_ = true;
    atLineStart_ = false;
    return;
  }
  // Only what follows the last break matters: "AB\r\nCD" leaves "CD".
  line_.assign(piece, lastBreak + 1, kCheckedLineLimit);
  lineTooLong_ = piece.size() - lastBreak - 1 > kCheckedLineLimit;
  atLineStart_ = lastBreak + 1 == piece.size();
}

}  // namespace tovral
