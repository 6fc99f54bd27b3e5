// The replies a device can give to one byte exchange, good and bad, as one
// table: the configuration and the record memory share one exchange routine,
// so they meet every reply the same way and differ only in how a failure
// reaches the caller. Each case is a reply of the test's own in place of the
// device's answer, or the device's own answer spoilt by one of its faults.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Device.h"
#include "support/DeviceWire.h"

namespace tovral::test {

namespace reply {

// Where the exchange in each case reads or writes, and what the device holds there.
inline constexpr int kAddress = 0x30;
inline constexpr std::uint8_t kStored = 0x66;
// A read's destination before the exchange: a failed read leaves it so,
// unless hexadecimal digits lead the value.
inline constexpr std::uint8_t kUntouched = 0x5C;
// The reply time-out of the table's exchanges, and delays short of it and past it.
inline constexpr int kTimeoutMs = 500;
inline constexpr int kShortDelayMs = 100;
inline constexpr int kLateDelayMs = 800;

enum class Request { Read, Write };

// Why an exchange failed, as the trace of an action gives it.
enum class Why { None, NoReply, LineClosed, ChecksumWrong, NoValue, NotAcknowledged };

inline std::string whyText(Why why) {
  switch (why) {
    case Why::None:
      return "";
    case Why::NoReply:
      return "no reply within " + std::to_string(kTimeoutMs) + " ms";
    case Why::LineClosed:
      return "the line was closed";
    case Why::ChecksumWrong:
      return "checksum wrong";
    case Why::NoValue:
      return "the reply holds no value";
    case Why::NotAcknowledged:
      return "the write was not acknowledged";
  }
  return "";
}

// What the memo shows of the reply after the request's own lines.
enum class Shown {
  Bytes,       // "<==" and the case's bytes, as received
  BytesFirst,  // "<==" and the case's bytes; what followed them may come with them
  Cut,         // "<==" and the first 255 bytes of a reply far longer
  Nothing,     // no reply line
};

struct Case {
  const char* legend;
  Request request;
  // Bytes sent in place of the device's answer; without them the device
  // answers, spoilt by `fault` when one is set.
  std::optional<std::string> replaced;
  std::optional<devsim::Fault> fault;
  int delayMs = 0;  // for the faults Delay and Split
  // What the line carries back: the replaced bytes, or what the device sends
  // (empty when nothing or when its length is all that counts).
  std::string bytes;
  Shown shown = Shown::Bytes;
  bool ok = true;
  // A read's destination after the exchange.
  std::uint8_t value = kUntouched;
  Why why = Why::None;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.legend;
}

// A reply of the test's own in place of the device's answer. What the memo
// shows is the reply as it came; with Shown::BytesFirst, up to its line feed.
inline Case replaced(const char* legend, Request request, std::string bytes, bool ok,
                     std::uint8_t value = kUntouched, Why why = Why::None,
                     Shown shown = Shown::Bytes) {
  Case c{legend, request, bytes, std::nullopt, 0, bytes, shown, ok, value, why};
  if (shown == Shown::BytesFirst) c.bytes.erase(c.bytes.find('\n') + 1);
  return c;
}

// The device's own answer, spoilt by one of its faults; bytes are what it sends.
inline Case spoilt(const char* legend, Request request, devsim::Fault fault, int delayMs,
                   std::string bytes, Shown shown, bool ok, std::uint8_t value = kUntouched,
                   Why why = Why::None) {
  return {legend, request, std::nullopt, fault, delayMs, std::move(bytes), shown, ok, value, why};
}

// The device's own answers to the table's exchanges.
inline std::string storedReply() {
  return framed("RLE,66") + "\r\n";
}
inline std::string writeAcknowledged() {
  return framed("REE,OK") + "\r\n";
}

inline const std::vector<Case>& cases() {
  using devsim::Fault;
  constexpr Request read = Request::Read;
  constexpr Request write = Request::Write;
  static const std::vector<Case> table = {
      // Reads answered in place of the device.
      replaced("three digits keep the low byte", read, "$RLE,1FF*46\r\n", true, 0xFF),
      replaced("lower-case value", read, "$RLE,4a*22\r\n", true, 0x4A),
      replaced("leading zeros", read, "$RLE,0000000041*72\r\n", true, 0x41),
      replaced("upper-case checksum digits", read, "$RLE,48*7B\r\n", true, 0x48),
      replaced("command word not examined", read, framed("XYZ,7F") + "\r\n", true, 0x7F),
      replaced("bytes after the line feed", read, framed("RLE,41") + "\r\nXYZ", true, 0x41,
               Why::None, Shown::BytesFirst),
      replaced("second comma: leading digits stored, then failure", read, "$RLE,4A,12*2d\r\n",
               false, 0x4A, Why::NoValue),
      replaced("space in the value: leading digit stored, then failure", read,
               framed("RLE,4 1") + "\r\n", false, 0x04, Why::NoValue),
      replaced("blank before the value", read, "$RLE, 4A*22\r\n", false, kUntouched, Why::NoValue),
      replaced("no star", read, "$RLE,4A\r\n", false, kUntouched, Why::ChecksumWrong),
      replaced("wrong checksum", read, "$RLE,4A*03\r\n", false, kUntouched, Why::ChecksumWrong),
      replaced("empty value", read, "$RLE,*77\r\n", false, kUntouched, Why::NoValue),
      replaced("value not hexadecimal", read, "$RLE,G1*01\r\n", false, kUntouched, Why::NoValue),
      replaced("value wider than 32 bits", read, "$RLE,100000000*46\r\n", false, kUntouched,
               Why::NoValue),
      replaced("garbage before the dollar", read, "#$RLE,4A*02\r\n", false, kUntouched,
               Why::ChecksumWrong),
      replaced("no comma", read, "$RLE4A*2e\r\n", false, kUntouched, Why::NoValue),
      replaced("error sentence whose checksum holds", read, framed("ERR") + "\r\n", false,
               kUntouched, Why::NoValue),
      // Reads answered by the device, spoilt by its faults.
      spoilt("reply after a short delay", read, Fault::Delay, kShortDelayMs, storedReply(),
             Shown::Bytes, true, kStored),
      spoilt("reply in pieces", read, Fault::Split, 30, storedReply(), Shown::Bytes, true, kStored),
      spoilt("no reply", read, Fault::NoReply, 0, "", Shown::Nothing, false, kUntouched,
             Why::NoReply),
      spoilt("reply without line feed", read, Fault::NoLineFeed, 0, framed("RLE,66") + "\r",
             Shown::Nothing, false, kUntouched, Why::NoReply),
      spoilt("reply later than the time-out", read, Fault::Delay, kLateDelayMs, storedReply(),
             Shown::Nothing, false, kUntouched, Why::NoReply),
      spoilt("reply longer than the line buffer", read, Fault::OverLong, 0, "", Shown::Cut, false,
             kUntouched, Why::ChecksumWrong),
      spoilt("NUL bytes the checksum cannot see", read, Fault::NulBytes, 0,
             std::string("$RLE,6\0\0"
                         "6*77\r\n",
                         14),
             Shown::Bytes, false, kUntouched, Why::ChecksumWrong),
      spoilt("hang-up", read, Fault::HangUp, 0, "", Shown::Nothing, false, kUntouched,
             Why::LineClosed),
      // Writes answered in place of the device.
      replaced("acknowledged", write, "$REE,OK*7a\r\n", true),
      replaced("OK with a wrong checksum", write, "$REE,OK*00\r\n", true),
      replaced("OK anywhere", write, "garbage OK more\r\n", true),
      replaced("bytes after the line feed of a write", write, "$REE,OK*7a\r\nXYZ", true, kUntouched,
               Why::None, Shown::BytesFirst),
      replaced("lower-case ok", write, "$REE,ok*7a\r\n", false, kUntouched, Why::NotAcknowledged),
      replaced("error sentence whose checksum holds, to a write", write, framed("ERR") + "\r\n",
               false, kUntouched, Why::NotAcknowledged),
      // Writes answered by the device, spoilt by its faults.
      spoilt("write unanswered", write, Fault::NoReply, 0, "", Shown::Nothing, false, kUntouched,
             Why::NoReply),
      spoilt("write acknowledged later than the time-out", write, Fault::Delay, kLateDelayMs,
             writeAcknowledged(), Shown::Nothing, false, kUntouched, Why::NoReply),
      spoilt("hang-up on a write", write, Fault::HangUp, 0, "", Shown::Nothing, false, kUntouched,
             Why::LineClosed),
  };
  return table;
}

}  // namespace reply

}  // namespace tovral::test
