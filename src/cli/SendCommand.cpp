// What goes out is one sentence, framed as the device frames its own ("$",
// the body, "*", two hexadecimal digits of checksum, CR LF) or, with --raw,
// the user's bytes and line end. What comes back is read as every exchange
// reads a reply: it ends at its first line feed and must come within the
// time-out; bytes after that line feed are no part of it.
#include "cli/SendCommand.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/Commands.h"
#include "cli/Report.h"
#include "core/action/ActionFrame.h"
#include "core/files/Escape.h"
#include "core/protocol/ByteExchange.h"
#include "core/protocol/Hex.h"
#include "core/protocol/Sentence.h"

namespace tovral::cli {

namespace {

// After the reply's line feed the line is watched until it has been quiet
// this long (at most kStrayCapMs in all): on a real line, bytes that trail a
// reply arrive a little after it.
constexpr int kStrayQuietMs = 50;
constexpr int kStrayCapMs = 1000;
constexpr std::size_t kStrayQuoted = 40;
constexpr std::size_t kTakeChunk = 4096;

int usage(const std::string& message) {
  return commandUsage("send", message);
}

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// The exclusive-or the checksum vouches for: the bytes after the first, up to "*".
unsigned sumBefore(const std::string& text, std::size_t star) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(text[i]);
  return sum;
}

// Where the "*" of a checksum stands: the first "*", followed by two
// hexadecimal digits; npos when there is none such.
std::size_t checksumStar(const std::string& text) {
  const std::size_t star = text.find('*');
  if (star == std::string::npos || star + 2 >= text.size()) return std::string::npos;
  if (hexDigitValue(text[star + 1]) < 0 || hexDigitValue(text[star + 2]) < 0)
    return std::string::npos;
  return star;
}

unsigned checksumGiven(const std::string& text, std::size_t star) {
  return static_cast<unsigned>(hexDigitValue(text[star + 1]) * 16 + hexDigitValue(text[star + 2]));
}

// --raw's escapes, so that a script can send any byte: \r \n \t \xNN \\.
bool unescapeRaw(const std::string& text, std::string& bytes, std::string& why) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      why = "a '\\' ends the text; write \\\\ for a backslash";
      return false;
    }
    const char e = text[++i];
    if (e == 'r') {
      bytes += '\r';
    } else if (e == 'n') {
      bytes += '\n';
    } else if (e == 't') {
      bytes += '\t';
    } else if (e == '\\') {
      bytes += '\\';
    } else if (e == 'x' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
               hexDigitValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else if (e == 'x') {
      why = "\\x takes two hexadecimal digits, as in \\x1B";
      return false;
    } else {
      why = "unknown escape '\\" + printable(std::string(1, e)) +
            "'; --raw knows \\r, \\n, \\t, \\xNN and \\\\";
      return false;
    }
  }
  return true;
}

// The bytes that go on the line; empty, with why, when the text cannot go.
std::string sentenceBytes(const std::string& text, bool raw, const std::string& lineEnd,
                          std::string& why) {
  if (text.empty()) {
    why = "the sentence is empty; nothing to send";
    return "";
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isControl(static_cast<unsigned char>(text[i]))) continue;
    why = "the text holds the control byte \\x" + hexByte(static_cast<unsigned char>(text[i])) +
          " (byte " + std::to_string(i + 1) + ")" +
          (raw ? "; write it as \\r, \\n, \\t or \\xNN"
               : "; only --raw sends control bytes, written as \\r, \\n, \\t or \\xNN");
    return "";
  }
  std::string bytes;
  if (raw) {
    if (!unescapeRaw(text, bytes, why)) return "";
    bytes += lineEnd;
  } else if (const std::size_t star = checksumStar(text);
             text[0] == '$' && star != std::string::npos) {
    if (star + 3 != text.size()) {
      why = "nothing may follow the two checksum digits of a sentence";
      return "";
    }
    if (star == 1) {
      why = "the sentence has no command word before '*'";
      return "";
    }
    bytes = text + "\r\n";
  } else if (text.find('*') != std::string::npos) {
    why =
        "'*' belongs before the two checksum digits of a whole sentence ($...*cs); give the "
        "sentence without '*' and its checksum is added";
    return "";
  } else {
    const std::string body = text[0] == '$' ? text.substr(1) : text;
    if (body.empty()) {
      why = "the sentence has no command word";
      return "";
    }
    bytes = frameSentence(body);
  }
  if (bytes.size() > kLineCapacity) {
    why = "the sentence would be " + std::to_string(bytes.size()) +
          " bytes on the line with its line end; a line holds at most " +
          std::to_string(kLineCapacity);
    return "";
  }
  return bytes;
}

bool lineEndBytes(const std::string& word, std::string& bytes) {
  static const std::pair<const char*, const char*> ends[] = {
      {"none", ""}, {"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}};
  for (const auto& [name, end] : ends) {
    if (word != name) continue;
    bytes = end;
    return true;
  }
  return false;
}

bool parseTimeout(const std::string& text, int& timeoutMs) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < kSendTimeoutMinMs ||
      value > kSendTimeoutMaxMs)
    return false;
  timeoutMs = static_cast<int>(value);
  return true;
}

