// What the terminal shows of the bytes that arrive, when the user asks for
// more than the bytes typed as keys (TermDisplay.h): the bytes in hexadecimal,
// the time of arrival at the start of each line, and a mark after each line
// that is a sentence ("$...*HH") whose checksum fails. The result is typed
// into the memo by the same rules; with every switch off it is the piece
// itself, so the memo shows what it always showed. Nothing here touches what
// is sent.
//
// Lines: CR, LF and CR LF each end one, as in the memo. A sentence may have
// garbage in front of its "$" (a line that woke up late); it is checked from
// the "$" on, and only when exactly two characters follow its "*".
//
// Hex view: each byte as two upper-case digits, a space between two; a shown
// line ends after a LF, after a CR that no LF follows (known at the next
// byte) and after 16 bytes, so that a line without breaks still lays out fast.
#pragma once

#include <cstddef>
#include <string>

namespace tovral {

struct ReceivedViewOptions {
  bool hexView = false;
  bool timeStamps = false;
  bool markChecksums = false;
  bool any() const { return hexView || timeStamps || markChecksums; }
  bool operator==(const ReceivedViewOptions&) const = default;
};

inline constexpr const char* kChecksumWrongMark = " [checksum wrong]";
inline constexpr std::size_t kHexBytesPerLine = 16;
// Longer lines are no sentence of this device and are not checked.
inline constexpr std::size_t kCheckedLineLimit = 1024;

// "hh:mm:ss.zzz " of a time of day in milliseconds since midnight.
std::string formatTimeOfDay(int milliseconds);
// Now, in local time, in milliseconds since midnight.
int localTimeOfDayMs();

// Whether a received line (without its line end) is a sentence whose checksum
// fails.
bool lineHasWrongChecksum(const std::string& line);

// Turns the pieces of one session, in order, into what the memo is given.
// Keeps across pieces where the shown line stands, so that the switches may
// change between two pieces: a change of view starts a new line.
class ReceivedView {
 public:
  // timeOfDayMs is when the piece arrived (see localTimeOfDayMs).
  std::string show(const std::string& piece, const ReceivedViewOptions& options, int timeOfDayMs);

 private:
  void showText(std::string& out, char byte, const ReceivedViewOptions& options,
                const std::string& stamp);
  void showHex(std::string& out, char byte, const ReceivedViewOptions& options,
               const std::string& stamp);
  // Follows the received line for the checksum check; true when byte ended it.
  bool followLine(char byte);
  // Ends the shown hex line: the mark that waits, then the break.
  void endHexLine(std::string& out);
  // Keeps track of a piece shown as it came.
  void followPlain(const std::string& piece);

  bool hexShown_ = false;     // the view of the last piece
  bool atLineStart_ = true;   // nothing shown yet on the current line
  bool afterCR_ = false;      // the last byte received was CR
  bool hexBreakDue_ = false;  // hex view: a CR ended the line, the LF may follow
  std::size_t hexCount_ = 0;  // hex view: bytes on the shown line
  std::string line_;          // the received line so far, bounded
  bool lineTooLong_ = false;
  bool markDue_ = false;  // hex view: the mark of a line that has ended
};

}  // namespace tovral
