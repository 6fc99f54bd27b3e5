// tovral-cli send against the simulated device: what goes on the wire, what
// comes back, and how a reply that is not a good one ends the command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "core/protocol/Sentence.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// The two bytes that most replies here rest on: address 4A holds 5C, so "RLE,4A" is answered with
// the body "RLE,5C". The cases spell both out as text, so a change here must be made there too.
constexpr int kAddress = 0x4A;
constexpr std::uint8_t kStored = 0x5C;

// Control bytes a terminal would act on; the line feed that ends each line is allowed.
bool holdsRawControl(const std::string& text) {
  // Carriage return and tab count as raw control too, so output that ended its lines with CR LF
  // would fail the checks that use this.
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up is negative and would pass for one below 0x20; the
    // cast keeps such bytes out of the control range.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

// The mask keeps the result to two digits, so a checksum raised past FF wraps: 0xFF + 1 gives
// "00". The buffer therefore needs no more than three bytes.
std::string hexDigits(int value, const char* format) {
  char text[8];
  std::snprintf(text, sizeof text, format, value & 0xFF);
  return text;
}
// The two cases are not interchangeable: the lower one rebuilds a checksum as it stands in a
// reply, the upper one the value as the program's message prints it.
std::string hexLower(int value) {
  return hexDigits(value, "%02x");
}
std::string hexUpper(int value) {
  return hexDigits(value, "%02X");
}

// tovral-cli reads Tovral.ini from its working directory: the test directory.
class CliSend : public WindowDeviceTest {
 protected:
  void SetUp() override {
    // The base sets up first, since the next line already uses its device. The byte is stored
    // directly in the device's memory, so it leaves nothing in the transcript that the tests
    // compare.
    WindowDeviceTest::SetUp();
    device->setMemory(kAddress, kStored);
  }

  // Every case starts from a device without faults, replier or transcript.
  void resetDevice() {
    // A replier left in place would go on answering the following cases with its fixed bytes, and
    // an old transcript would be taken for bytes of the next run. Memory is not touched, so the
    // byte stored by SetUp stays readable.
    device->clearFaults();
    device->setReplier({});
    device->clearTranscript();
  }

  // Ends the line the device has begun to receive, without a sentence.
  void endLine() {
    // The line feed goes in from the program's side of the line, as if the earlier bytes were only
    // now being finished.
    if (const auto line = openLine()) line->write("\n");
    // Waiting matters because the next case clears the transcript: a line feed that came in after
    // that would stand at the head of the next case's bytes and spoil its comparison.
    device->waitForReceived([](const std::string& got) { return got.ends_with("\n"); }, 2000);
  }

  // The bytes the device received, once they are all there.
  std::string receivedOnceThere(const std::string& expected) {
    // The program can end before the device has taken in all it sent, so this waits for the
    // expected number of bytes, at most two seconds. The result of the wait is dropped on purpose:
    // on a time-out the short text is returned and the caller's comparison shows what is lacking.
    device->waitForReceived([&](const std::string& got) { return got.size() >= expected.size(); },
                            2000);
    // Returns all that has come, not just the expected length, so that surplus bytes already there
    // make the comparison fail as well.
    return device->received();
  }
};

// One row of the reply table, filled by position, so a new field must go into each row at the same
// place. Each row is run twice, plain and with --json, and both runs must end with the same
// status.
struct ReplyCase {
  const char* legend;
  std::vector<std::string> args;  // after "send"
  // Called once before each of the two runs, after the device was reset, to set the fault or the
  // fixed reply.
  std::function<void(devsim::Device&)> arrange;
  std::string wire;  // what the device received
  int status;
  std::string out;  // standard output, exactly
  std::vector<std::string> says;
  // The report's fields with --json.
  std::optional<std::string> reply;
  // Absent means that no checksum was judged: either no reply came, or the reply was cut at the
  // length limit. That is not the same as false, which a reply without its leading '$' gets.
  std::optional<bool> checksumOk;
  bool errorSentence;
  int stray;
  bool timedOut;
  const char* end;
};

TEST_F(CliSend, TheReplyDecidesTheExitStatus) {
  const std::string good = framed("RLE,5C");
  // The device's wrong checksum is off by one.
  const int sum = std::stoi(good.substr(good.size() - 2), nullptr, 16);
  // The good reply "$RLE,5C*01" has the sum 1, so the spoiled one ends in "*02".
  const std::string spoiled = good.substr(0, good.size() - 2) + hexLower(sum + 1);
  const std::string escapes = framed("X,\x1b]0;t\x07");
  // The body is 302 characters; '$', '*' and two digits make it 306, and CR LF makes the 308 bytes
  // that the message must name. Only the first 255 are kept as the reply.
  const std::string longBody = "X," + std::string(300, 'A');
  // Makes a function that adds one fault when a row is arranged. The values are captured by copy
  // because the function runs long after this call has returned. No command is named in the rule,
  // which otherwise keeps its defaults.
  auto fault = [](devsim::Fault f, int delayMs = 0) {
    return [f, delayMs](devsim::Device& d) {
      devsim::FaultRule rule;
      rule.fault = f;
      rule.delayMs = delayMs;
      d.addFault(rule);
    };
  };
  // The bytes go out exactly as given, whatever was received, so a row must add its own CR LF.
  auto replier = [](std::string bytes) {
    return [bytes](devsim::Device& d) {
      d.setReplier([bytes](const std::string&) -> std::optional<std::string> { return bytes; });
    };
  };
  // A function that does nothing, rather than an empty std::function, which would throw when the
  // loop calls it.
  const std::function<void(devsim::Device&)> none = [](devsim::Device&) {};
  // The 02 in the sentences is the exclusive or of the bytes of "RLE,4A". Without a line feed 11
  // bytes are counted: the ten of "$RLE,5C*01" and the carriage return. The slow device answers
  // after 1300 ms, past the 1000 ms waited by default, so that row passes only because --timeout
  // is heeded.
  const ReplyCase cases[] = {
      {"a body is framed with its checksum",
       {"RLE,4A"},
       none,
       "$RLE,4A*02\r\n",
       0,
       good + "\n",
       {"checksum holds"},
       good,
       true,
       false,
       0,
       false,
       "done"},
      {"a whole sentence goes as it is",
       {"$RLE,4A*02"},
       none,
       "$RLE,4A*02\r\n",
       0,
       good + "\n",
       {"checksum holds"},
       good,
       true,
       false,
       0,
       false,
       "done"},
      {"a body given with its $",
       {"$RLE,4A"},
       none,
       "$RLE,4A*02\r\n",
       0,
       good + "\n",
       {"checksum holds"},
       good,
       true,
       false,
       0,
       false,
       "done"},
      {"a wrong checksum is sent as given, and the device refuses it",
       {"$RLE,4A*03"},
       none,
       "$RLE,4A*03\r\n",
       1,
       framed("ERR") + "\n",
       {"checksum 03 does not hold (its bytes make 02); sent as given",
        "the device answered with an error sentence"},
       framed("ERR"),
       true,
       true,
       0,
       false,
       "read fault"},
      {"no reply",
       {"RLE,4A"},
       fault(devsim::Fault::NoReply),
       "$RLE,4A*02\r\n",
       1,
       "",
       {"no reply within 1000 ms"},
       std::nullopt,
       std::nullopt,
       false,
       0,
       true,
       "read fault"},
      {"a wrong checksum",
       {"RLE,4A"},
       fault(devsim::Fault::WrongChecksum),
       "$RLE,4A*02\r\n",
       1,
       spoiled + "\n",
       {"checksum wrong: the reply gives " + hexUpper(sum + 1) + ", its bytes make " +
        hexUpper(sum)},
       spoiled,
       false,
       false,
       0,
       false,
       "read fault"},
      {"an error sentence whose checksum holds",
       {"RLE,4A"},
       fault(devsim::Fault::ErrorSentence),
       "$RLE,4A*02\r\n",
       1,
       framed("ERR") + "\n",
       {"checksum holds", "the device answered with an error sentence"},
       framed("ERR"),
       true,
       true,
       0,
       false,
       "read fault"},
      {"bytes after the line feed",
       {"RLE,4A"},
       fault(devsim::Fault::TrailingBytes),
       "$RLE,4A*02\r\n",
       1,
       good + "\n",
       {"checksum holds", "5 bytes after the reply's line feed: \"#@!\\x0D\\x0A\""},
       good,
       true,
       false,
       5,
       false,
       "read fault"},
      {"a reply without line feed",
       {"RLE,4A"},
       fault(devsim::Fault::NoLineFeed),
       "$RLE,4A*02\r\n",
       1,
       good + "\n",
       {"the reply has no line feed: 11 bytes came within 1000 ms"},
       good,
       true,
       false,
       0,
       true,
       "read fault"},
      {"garbage before the $",
       {"RLE,4A"},
       fault(devsim::Fault::Garbage),
       "$RLE,4A*02\r\n",
       1,
       "\\x01#@!" + good + "\n",
       {"checksum wrong: the reply does not begin with '$'"},
       "\x01#@!" + good,
       false,
       false,
       0,
       false,
       "read fault"},
      {"escape sequences in the reply reach no terminal",
       {"X,1"},
       replier(escapes + "\r\n"),
       framed("X,1") + "\r\n",
       0,
       "$X,\\x1B]0;t\\x07*" + escapes.substr(escapes.size() - 2) + "\n",
       {"checksum holds"},
       escapes,
       true,
       false,
       0,
       false,
       "done"},
      {"an empty line",
       {"RLE,4A"},
       replier("\r\n"),
       "$RLE,4A*02\r\n",
       1,
       "\n",
       {"checksum wrong: the reply does not begin with '$'"},
       "",
       false,
       false,
       0,
       false,
       "read fault"},
      {"a reply longer than a line",
       {"RLE,4A"},
       replier(framed(longBody) + "\r\n"),
       "$RLE,4A*02\r\n",
       1,
       framed(longBody).substr(0, 255) + "\n",
       {"the reply is 308 bytes long, more than the 255 a line holds"},
       framed(longBody).substr(0, 255),
       std::nullopt,
       false,
       0,
       false,
       "read fault"},
      {"a slow device within --timeout",
       {"RLE,4A", "--timeout", "3000"},
       fault(devsim::Fault::Delay, 1300),
       "$RLE,4A*02\r\n",
       0,
       good + "\n",
       {"checksum holds"},
       good,
       true,
       false,
       0,
       false,
       "done"},
      {"a device slower than --timeout",
       {"RLE,4A", "--timeout", "300"},
       fault(devsim::Fault::Delay, 1000),
       "$RLE,4A*02\r\n",
       1,
       "",
       {"no reply within 300 ms"},
       std::nullopt,
       std::nullopt,
       false,
       0,
       true,
       "read fault"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> args = {"send"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    resetDevice();
    c.arrange(*device);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    for (const std::string& s : c.says) EXPECT_THAT(r.err, HasSubstr(s));
    EXPECT_FALSE(holdsRawControl(r.out));
    EXPECT_FALSE(holdsRawControl(r.err));
    EXPECT_EQ(receivedOnceThere(c.wire), c.wire);

    // The first run may have used up the fault and has filled the transcript, so the device is
    // arranged afresh for the second.
    resetDevice();
    c.arrange(*device);
    std::vector<std::string> jsonArgs = {"--json"};
    jsonArgs.insert(jsonArgs.end(), args.begin(), args.end());
    const CliResult j = runCli(jsonArgs);
    EXPECT_EQ(j.status, c.status) << j.err;
    // Parsing broken text would throw; this shows the output instead, and ends the test at that
    // row.
    ASSERT_TRUE(Json::accept(j.out)) << j.out;
    const Json report = Json::parse(j.out);
    EXPECT_EQ(report["command"], "send");
    EXPECT_EQ(report["port"], "Com1");
    EXPECT_EQ(report["end"], c.end);
    EXPECT_EQ(report["exit_status"], c.status);
    // One exchange even when no reply came or a bad one did: the sentence is not sent again.
    EXPECT_EQ(report["exchanges"], 1);
    EXPECT_EQ(report["sent"], c.wire);
    // An empty line is a reply, reported as "", while silence is reported as null.
    EXPECT_EQ(report["reply"], c.reply ? Json(*c.reply) : Json(nullptr));
    EXPECT_EQ(report["checksum_ok"], c.checksumOk ? Json(*c.checksumOk) : Json(nullptr));
    EXPECT_EQ(report["error_sentence"], c.errorSentence);
    EXPECT_EQ(report["stray_bytes"], c.stray);
    EXPECT_EQ(report["timed_out"], c.timedOut);
    // Faults are listed exactly when the command fails, so a status of 0 with a fault in the
    // report is an error, and so is the reverse.
    EXPECT_EQ(report["faults"].empty(), c.status == 0) << report["faults"];
    // The report alone is on standard output; the reply goes with the messages.
    if (!c.out.empty()) {
      EXPECT_THAT(j.err, HasSubstr(c.out));
    }
  }
}

struct RawCase {
  const char* legend;
  std::vector<std::string> args;  // after "send"
  std::string wire;
  int status;
  const char* says;
};

TEST_F(CliSend, RawSendsTheBytesAsGivenWithTheLineEndChosen) {
  // Text the device does not answer ends in a time-out and status 1, so these rows fail by design;
  // what they check is the bytes on the wire. Their 100 ms is the shortest time-out the command
  // takes.
  const char* const silent = "no reply within 100 ms";  // the device ignores the keep-alive
  const char* const refused = "the device answered with an error sentence";
  // In the last row the length 8 is given because the text holds a zero byte, at which a plain
  // literal would end: a, 00, 1B, FF, tab, backslash, q and the line feed.
  const RawCase cases[] = {
      // The keep-alive gets no answer: a short time-out keeps the cases quick.
      {"no line end", {"--raw", "1", "--line-end", "none", "--timeout", "100"}, "1", 1, silent},
      {"CR", {"--raw", "1", "--line-end", "cr", "--timeout", "100"}, "1\r", 1, silent},
      {"LF", {"--raw", "1", "--line-end", "lf", "--timeout", "100"}, "1\n", 1, silent},
      {"CR LF", {"--raw", "1", "--line-end", "crlf", "--timeout", "100"}, "1\r\n", 1, silent},
      {"CR LF unless told", {"--raw", "1", "--timeout", "100"}, "1\r\n", 1, silent},
      {"no framing, no checksum", {"--raw", "$RLE,4A*02"}, "$RLE,4A*02\r\n", 0, "checksum holds"},
      {"escapes are bytes",
       {"--raw", "$RLE,4A*02\\r\\n", "--line-end", "none"},
       "$RLE,4A*02\r\n",
       0,
       "checksum holds"},
      {"every escape",
       {"--raw", "a\\x00\\x1b\\xFF\\t\\\\q", "--line-end", "lf"},
       std::string("a\0\x1b\xff\t\\q\n", 8),
       1,
       refused},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.legend);
    resetDevice();
    std::vector<std::string> args = {"send"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_EQ(receivedOnceThere(c.wire), c.wire);
    if (c.status == 0) {
      EXPECT_EQ(r.out, framed("RLE,5C") + "\n");
    }
    // The device keeps a line without its end for the next bytes: end it,
    // as the keep-alive it is, so that the next case starts afresh.
    if (c.wire.back() != '\n') endLine();
  }
}

// Each refusal must come with status 2, the usage text and an empty standard output, and must
// quote a control byte in readable form instead of passing it on to the terminal.
TEST_F(CliSend, ATextThatCannotGoIsAUsageErrorAndNothingIsSent) {
  struct Case {
    std::vector<std::string> args;  // after "send"
    const char* says;
  };
  // Byte positions count from 1: the tab after "RLE,4A" is byte 7. The two long texts are one byte
  // over the limit of 255: 250 letters with '$', '*', two digits and CR LF make 256, and so do 254
  // raw letters with CR LF.
  const Case cases[] = {
      {{""}, "the sentence is empty"},
      {{"$"}, "no command word"},
      {{"$*00"}, "no command word before '*'"},
      {{"RLE,4A*02"}, "'*' belongs before the two checksum digits of a whole sentence"},
      {{"$RLE,4A*0"}, "'*' belongs before the two checksum digits"},
      {{"$RLE,4A*02 "}, "nothing may follow the two checksum digits"},
      {{"RLE,4A\t"}, "the control byte \\x09 (byte 7); only --raw sends control bytes"},
      {{"RLE\r\n"}, "the control byte \\x0D (byte 4)"},
      {{"--raw", "a\x1b"}, "the control byte \\x1B (byte 2); write it as"},
      {{"--raw", "a\\q"}, "unknown escape '\\q'"},
      {{"--raw", "a\\x4"}, "\\x takes two hexadecimal digits"},
      {{"--raw", "a\\xZZ"}, "\\x takes two hexadecimal digits"},
      {{"--raw", "a\\"}, "a '\\' ends the text"},
      {{"RLE,4A", "--line-end", "lf"}, "--line-end goes with --raw"},
      {{"--raw", "1", "--line-end", "CRLF"}, "--line-end takes none, cr, lf or crlf, not 'CRLF'"},
      {{"--raw", "1", "--line-end"}, "--line-end needs a value"},
      {{"RLE,4A", "--timeout", "99"}, "--timeout takes milliseconds from 100 to 60000, not '99'"},
      {{"RLE,4A", "--timeout", "60001"}, "not '60001'"},
      {{"RLE,4A", "--timeout", "1s"}, "not '1s'"},
      {{std::string(250, 'A')}, "the sentence would be 256 bytes on the line"},
      {{"--raw", std::string(254, 'A')}, "the sentence would be 256 bytes on the line"},
      {{}, "missing argument"},
      {{"RLE,4A", "RLE,4B"}, "unexpected argument 'RLE,4B'"},
      {{"RLE,4A", "--rwa"}, "did you mean '--raw'?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"send"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_THAT(r.err, HasSubstr("Usage: tovral-cli send SENTENCE"));
    EXPECT_FALSE(holdsRawControl(r.err));
    EXPECT_EQ(r.out, "");
  }
  // The transcript is not cleared inside the loop, so this one check covers all the rows above.
  EXPECT_TRUE(device->received().empty());

  // The longest sentences a line holds go (the device knows no such command).
  const std::string body(249, 'A');
  // The other side of the limit: 249 letters and 6 bytes of framing, or 253 raw letters and CR LF,
  // both make 255.
  const std::pair<std::vector<std::string>, std::string> longest[] = {
      {{"send", body}, framed(body) + "\r\n"},
      {{"send", "--raw", std::string(253, 'A')}, std::string(253, 'A') + "\r\n"}};
  for (const auto& [args, wire] : longest) {
    device->clearTranscript();
    const CliResult r = runCli(args);
    EXPECT_THAT(r.err, HasSubstr("the device answered with an error sentence"));
    // Checks the table itself, so that an edit to the lengths can't quietly move these rows off
    // the limit.
    EXPECT_EQ(wire.size(), 255u);
    EXPECT_EQ(receivedOnceThere(wire), wire);
  }
}

TEST_F(CliSend, HelpShowsTheCommandAndItsExample) {
  const CliResult program = runCli({"--help"});
  EXPECT_EQ(program.status, 0);
  EXPECT_THAT(program.out, HasSubstr("send SENTENCE [--raw]"));
  const CliResult help = runCli({"send", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("tovral-cli send 'RLE,4A'"));
  EXPECT_THAT(help.out, HasSubstr("\\xNN"));
  // Asking for help must not send anything, even with a device ready on the line.
  EXPECT_TRUE(device->received().empty());
}

TEST_F(CliSend, ThePortIsTakenAsForEveryCommand) {
  // --port names the line in place of Tovral.ini's Com1.
  writeSettings(2);
  const CliResult named = runCli({"--json", "--port", device->linePath(), "send", "RLE,4A"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Json::parse(named.out)["port"], device->linePath());
  // Seeing the sentence at the device proves that the named line was really used, not just
  // reported.
  EXPECT_EQ(device->receivedLines(), std::vector<std::string>{"$RLE,4A*02"});

  const CliResult missing =
      runCli({"--json", "--port", dir->file("no-such-tty"), "send", "RLE,4A"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_THAT(missing.err, HasSubstr("can not be open!"));
  const Json report = Json::parse(missing.out);
  EXPECT_EQ(report["end"], "port unavailable");
  // Null because the port never opened. Where a sentence went out and only the reply failed, the
  // report still gives what was sent.
  EXPECT_EQ(report["sent"], nullptr);
  EXPECT_EQ(report["reply"], nullptr);
}

TEST_F(CliSend, ALineThatHangsUpIsAFault) {
  addFault("RLE", devsim::Fault::HangUp);
  const CliResult r = runCli({"--json", "send", "RLE,4A"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the line was closed before a reply came"));
  const Json report = Json::parse(r.out);
  EXPECT_EQ(report["end"], "read fault");
  EXPECT_EQ(report["reply"], nullptr);
  // A closed line and a silent device both end in "read fault" with no reply; this field is what
  // tells them apart in the report.
  EXPECT_EQ(report["timed_out"], false);
}

TEST_F(CliSend, ASignalWhileWaitingForTheReplyStopsIt) {
  struct Case {
    int signal;
    int status;
    const char* says;
  };
  // The statuses follow the shell's custom of 128 plus the signal's number: 2 for SIGINT gives
  // 130, 15 for SIGTERM gives 143.
  const Case cases[] = {{SIGINT, 130, "interrupted while waiting for the reply"},
                        {SIGTERM, 143, "terminated while waiting for the reply"}};
  // Set once for both signals. The loop clears only the transcript, since resetDevice would take
  // this fault away and the reply would then come.
  addFault("RLE", devsim::Fault::NoReply);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // Otherwise the sentence of the first run would satisfy the wait of the second at once, and
    // the signal could arrive before the program was waiting.
    device->clearTranscript();
    CliProcess process = startCli({"--json", "send", "RLE,4A", "--timeout", "60000"});
    // The signal is held back until the whole sentence has arrived, so that it meets the program
    // after sending.
    ASSERT_TRUE(device->waitForReceived(
        [](const std::string& got) { return got.find("$RLE,4A*02\r\n") != std::string::npos; },
        10000));
    ::kill(process.pid, c.signal);
    // Far short of the time-out: the wait itself ends on the signal.
    const CliResult r = finishCli(process, 10000);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["end"], "stopped");
    EXPECT_EQ(report["exit_status"], c.status);
    EXPECT_EQ(report["sent"], "$RLE,4A*02\r\n");
    EXPECT_EQ(report["reply"], nullptr);
    // Being stopped is not a time-out, although no reply came in either case.
    EXPECT_EQ(report["timed_out"], false);
  }
}

}  // namespace
}  // namespace tovral::test