// Whether a reply is a sentence whose checksum holds, as the device frames
// them: "$", "*" and two digits at the end; why not, when it is not.
bool checksumHolds(const std::string& line, std::string& why) {
  const std::size_t star = checksumStar(line);
  if (line.empty() || line[0] != '$') {
    why = "the reply does not begin with '$'";
  } else if (star == std::string::npos || star + 3 != line.size()) {
    why = "the reply does not end in '*' and two checksum digits";
  } else if (sumBefore(line, star) != checksumGiven(line, star)) {
    why = "the reply gives " + hexByte(checksumGiven(line, star)) + ", its bytes make " +
          hexByte(sumBefore(line, star));
  } else if (!VerifyChecksum(line)) {
    why = "a NUL byte in the reply, which the checksum cannot see";
  } else {
    return true;
  }
  return false;
}

// "$ERR*cs", or an ERR sentence with fields: the device did not take the sentence.
bool isErrorSentence(const std::string& line) {
  return line.rfind("$ERR", 0) == 0 && (line.size() == 4 || line[4] == '*' || line[4] == ',');
}

// What came back for one sentence.
struct Reply {
  bool written = false;
  WaitResult waited = WaitResult::Timeout;
  bool stoppedAfter = false;  // the stop came while bytes after it were awaited
  std::string bytes;          // the reply without its line end; at most kLineCapacity kept
  std::size_t length = 0;     // its bytes before the line feed, or all that came without one
  bool lineFeed = false;
  bool replied() const { return lineFeed || length > 0; }
  // Its bytes on the line, with the line feed.
  std::size_t size() const { return length + (lineFeed ? 1 : 0); }
  bool overLong() const { return size() > kLineCapacity; }
  std::size_t stray = 0;  // bytes after the line feed
  std::string strayStart;
};

void keep(std::string& kept, std::size_t& count, const std::string& piece, std::size_t limit) {
  if (kept.size() < limit) kept.append(piece, 0, limit - kept.size());
  count += piece.size();
}

// Counts what follows the reply until the line is quiet; false when the stop came.
bool drainStray(SerialPort& port, const Event& stop, Reply& reply) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStrayCapMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return true;
    const WaitResult waited =
        port.wait(-1, static_cast<int>(std::min<long long>(left, kStrayQuietMs)), &stop);
    if (waited == WaitResult::Stopped) return false;
    if (waited != WaitResult::Ready) return true;
    for (std::string chunk; !(chunk = port.take(kTakeChunk)).empty();)
      keep(reply.strayStart, reply.stray, chunk, kStrayQuoted);
  }
}

Reply exchange(SerialPort& port, const std::string& bytes, int timeoutMs, const Event& stop) {
  Reply reply;
  // An answer to something earlier is no reply to this sentence.
  port.purge();
  reply.written = port.write(bytes, timeoutMs);
  // A line that hung up shows in the wait.
  if (!reply.written && !port.hungUp()) return reply;
  reply.waited = port.wait('\n', timeoutMs, &stop);
  if (reply.waited == WaitResult::Ready) {
    // The line feed is in the queue: the loop ends at it.
    for (std::string chunk; !(chunk = port.take(kTakeChunk)).empty();) {
      const std::size_t lineFeed = chunk.find('\n');
      keep(reply.bytes, reply.length, chunk.substr(0, lineFeed), kLineCapacity);
      if (lineFeed == std::string::npos) continue;
      reply.lineFeed = true;
      keep(reply.strayStart, reply.stray, chunk.substr(lineFeed + 1), kStrayQuoted);
      break;
    }
    reply.stoppedAfter = !drainStray(port, stop, reply);
  } else {
    for (std::string chunk; !(chunk = port.take(kTakeChunk)).empty();)
      keep(reply.bytes, reply.length, chunk, kLineCapacity);
  }
  // The line end is no part of what is shown; a reply cut short keeps what it has.
  if (!reply.overLong() && !reply.bytes.empty() && reply.bytes.back() == '\r')
    reply.bytes.pop_back();
  return reply;
}

// Tells each fault of the reply (on standard error, in the trace) and how
// the sending ends: done only for one line whose checksum holds, that is no
// error sentence and has nothing after it.
ActionEnd judge(const Reply& reply, int timeoutMs, const Options& options, ExchangeTrace& trace,
                Json& data) {
  ActionEnd end = ActionEnd::Done;
  auto fault = [&](ActionEnd how, const std::string& what) {
    trace.faults.push_back({-1, -1, what});
    tell("tovral-cli: %s\n", printable(what).c_str());
    if (end == ActionEnd::Done) end = how;
  };
  const bool replied = reply.replied();
  const std::string within = " within " + std::to_string(timeoutMs) + " ms";
  if (!reply.written && reply.waited != WaitResult::HangUp) {
    fault(ActionEnd::WriteFault, "the line did not take the sentence" + within);
  } else if (reply.waited == WaitResult::HangUp) {
    fault(ActionEnd::ReadFault,
          "the line was closed" + (reply.length > 0 ? " after " + std::to_string(reply.length) +
                                                          " bytes of a reply without line feed"
                                                    : std::string(" before a reply came")));
  } else if (reply.waited == WaitResult::Timeout) {
    fault(ActionEnd::ReadFault,
          replied ? "the reply has no line feed: " + std::to_string(reply.length) + " bytes came" +
                        within + " without one"
                  : "no reply" + within);
  }

  if (replied && reply.overLong()) {
    fault(ActionEnd::ReadFault, "the reply is " + std::to_string(reply.size()) +
                                    " bytes long, more than the " + std::to_string(kLineCapacity) +
                                    " a line holds; its first " + std::to_string(kLineCapacity) +
                                    " are shown and its checksum is not checked");
  } else if (replied) {
    std::string wrong;
    const bool holds = checksumHolds(reply.bytes, wrong);
    data["checksum_ok"] = holds;
    if (!holds)
      fault(ActionEnd::ReadFault, "checksum wrong: " + wrong);
    else if (options.verbosity != Verbosity::Quiet)
      tell("checksum holds\n");
    if (isErrorSentence(reply.bytes))
      fault(ActionEnd::ReadFault,
            "the device answered with an error sentence: it did not take the sentence");
  }
  // A device that sends more than its one line is worn or answering twice:
  // what a script takes for the answer may not be the one.
  if (reply.stray > 0)
    fault(ActionEnd::ReadFault,
          std::to_string(reply.stray) + " byte" + (reply.stray == 1 ? "" : "s") +
              " after the reply's line feed: " + quoteShort(reply.strayStart, kStrayQuoted) +
              (reply.stray > kStrayQuoted ? "..." : ""));
  return end;
}

}  // namespace

int runSend(const SendRequest& request, const Options& options) {
  if (request.lineEnd && !request.raw)
    return usage("--line-end goes with --raw; a sentence always ends in CR LF");
  std::string lineEnd = "\r\n";
  if (request.lineEnd && !lineEndBytes(*request.lineEnd, lineEnd))
    return usage("--line-end takes none, cr, lf or crlf, not '" + printable(*request.lineEnd) +
                 "'");
  int timeoutMs = kExchangeReplyTimeoutMs;
  if (request.timeout && !parseTimeout(*request.timeout, timeoutMs))
    return usage("--timeout takes milliseconds from " + std::to_string(kSendTimeoutMinMs) + " to " +
                 std::to_string(kSendTimeoutMaxMs) + ", not '" + printable(*request.timeout) + "'");
  std::string why;
  const std::string bytes = sentenceBytes(request.text, request.raw, lineEnd, why);
  if (bytes.empty()) return usage(why);
  // A wrong checksum may be what the user means to try on the device.
  if (const std::size_t star = checksumStar(request.text);
      !request.raw && request.text[0] == '$' && star != std::string::npos &&
      sumBefore(request.text, star) != checksumGiven(request.text, star))
    tell(
        "tovral-cli: the sentence's checksum %s does not hold (its bytes make %s); sent as given\n",
        hexByte(checksumGiven(request.text, star)).c_str(),
        hexByte(sumBefore(request.text, star)).c_str());

  Json& data = report().data();
  data["sent"] = nullptr;
  data["reply"] = nullptr;
  data["checksum_ok"] = nullptr;
  data["error_sentence"] = false;
  data["stray_bytes"] = 0;
  data["timed_out"] = false;

  FlowRun run(options);
  ActionFrame action(run.context, ActionKind::Terminal, LineUse::Terminal, false);
  if (!action.opened()) {
    const ActionResult refused = action.finish();
    report().noteAction("sending", refused);
    reportResult(refused);
    return exitStatus(refused);
  }
  run.host.addMemoLine("==>" + bytes);
  const Reply reply = exchange(action.port(), bytes, timeoutMs, run.stop);
  if (reply.written) {
    ++action.trace().exchanges;
    data["sent"] = bytesJson(bytes);
  }

  if (reply.replied()) {
    run.host.addMemoLine("<==" + reply.bytes);
    // With --json the report alone goes to standard output.
    std::FILE* out = options.json ? stderr : stdout;
    std::fprintf(out, "%s\n", printable(reply.bytes).c_str());
    std::fflush(out);
    data["reply"] = bytesJson(reply.bytes);
    data["error_sentence"] = isErrorSentence(reply.bytes);
  }
  data["stray_bytes"] = reply.stray;
  data["timed_out"] = reply.written && reply.waited == WaitResult::Timeout;

  const bool stopped = reply.waited == WaitResult::Stopped || reply.stoppedAfter;
  // What came before a stop is shown, but not judged.
  if (stopped)
    tell("tovral-cli: %s while waiting for the %s; the sentence was sent\n",
         run.interrupt.signalCaught() == SIGTERM ? "terminated" : "interrupted",
         reply.waited == WaitResult::Stopped ? "reply" : "bytes after the reply");
  const ActionEnd end =
      stopped ? ActionEnd::Stopped : judge(reply, timeoutMs, options, action.trace(), data);

  const ActionResult result = action.finish(end);
  report().noteAction("sending", result);
  return run.status(result);
}

}  // namespace tovral::cli
