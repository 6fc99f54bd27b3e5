// The simulated device, driven through the program's own serial layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/protocol/Sentence.h"
#include "core/serial/SerialPort.h"
#include "devsim/Device.h"
#include "devsim/WireTime.h"
#include "support/DeviceFixture.h"

// Talks to the simulated device over its pseudo-terminal as the real program would: a test writes
// a framed sentence through SerialPort, waits for the line feed, compares the reply byte for byte,
// then looks at the device's memory, log or transcript directly. Faults, a replier and a pace are
// set on the device before the exchange they are to spoil, replace or slow. Timing tests take
// their start time before the write, so the measured span covers the whole exchange. Further down,
// dumps are saved and loaded without a line, and the devsim program itself is spawned, spoken to
// on the path it prints, and ended by a signal.
extern char** environ;

namespace tovral {
namespace {

using devsim::Fault;
using devsim::FaultRule;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr int kSafety = 10000;  // ms; only ever reached when something is broken

// The cast cuts off fractions of a millisecond, so 499.9 ms counts as 499. A lower bound checked
// with this is therefore met in full, and the steady clock keeps it true when the system time is
// set.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Keeps the fraction, unlike msSince, because wire times such as 0.025 s are compared with it.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Written out rather than taken from devsim::wireSeconds, which the pace uses.
double tenBitsAByte(std::size_t bytes, int bitsPerSecond) {
  // The cast comes first so that the division is not done in integers: 24 bytes at 9600 bit/s give
  // 240 / 9600 = 0.025 s, where integer division would give 0.
  return static_cast<double>(bytes) * 10.0 / bitsPerSecond;
}

// GoogleTest builds this fixture anew for each test, so memory, log, faults and transcript do not
// carry over from one test to the next. The port is declared after the device and so is destroyed
// first: the program's end of the line closes while the device still exists.
class DeviceLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.start();
    openPort();
  }

  void openPort() {
    OpenFailure failure;
    port.reset(SerialPort::open(device.linePath(), failure));
    // A failed ASSERT leaves just this function. Called from SetUp, the failure still keeps
    // GoogleTest from running the test body, which would use the null port.
    ASSERT_NE(port, nullptr) << failure.reason;
    port->configure(LineSettings{});
  }

  // Writes the bytes and returns everything up to the next line feed ("" on a time-out).
  std::string exchangeRaw(const std::string& wire) {
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. After a failed
    // write the read still runs and the failure is already recorded.
    EXPECT_TRUE(port->write(wire));
    return readLine();
  }
  std::string exchange(const std::string& body) { return exchangeRaw(frameSentence(body)); }

  // Waits until a line feed has come, then takes single bytes up to it. When two replies have
  // arrived together, the second stays in the port for the next call; taking a large block would
  // swallow both. A time-out and a hang-up both give an empty string.
  std::string readLine() {
    if (port->wait('\n', kSafety) != WaitResult::Ready) return {};
    std::string line;
    while (line.empty() || line.back() != '\n') line += port->take(1);
    return line;
  }

  // Reads exactly n bytes, whatever they are.
  std::string readBytes(std::size_t n) {
    // Waits for any byte rather than for a line feed, so it also reads a reply that has no line
    // feed or has more than one. A time-out or hang-up ends the loop early and returns what came,
    // so the caller's comparison fails on a short string.
    std::string got;
    while (got.size() < n && port->wait(-1, kSafety) == WaitResult::Ready)
      got += port->take(n - got.size());
    return got;
  }

  devsim::Device device;
  std::unique_ptr<SerialPort> port;
};

TEST_F(DeviceLinkTest, AnswersEachSentenceAsTheProtocolSays) {
  struct Case {
    const char* legend;
    std::string request;
    std::string reply;
  };
  // 0x1A0 holds 0x4A, so that its reply reads "$RLE,4A*02" as the sentence tables show it.
  const Case cases[] = {
      {"config read, two address digits", frameSentence("RLE,4A"), frameSentence("RLE,90")},
      {"config read, three address digits", "$RLE,1A0*37\r\n", "$RLE,4A*02\r\n"},
      {"record read, four address digits", frameSentence("RLE,03FF"), frameSentence("RLE,07")},
      {"lower-case address digits", frameSentence("RLE,1a0"), "$RLE,4A*02\r\n"},
      {"highest address", frameSentence("RLE,1FFF"), frameSentence("RLE,E5")},
      {"write", "$REE,4A,05*22\r\n", frameSentence("REE,OK")},
      {"log count", "$RDM,1*46\r\n", frameSentence("RDM,3")},
      {"read position", "$RSA,1,0000*71\r\n", frameSentence("RSA,OK")},
      {"first record", "$RGO,1*47\r\n", frameSentence("LOG,2026-12-01 08:15:02 ZONE1 ALARM U1")},
      {"erase, upper-case checksum digits", "$RNM,1*4C\r\n", frameSentence("RNM,OK")},
      {"line feed alone ends the line", "$RDM,1*46\n", frameSentence("RDM,3")},
      {"raw text before the sentence", "AT$RDM,1*46\r\n", frameSentence("RDM,3")},
      {"wrong checksum", "$RLE,4A*03\r\n", frameSentence("ERR")},
      {"one checksum digit", "$RLE,4A*2\r\n", frameSentence("ERR")},
      {"no checksum", "$RLE,4A\r\n", frameSentence("ERR")},
      {"unknown command", frameSentence("XYZ,1"), frameSentence("ERR")},
      {"address past the memory", frameSentence("RLE,2000"), frameSentence("ERR")},
      {"one address digit", frameSentence("RLE,4"), frameSentence("ERR")},
      {"address not hexadecimal", frameSentence("RLE,4G"), frameSentence("ERR")},
      {"write value of one digit", frameSentence("REE,4A,5"), frameSentence("ERR")},
      {"write value not hexadecimal", frameSentence("REE,4A,G5"), frameSentence("ERR")},
      {"write past the memory", frameSentence("REE,2000,05"), frameSentence("ERR")},
      {"read position without its number", frameSentence("RSA,1"), frameSentence("ERR")},
      {"read position not decimal", frameSentence("RSA,1,00A0"), frameSentence("ERR")},
      {"line without a sentence", "hello\r\n", frameSentence("ERR")},
  };
  // The cases change what later ones rely on: the write leaves 05 at 0x4A, and the erase empties
  // the log although two later cases expect a count of 3. Memory and log are therefore set again
  // before each request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device.setMemory(0x4A, 0x90);
    device.setMemory(0x1A0, 0x4A);
    device.setMemory(0x3FF, 0x07);
    // The last byte of the memory: 0x1FFF is answered, while 0x2000, one further, gets the error
    // sentence for reads and writes alike.
    device.setMemory(0x1FFF, 0xE5);
    device.setLog({"2026-12-01 08:15:02 ZONE1 ALARM U1", "b", "c"});
    EXPECT_EQ(exchangeRaw(c.request), c.reply);
  }
}

TEST_F(DeviceLinkTest, RepliesCarryTheChecksumInLowerCase) {
  // The body "RLE,90" has the exclusive-or 0x7e, whose last digit is a letter. A checksum such as
  // 02 would look the same in either case and prove nothing here.
  device.setMemory(0x10, 0x90);
  const std::string reply = exchange("RLE,10");
  EXPECT_TRUE(VerifyChecksum(reply));
  EXPECT_EQ(reply, "$RLE,90*7e\r\n");
}

TEST_F(DeviceLinkTest, KeepAliveGetsNoReply) {
  // Lines are answered in order: a reply to the keep-alive would come first.
  ASSERT_TRUE(port->write("1\r\n1\r\n"));
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  EXPECT_EQ(port->available(), 0u);
}

// The number of address digits does not choose a memory: a byte written as 0400 is read back as
// 400, and one written as FF is read back as 00FF.
TEST_F(DeviceLinkTest, ConfigAndRecordAddressesShareOneMemory) {
  EXPECT_EQ(exchange("REE,0400,41"), frameSentence("REE,OK"));
  EXPECT_EQ(device.memory(0x400), 0x41);
  EXPECT_EQ(exchange("RLE,400"), frameSentence("RLE,41"));
  EXPECT_EQ(exchange("REE,FF,7E"), frameSentence("REE,OK"));
  EXPECT_EQ(exchange("RLE,00FF"), frameSentence("RLE,7E"));
  // The string is laid out one character per address from 0x160 up, so 0x166 holds the character
  // at offset 6, the final 'e' (0x65).
  device.setMemory(0x160, std::string("Example"));
  EXPECT_EQ(exchange("RLE,0166"), frameSentence("RLE,65"));  // 'e'
  const auto image = device.memorySnapshot();
  ASSERT_EQ(image.size(), static_cast<std::size_t>(devsim::kMemorySize));
  EXPECT_EQ(image[0xFF], 0x7E);
  EXPECT_EQ(image[0x160], 'E');
}

// RSA sets the read position, and RGO sends the record there and moves on by one. After "third"
// the position is 3, equal to the number of records, and the next RGO gets the error sentence.
TEST_F(DeviceLinkTest, LogIsWalkedFromTheReadPositionAndErased) {
  device.setLog({"first", "second", "third"});
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,3"));
  EXPECT_EQ(exchange("RSA,1,0001"), frameSentence("RSA,OK"));
  EXPECT_EQ(device.readPosition(), 1);
  EXPECT_EQ(exchange("RGO,1"), frameSentence("LOG,second"));
  EXPECT_EQ(exchange("RGO,1"), frameSentence("LOG,third"));
  EXPECT_EQ(device.readPosition(), 3);
  EXPECT_EQ(exchange("RGO,1"), frameSentence("ERR"));  // past the end
  EXPECT_EQ(exchange("RSA,1,0000"), frameSentence("RSA,OK"));
  EXPECT_EQ(exchange("RGO,1"), frameSentence("LOG,first"));
  // A position beyond the three records is accepted with OK; it is the read after it that fails.
  EXPECT_EQ(exchange("RSA,1,0007"), frameSentence("RSA,OK"));
  EXPECT_EQ(exchange("RGO,1"), frameSentence("ERR"));

  // The erase resets the read position along with the records; left at 7, it would point past the
  // start of any new log.
  EXPECT_EQ(exchange("RNM,1"), frameSentence("RNM,OK"));
  EXPECT_TRUE(device.log().empty());
  EXPECT_EQ(device.readPosition(), 0);
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  EXPECT_EQ(exchange("RGO,1"), frameSentence("ERR"));
}

// Faults that change the bytes of the reply to "$RLE,1A0*37" (0x4A at 0x1A0).
TEST_F(DeviceLinkTest, FaultsShapeTheReply) {
  struct Case {
    const char* legend;
    std::vector<FaultRule> rules;
    std::string reply;
  };
  FaultRule overLong{"RLE", Fault::OverLong};
  const Case cases[] = {
      {"wrong checksum", {{"RLE", Fault::WrongChecksum}}, "$RLE,4A*03\r\n"},
      {"no line feed", {{"RLE", Fault::NoLineFeed}}, "$RLE,4A*02\r"},
      {"garbage before the $", {{"RLE", Fault::Garbage}}, "\x01#@!$RLE,4A*02\r\n"},
      // An even number of zeros leaves the checksum as it was.
      {"over-long", {overLong}, "$RLE," + std::string(294, '0') + "4A*02\r\n"},
      {"garbage and wrong checksum",
       {{"RLE", Fault::Garbage}, {"", Fault::WrongChecksum}},
       "\x01#@!$RLE,4A*03\r\n"},
      // The exclusive-or of the body does not change with NUL bytes in it.
      {"NUL bytes in the value", {{"RLE", Fault::NulBytes}}, std::string("$RLE,4\0\0A*02\r\n", 14)},
      {"split, the bytes themselves unchanged", {{"RLE", Fault::Split}}, "$RLE,4A*02\r\n"},
      {"error sentence whose checksum holds", {{"RLE", Fault::ErrorSentence}}, "$ERR*45\r\n"},
      {"bytes after the line feed", {{"RLE", Fault::TrailingBytes}}, "$RLE,4A*02\r\n#@!\r\n"},
  };
  device.setMemory(0x1A0, 0x4A);
  // The rules of a case are added together and all act on the same reply, as in the case with both
  // garbage and a wrong checksum.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device.clearFaults();
    for (const auto& rule : c.rules) device.addFault(rule);
    ASSERT_TRUE(port->write("$RLE,1A0*37\r\n"));
    // Read by length, not by line: the reply without a line feed would make readLine run into its
    // time-out, and the one with trailing bytes has two line feeds, so readLine would stop
    // halfway.
    EXPECT_EQ(readBytes(c.reply.size()), c.reply);
    device.clearFaults();
    // Nothing is left over: the next reply follows at once.
    EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  }
}

TEST_F(DeviceLinkTest, OverLongReplyPassesTheProgramsBuffer) {
  device.setLog({"short"});
  device.addFault({"RGO", Fault::OverLong});
  ASSERT_EQ(exchange("RSA,1,0000"), frameSentence("RSA,OK"));
  const std::string reply = exchange("RGO,1");
  EXPECT_GT(reply.size(), 255u);
  // The body is brought to 300 characters: the $ is at index 0, the body at 1 to 300, and the
  // asterisk follows at 301. The checksum holds for the long body, so length is the one thing
  // wrong with this reply.
  EXPECT_EQ(reply.find('*'), 301u);
  EXPECT_TRUE(VerifyChecksum(reply));
}

TEST_F(DeviceLinkTest, NoReplyFaultTakesTheCommandWithoutAnswering) {
  // The numbers are, in order, every how many matching exchanges the fault fires, how many are
  // skipped first, and how many times it fires in all: here the first REE and no other.
  device.addFault({"REE", Fault::NoReply, 1, 0, 1});
  ASSERT_TRUE(port->write(frameSentence("REE,4A,05")));
  // The first reply on the line belongs to the next command.
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  EXPECT_EQ(device.memory(0x4A), 0x05);  // taken, just not answered
  EXPECT_THAT(device.receivedLines(), ElementsAre("$REE,4A,05*22", "$RDM,1*46"));
  // Its one time used up, the fault lets the next one through.
  EXPECT_EQ(exchange("REE,4A,06"), frameSentence("REE,OK"));
}

// An OK to a write does not prove that the byte was stored. Under this fault the reply is the
// usual one, and only the memory shows the difference.
TEST_F(DeviceLinkTest, DropWriteFaultAcknowledgesButKeepsTheOldValue) {
  device.setMemory(0x4A, 0x11);
  device.addFault({"REE", Fault::DropWrite, 1, 0, 1, 0, 0x4A});
  EXPECT_EQ(exchange("REE,4A,05"), frameSentence("REE,OK"));
  EXPECT_EQ(device.memory(0x4A), 0x11);
  EXPECT_EQ(exchange("REE,4A,06"), frameSentence("REE,OK"));  // once only
  EXPECT_EQ(device.memory(0x4A), 0x06);
}

TEST_F(DeviceLinkTest, DelayedReplyDoesNotHoldUpTheDevice) {
  FaultRule delay{"RLE", Fault::Delay};
  delay.delayMs = 500;
  device.addFault(delay);
  device.setMemory(0x4A, 0x90);
  // Taken before the write, so that the time measured cannot come out shorter than the delay
  // itself.
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(frameSentence("RLE,4A")));
  // Meanwhile the device answers the next command.
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  // The replies change places: the delayed one was asked for first and arrives second. A program
  // that matches replies to requests by order alone would mix them up.
  EXPECT_EQ(readLine(), frameSentence("RLE,90"));
  EXPECT_GE(msSince(start), 500);
}

TEST_F(DeviceLinkTest, LateReplyComesJustPastTheTimeOutItIsGiven) {
  FaultRule late{"RGO", Fault::Late};
  // The reply is held for the sum of the two, 300 + 40 = 340 ms. The 250 ms wait below ends well
  // before that, and the read after it picks the reply up.
  late.timeoutMs = 300;
  late.delayMs = 40;
  late.times = 1;
  device.addFault(late);
  device.setLog({"record 0", "record 1"});
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(frameSentence("RGO,1")));
  // Nothing before the time-out ...
  EXPECT_EQ(port->wait('\n', 250), WaitResult::Timeout);
  // ... the reply just after it, and the next one at once.
  EXPECT_EQ(readLine(), frameSentence("LOG,record 0"));
  EXPECT_GE(msSince(start), 340);
  EXPECT_EQ(exchange("RGO,1"), frameSentence("LOG,record 1"));
}

// The fault puts two NUL bytes after the first character of the reply's value, or, where the reply
// has no comma and so no value, after the first letter of its body. The checksum stays right in
// both, since a NUL does not change an exclusive-or.
TEST_F(DeviceLinkTest, NulBytesFaultSparesRepliesWithoutAValue) {
  device.addFault({"RDM", Fault::NulBytes});
  // Rules are matched on the command that was sent, not on the reply: the unknown command XYZ is
  // answered with ERR, and the fault still applies to it.
  device.addFault({"XYZ", Fault::NulBytes});
  // Twelve records make the count two digits long, which leaves a place inside the value for the
  // NUL bytes.
  device.setLog({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
  // The literal is broken in two because \0 followed by the digit 2 would be read as the single
  // octal escape \02. The length is passed as well, since a string built from the bare literal
  // would end at the first NUL.
  EXPECT_EQ(exchange("RDM,1"), std::string("$RDM,1\0\0"
                                           "2*74\r\n",
                                           14));
  EXPECT_EQ(exchange("XYZ,1"), std::string("$E\0\0RR*45\r\n", 11));
}

TEST_F(DeviceLinkTest, SplitReplyComesInThreePiecesEndingWithTheLineFeed) {
  FaultRule split{"RLE", Fault::Split};
  // The pause between pieces. Three pieces have two pauses, so the line feed comes 600 ms or more
  // after the request.
  split.delayMs = 300;
  device.addFault(split);
  device.setMemory(0x4A, 0x90);
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(frameSentence("RLE,4A")));
  ASSERT_EQ(port->wait(-1, kSafety), WaitResult::Ready);
  const std::string first = port->take(100);
  // The first piece alone, or the first two on a slow machine; never all.
  const std::string reply = frameSentence("RLE,90");
  // The reply is 12 bytes long, so the first piece has at least 4. The upper bound is left at less
  // than 12, because the second piece may already have arrived by the time of the take.
  EXPECT_GE(first.size(), reply.size() / 3);
  EXPECT_LT(first.size(), reply.size());
  EXPECT_TRUE(reply.starts_with(first));
  // The program's wait for the line feed puts the pieces together.
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(first + port->take(100), reply);
  EXPECT_GE(msSince(start), 600);
  // One spoiled reply counts once, however many pieces it was sent in.
  EXPECT_EQ(device.faultsApplied(), 1);
}

TEST_F(DeviceLinkTest, FaultsAppliedCountsEverySpoiledReply) {
  // Both rules count the RLE exchanges for themselves. The sixth reply is hit by both and counts
  // twice, which makes 3 + 2 = 5.
  device.addFault({"RLE", Fault::WrongChecksum, 2});
  device.addFault({"RLE", Fault::Garbage, 3});
  for (int i = 0; i < 6; ++i) exchange("RLE,4A");
  // Replies 2, 4 and 6 by the first rule; 3 and 6 by the second.
  EXPECT_EQ(device.faultsApplied(), 5);
  // Clearing the rules stops further faults but keeps the count of those already applied.
  device.clearFaults();
  exchange("RLE,4A");
  EXPECT_EQ(device.faultsApplied(), 5);
}

TEST_F(DeviceLinkTest, ReplierAnswersInTheDevicesPlace) {
  std::vector<std::string> seen;
  // The replier has three answers: a string is sent as it stands, without framing or checksum; an
  // empty string means no reply; nullopt hands the line back to the device. In the first two cases
  // the device does not act on the line, so the RNM here leaves the log as it was.
  device.setReplier([&seen](const std::string& line) -> std::optional<std::string> {
    seen.push_back(line);
    if (line.starts_with("$RGO")) return std::string("any bytes\n");
    if (line.starts_with("$RNM")) return std::string();  // silence
    return std::nullopt;
  });
  device.setLog({"kept"});
  EXPECT_EQ(exchange("RGO,1"), "any bytes\n");
  EXPECT_EQ(device.readPosition(), 0);  // the device did nothing with the line
  ASSERT_TRUE(port->write(frameSentence("RNM,1")));
  ASSERT_TRUE(port->write("1\r\n"));  // the keep-alive is not the replier's
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,1"));
  EXPECT_EQ(device.log(), std::vector<std::string>{"kept"});
  // The replier is given lines without their CR and LF, and the keep-alive is missing from the
  // list.
  EXPECT_THAT(seen, ElementsAre("$RGO,1*47", "$RNM,1*4c", "$RDM,1*46"));

  // An empty replier restores the device's own answers. It also ends the use of "seen", a local
  // that is gone before the fixture's device is.
  device.setReplier({});
  EXPECT_EQ(exchange("RGO,1"), frameSentence("LOG,kept"));
}

TEST_F(DeviceLinkTest, HangUpFaultIsSeenAsHangUpAtOnce) {
  device.addFault({"RGO", Fault::HangUp});
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(frameSentence("RGO,1")));
  EXPECT_EQ(port->wait('\n', kSafety), WaitResult::HangUp);
  // Shows that the hang-up itself ended the wait; a wait that ran its course would have taken
  // kSafety, ten seconds.
  EXPECT_LT(msSince(start), 1000);
  EXPECT_TRUE(device.hungUp());
  EXPECT_FALSE(port->write("1\r\n"));
  // The line is gone for good: it cannot be opened again.
  port.reset();
  OpenFailure failure;
  std::unique_ptr<SerialPort> again(SerialPort::open(device.linePath(), failure));
  EXPECT_EQ(again, nullptr);
}

TEST_F(DeviceLinkTest, HangUpOnRequestEndsAWaitingRead) {
  // The device hangs up from a second thread, so that this one can be inside its wait at that
  // moment. It first waits for the keep-alive to arrive: an earlier hang-up could make the write
  // below fail instead. The thread uses the fixture's device by reference and has to be joined
  // before the test ends.
  std::thread peer([&] {
    if (device.waitForReceived([](const std::string& r) { return r == "1\r\n"; }, kSafety))
      device.hangUp();
  });
  ASSERT_TRUE(port->write("1\r\n"));  // the keep-alive: nothing is answered before the hang-up
  EXPECT_EQ(port->wait('\n', kSafety), WaitResult::HangUp);
  peer.join();
  EXPECT_TRUE(device.hungUp());
}

TEST_F(DeviceLinkTest, FaultsPickTheirExchanges) {
  struct Case {
    const char* legend;
    FaultRule rule;
    std::vector<std::string> requests;
    std::vector<int> faulted;  // indices of the requests whose reply is spoiled
  };
  // In these rules an empty command and an address of -1 match anything, and -1 times means
  // without limit, whereas 0 times means not at all.
  auto rule = [](std::string command, int everyNth, int skipFirst, int times, int address) {
    FaultRule r{std::move(command), Fault::WrongChecksum, everyNth, skipFirst, times};
    r.address = address;
    return r;
  };
  // With one skipped, every second one and two times, index 0 is passed over, counting starts at
  // index 1, and the rule fires at 2 and 4. Index 6 would be next, but both times are used up.
  const std::vector<std::string> reads(8, "RLE,4A");
  const Case cases[] = {
      {"by command", rule("RLE", 1, 0, -1, -1), {"RDM,1", "RLE,4A", "REE,4A,00", "RLE,50"}, {1, 3}},
      {"by address",
       rule("", 1, 0, -1, 0x1A0),
       {"RLE,4A", "RLE,1A0", "REE,1A0,4A", "RDM,1", "RLE,01A0"},
       {1, 2, 4}},
      {"command and address", rule("REE", 1, 0, -1, 0x4A), {"RLE,4A", "REE,4A,01"}, {1}},
      {"every other after the first, twice", rule("RLE", 2, 1, 2, -1), reads, {2, 4}},
      {"every third exchange",
       rule("", 3, 0, -1, -1),
       {"RDM,1", "RLE,4A", "REE,4A,01", "RSA,1,0000", "RGO,1", "RLE,10", "RDM,1"},
       {2, 5}},
      {"once", rule("RLE", 1, 0, 1, -1), {"RLE,4A", "RLE,4A", "RLE,4A"}, {0}},
      {"never", rule("RLE", 1, 0, 0, -1), {"RLE,4A", "RLE,4A"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device.clearFaults();
    device.addFault(c.rule);
    std::vector<int> spoiled;
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
      const std::string reply = exchange(c.requests[i]);
      // No reply at all would be a different failure from a spoiled checksum, so it stops the test
      // instead of being counted as one.
      ASSERT_FALSE(reply.empty());
      if (!VerifyChecksum(reply)) spoiled.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(spoiled, c.faulted);
  }
  device.clearFaults();
  EXPECT_TRUE(VerifyChecksum(exchange("RLE,4A")));
}

TEST_F(DeviceLinkTest, TranscriptKeepsEveryByteReceived) {
  ASSERT_TRUE(port->write("AT"));  // terminal text: no line until a line feed comes
  // The write can return before the device has read the bytes, so the transcript may be looked at
  // only after this wait.
  ASSERT_TRUE(device.waitForReceived([](const std::string& r) { return r == "AT"; }, kSafety));
  EXPECT_TRUE(device.receivedLines().empty());
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  EXPECT_EQ(device.received(), "AT$RDM,1*46\r\n");
  EXPECT_THAT(device.receivedLines(), ElementsAre("AT$RDM,1*46"));
  EXPECT_EQ(device.sent(), frameSentence("RDM,0"));

  ASSERT_TRUE(port->write("hello"));
  EXPECT_TRUE(
      device.waitForReceived([](const std::string& r) { return r.ends_with("hello"); }, kSafety));
  EXPECT_THAT(device.receivedLines(), ElementsAre("AT$RDM,1*46"));
  // This wait is meant to run out, hence 20 ms rather than kSafety.
  EXPECT_FALSE(device.waitForReceived(
      [](const std::string& r) { return r.find("never") != std::string::npos; }, 20));

  device.clearTranscript();
  EXPECT_EQ(device.received(), "");
  EXPECT_EQ(device.sent(), "");
  EXPECT_TRUE(device.receivedLines().empty());
  // Clearing the transcript does not end the line under way.
  EXPECT_EQ(exchangeRaw("\r\n"), frameSentence("ERR"));
  // "hello" was cleared from the transcript but still belonged to the open line, which is why the
  // CR and LF alone completed a line and were answered with ERR.
  EXPECT_EQ(device.received(), "\r\n");
}

TEST_F(DeviceLinkTest, SendRawCarriesLargeVolumes) {
  std::string data;
  for (int i = 0; data.size() < 256 * 1024; ++i) data += "line " + std::to_string(i) + "\r\n";
  // Two calls in a row: the pieces have to come out in the order they were given, although the
  // second is still being sent while the test reads.
  device.sendRaw(data.substr(0, 1000));
  device.sendRaw(data.substr(1000));  // far more than the line holds at once
  const std::string got = readBytes(data.size());
  EXPECT_EQ(got.size(), data.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 256 KiB each; the
  // size check above gives the useful number.
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(device.waitForSent([&](const std::string& s) { return s == data; }, kSafety));
  // The device still serves.
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
}

// A pseudo-terminal keeps eight data bits and no parity whatever is asked
// (the kernel's pty driver resets both); speed and stop bits come through.
TEST_F(DeviceLinkTest, LineStateFollowsTheProgramsSettings) {
  // The stop bits are a code rather than a count: 0 and 2 come back unchanged, and 1 comes back as
  // 2. Each row keeps eight data bits and no parity, the values a pseudo-terminal can hold.
  struct Case {
    LineSettings settings;
    devsim::LineState expected;
  };
  const Case cases[] = {
      {{9600, 8, 0, 0}, {9600, 8, 0, 0, false}},
      {{19200, 8, 0, 2}, {19200, 8, 0, 2, false}},
      {{115200, 8, 0, 0}, {115200, 8, 0, 0, false}},
      {{4800, 8, 0, 1}, {4800, 8, 0, 2, false}},  // one and a half is taken as two
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.baudRate);
    ASSERT_TRUE(port->configure(c.settings));
    const devsim::LineState state = device.lineState();
    EXPECT_EQ(state.baudRate, c.expected.baudRate);
    EXPECT_EQ(state.dataBits, c.expected.dataBits);
    EXPECT_EQ(state.parity, c.expected.parity);
    EXPECT_EQ(state.stopBits, c.expected.stopBits);
    EXPECT_EQ(state.flowControl, c.expected.flowControl);
  }
}

TEST_F(DeviceLinkTest, LineSurvivesTheProgramClosingIt) {
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  // Closing the program's end must not count as a hang-up: the device keeps its path, and a second
  // open finds it still serving.
  port.reset();
  openPort();
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  EXPECT_FALSE(device.hungUp());
}

// The pace: lower bounds only, since a busy machine adds to any wait; an upper
// bound only where the wrong behaviour would take seconds longer.

TEST(WireTimeTest, TenBitsAByteAtTheLinesSpeed) {
  struct Case {
    std::size_t bytes;
    int bitsPerSecond;
    double seconds;
  };
  // No bytes, or a speed of zero or below, gives no time at all instead of a division by zero or a
  // negative wait.
  const Case cases[] = {
      {24, 9600, 0.025}, {3, 300, 0.1}, {11520, 115200, 1.0},
      {0, 9600, 0.0},    {100, 0, 0.0}, {100, -9600, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.bitsPerSecond);
    EXPECT_DOUBLE_EQ(devsim::wireSeconds(c.bytes, c.bitsPerSecond), c.seconds);
    // The clock duration may be rounded, but not downwards: a reply sent even slightly early would
    // break the lower bounds of the pace tests.
    EXPECT_GE(std::chrono::duration<double>(devsim::wireTime(c.bytes, c.bitsPerSecond)).count(),
              c.seconds);
  }
}

TEST_F(DeviceLinkTest, PacedReplyWaitsForTheWireTimeOfRequestAndReply) {
  struct Case {
    const char* legend;
    int pace;
    std::string request;
    std::string reply;
    int delayMs;  // of a delay fault on the request; 0 none
    bool byReplier;
  };
  // With "LOG," and the framing, the reply is 70 bytes long and the request 11, so at 2400 bit/s
  // the exchange takes 810 / 2400 = 0.34 s or more.
  const std::string record(60, 'r');
  const Case cases[] = {
      {"a read at 9600", 9600, frameSentence("RLE,4A"), frameSentence("RLE,90"), 0, false},
      {"a log record at 2400", 2400, frameSentence("RGO,1"), frameSentence("LOG," + record), 0,
       false},
      {"a delay fault adds to the pace", 9600, frameSentence("RLE,4A"), frameSentence("RLE,90"),
       200, false},
      {"the replier's answer", 4800, frameSentence("RDM,1"), "any bytes\n", 0, true},
      {"raw text before the sentence counts", 1200, "AT AT AT $RDM,1*46\r\n",
       frameSentence("RDM,1"), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device.setMemory(0x4A, 0x90);
    device.setLog({record});
    device.clearFaults();
    if (c.delayMs > 0) {
      FaultRule delay{"", Fault::Delay};
      delay.delayMs = c.delayMs;
      device.addFault(delay);
    }
    // Set on every pass, also when the case has no replier: an empty one removes what the case
    // before installed, which would otherwise go on answering.
    device.setReplier(c.byReplier ? devsim::Device::Replier([&](const std::string&) {
      return std::optional<std::string>(c.reply);
    })
                                  : devsim::Device::Replier());
    device.setPace(c.pace);
    ASSERT_EQ(device.pace(), c.pace);
    const auto start = Clock::now();
    EXPECT_EQ(exchangeRaw(c.request), c.reply);
    // The delay is added to the wire time and does not run alongside it: 24 bytes at 9600 bit/s
    // and a 200 ms delay make at least 225 ms.
    EXPECT_GE(secondsSince(start),
              tenBitsAByte(c.request.size() + c.reply.size(), c.pace) + c.delayMs / 1000.0);
  }
}

TEST_F(DeviceLinkTest, PacedLinesWithoutAReplyHoldUpNothing) {
  device.setPace(1200);
  device.addFault({"RLE", Fault::NoReply});
  std::string silent;
  for (int i = 0; i < 50; ++i) silent += "1\r\n";
  silent += "\r\n" + frameSentence("RLE,4A");
  const std::string request = frameSentence("RDM,1"), reply = frameSentence("RDM,0");
  // Request and reply are 11 bytes each, so this is 220 / 1200 = 0.18 s. The upper limit a second
  // above it leaves room for a slow machine and still lies below the 1.55 s that counting the
  // silent lines would take.
  const double wire = tenBitsAByte(request.size() + reply.size(), 1200);
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(silent + request));
  // Lines are answered in order: a reply to any of the others would come first.
  EXPECT_EQ(readLine(), reply);
  const double took = secondsSince(start);
  EXPECT_GE(took, wire);
  // Had the silent lines' 164 bytes counted, that would be 1.37 s more.
  EXPECT_LT(took, wire + 1.0);
  EXPECT_EQ(port->available(), 0u);
}

TEST_F(DeviceLinkTest, PacedRawBytesCrossTheWireByteByByte) {
  device.setPace(2400);
  std::string data;
  // Stops at the first whole line that reaches 240 bytes: ten lines of 8 and eighteen of 9 make
  // 242, about one second at 2400 bit/s.
  for (int i = 0; data.size() < 240; ++i) data += "line " + std::to_string(i) + "\r\n";
  const auto start = Clock::now();
  device.sendRaw(data);
  ASSERT_EQ(port->wait(-1, kSafety), WaitResult::Ready);
  // The first bytes come long before the last has crossed.
  const std::string first = port->take(data.size());
  // Had the device held the data back and sent it in one go, this first take could have returned
  // everything.
  EXPECT_LT(first.size(), data.size());
  EXPECT_EQ(first + readBytes(data.size() - first.size()), data);
  EXPECT_GE(secondsSince(start), tenBitsAByte(data.size(), 2400));
  // The device still answers, at the pace.
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
}

TEST_F(DeviceLinkTest, PaceOffAnswersAtOnce) {
  EXPECT_EQ(device.pace(), 0);
  device.setPace(50);  // an exchange would take 4.4 s
  device.setPace(0);
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(frameSentence("RDM,1")));
  EXPECT_EQ(port->wait('\n', 2000), WaitResult::Ready);
  EXPECT_LT(secondsSince(start), 2.0);
  EXPECT_EQ(port->take(100), frameSentence("RDM,0"));
  // A refused speed throws and leaves the pace that was set before.
  EXPECT_THROW(device.setPace(-9600), std::invalid_argument);
  EXPECT_EQ(device.pace(), 0);
}

// A reply due in seconds at 300 bit/s does not keep the serving thread.
TEST(DevicePaceTest, EndingTheServingEndsAPendingWait) {
  // The function gets the unique_ptr itself, not the device, so that the destructor case can reset
  // it. The pointer is then null, which is why it is tested before sent() is called.
  struct Case {
    const char* legend;
    std::function<void(std::unique_ptr<devsim::Device>&)> end;
  };
  const Case cases[] = {
      {"stop", [](auto& device) { device->stop(); }},
      {"hang-up", [](auto& device) { device->hangUp(); }},
      {"destructor", [](auto& device) { device.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string record(100, 'r');
    auto device = std::make_unique<devsim::Device>();
    device->setLog({record});
    device->setPace(300);
    device->start();
    OpenFailure failure;
    std::unique_ptr<SerialPort> port(SerialPort::open(device->linePath(), failure));
    ASSERT_NE(port, nullptr) << failure.reason;
    port->configure(LineSettings{});
    const std::string request = frameSentence("RGO,1");
    ASSERT_TRUE(port->write(request));
    // Makes sure that the request has reached the device before the serving is ended; otherwise
    // there might be no pending reply to give up.
    ASSERT_TRUE(
        device->waitForReceived([&](const std::string& r) { return r == request; }, kSafety));
    // The request has 11 bytes and the reply 110, so 1210 / 300 gives 4.03 s, just over the 4 s
    // asked for below. Ending the serving may take a quarter of that, about one second.
    const double pending =
        tenBitsAByte(request.size() + frameSentence("LOG," + record).size(), 300);
    ASSERT_GT(pending, 4.0);
    const auto start = Clock::now();
    c.end(device);
    EXPECT_LT(secondsSince(start), pending / 4);
    if (device) {
      EXPECT_EQ(device->sent(), "");  // the reply never went
    }
  }
}

// A new pseudo-terminal normally echoes its input and turns CR into LF. The port is deliberately
// left without configure() here, so the raw state can only have been set up by the device.
TEST(DeviceStartTest, LineIsRawBeforeTheProgramSetsIt) {
  devsim::Device device;
  device.start();
  OpenFailure failure;
  std::unique_ptr<SerialPort> port(SerialPort::open(device.linePath(), failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  // Not configured: still no echo and no CR translation.
  ASSERT_TRUE(port->write("$RDM,1*46\r\n"));
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(port->take(100), frameSentence("RDM,0"));
  // With echo on, the device's own reply would come back to it and stand here after the request.
  EXPECT_EQ(device.received(), "$RDM,1*46\r\n");
}

// The line exists from the device's construction on, so it can be opened and written to before
// start() and between stop() and the next start(). Bytes sent meanwhile wait in the line. Stopping
// is thus not a hang-up.
TEST(DeviceStartTest, StoppedDeviceQueuesAndAnswersWhenStartedAgain) {
  devsim::Device device;
  OpenFailure failure;
  std::unique_ptr<SerialPort> port(SerialPort::open(device.linePath(), failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  ASSERT_TRUE(port->write("$RDM,1*46\r\n"));
  device.start();
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(port->take(100), frameSentence("RDM,0"));
  device.stop();
  ASSERT_TRUE(port->write("$RNM,1*4c\r\n"));
  device.start();
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(port->take(100), frameSentence("RNM,OK"));
}

class DeviceFilesTest : public ::testing::Test {
 protected:
  test::TempWorkDir dir;
  devsim::Device device;
};

// A dump has sixteen bytes to a line after a four-digit address and covers the whole memory, zeros
// included. That is why loading it also overwrites the 0x77 that the copy held at 0x500.
TEST_F(DeviceFilesTest, MemoryDumpRoundTrip) {
  device.setMemory(0x0000, 0xAB);
  device.setMemory(0x1A0, std::string("tracker"));
  device.setMemory(0x1FFF, 0x01);
  ASSERT_TRUE(device.saveMemory(dir.file("memory.hex")));
  const std::string dump = dir.read("memory.hex");
  EXPECT_TRUE(dump.starts_with("0000: AB 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"));
  EXPECT_TRUE(dump.ends_with("1FF0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01\n"));
  EXPECT_THAT(dump, HasSubstr("01A0: 74 72 61 63 6B 65 72 00"));

  devsim::Device copy;
  copy.setMemory(0x500, 0x77);  // a full dump leaves nothing of what was there
  ASSERT_TRUE(copy.loadMemory(dir.file("memory.hex")));
  EXPECT_EQ(copy.memorySnapshot(), device.memorySnapshot());
}

TEST_F(DeviceFilesTest, MemoryDumpPatchesAndRejectsWhatItCannotRead) {
  device.setMemory(0x20, 0x55);
  // A file may name just some addresses. Comment lines, empty lines, CR LF endings and lower-case
  // digits are accepted, and the bytes after an address go to consecutive places, so 01 lands at
  // 0x4B.
  dir.write("patch.hex", "# settings\r\n004A: 90 01\r\n\r\n0098: 69 6e\r\n");
  ASSERT_TRUE(device.loadMemory(dir.file("patch.hex")));
  EXPECT_EQ(device.memory(0x4A), 0x90);
  EXPECT_EQ(device.memory(0x4B), 0x01);
  EXPECT_EQ(device.memory(0x99), 0x6E);
  EXPECT_EQ(device.memory(0x20), 0x55);  // not named: kept

  // Loading is all or nothing. In the last case the first line is good and would put 12 at address
  // 0, yet nothing may change because the second line is bad. The case past the memory has nine
  // bytes from 1FF8, the ninth falling on 0x2000.
  const auto before = device.memorySnapshot();
  const std::pair<const char*, const char*> bad[] = {
      {"not hexadecimal", "0000: GG\n"},
      {"no address", "90 01\n"},
      {"three-digit byte", "0000: 100\n"},
      {"past the memory", "1FF8: 00 00 00 00 00 00 00 00 00\n"},
      {"good line then a bad one", "0000: 12\nxyz: 00\n"},
  };
  for (const auto& [legend, text] : bad) {
    SCOPED_TRACE(legend);
    dir.write("bad.hex", text);
    EXPECT_FALSE(device.loadMemory(dir.file("bad.hex")));
    EXPECT_EQ(device.memorySnapshot(), before);
  }
  EXPECT_FALSE(device.loadMemory(dir.file("missing.hex")));
  EXPECT_FALSE(device.saveMemory(dir.file("no-such-dir/memory.hex")));
}

TEST_F(DeviceFilesTest, LogRoundTrip) {
  // An empty record is written as an empty line and has to survive the round trip, while the line
  // feed after "last" must not become a fourth record.
  const std::vector<std::string> records = {"2026-12-01 08:15:02 ZONE1 ALARM U1", "", "last"};
  device.setLog(records);
  ASSERT_TRUE(device.saveLog(dir.file("log.txt")));
  EXPECT_EQ(dir.read("log.txt"), "2026-12-01 08:15:02 ZONE1 ALARM U1\n\nlast\n");
  devsim::Device copy;
  ASSERT_TRUE(copy.loadLog(dir.file("log.txt")));
  EXPECT_EQ(copy.log(), records);

  dir.write("dos.txt", "one\r\ntwo\r\n");
  ASSERT_TRUE(copy.loadLog(dir.file("dos.txt")));
  EXPECT_THAT(copy.log(), ElementsAre("one", "two"));
  EXPECT_FALSE(copy.loadLog(dir.file("missing.txt")));
  EXPECT_FALSE(copy.saveLog(dir.file("no-such-dir/log.txt")));
}

// The program: prints its line, serves, and saves on SIGTERM.
class DevsimProgramTest : public ::testing::Test {
 protected:
  // Starts the program; returns its first line of output, error messages included.
  std::string start(const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error share the one pipe, so the first line is caught whether
    // it is the line's path or an error message.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = {TOVRAL_DEVSIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of "all", so they are taken after its last insertion; a
    // vector that grows may move its strings and leave them dangling.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid, TOVRAL_DEVSIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    // The parent then closes its own copy of the write end. While that stayed open, reading would
    // not see the end of the output after the program exits, and readLine would sit out its full
    // time-out.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Several tests start the program more than once; the read end of the run before is given up
    // here.
    if (output >= 0) ::close(output);
    output = out[0];
    return readLine();
  }

  // Takes single bytes so that nothing after the line feed is lost to a later call. It ends as
  // well at the end of the output, on an error or after kSafety without a byte, and returns what
  // it has so far.
  std::string readLine() {
    std::string line;
    char c;
    pollfd p{output, POLLIN, 0};
    while (::poll(&p, 1, kSafety) > 0 && ::read(output, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  int finish(int signal) {
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The process has been collected and its number may be used again by another one, so TearDown
    // must not signal it.
    pid = -1;
    // -1 means that the program was ended by the signal itself. A result of 0 after SIGTERM or
    // SIGINT therefore shows that it caught the signal and left in its own way.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void TearDown() override {
    // Reached with a live program when an ASSERT left the test early. The check matters: kill()
    // with -1 would signal every process this user may signal.
    if (pid > 0) finish(SIGKILL);
    if (output >= 0) ::close(output);
  }

  test::TempWorkDir dir;
  pid_t pid = -1;
  int output = -1;
};

TEST_F(DevsimProgramTest, ServesTheDemoAndSavesAtTheEnd) {
  // The test has written neither file beforehand. With --demo and --save the program starts all
  // the same, whereas a missing --log file on its own is refused with status 2.
  const std::string line = start({"--demo", "--memory", dir.file("memory.hex"), "--log",
                                  dir.file("log.txt"), "--save", "--link", dir.file("line")});
  ASSERT_TRUE(line.starts_with("/dev/pts/")) << line;
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("line")), line);

  OpenFailure failure;
  std::unique_ptr<SerialPort> port(SerialPort::open(dir.file("line"), failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  port->configure(LineSettings{});
  auto exchange = [&](const std::string& body) {
    EXPECT_TRUE(port->write(frameSentence(body)));
    if (port->wait('\n', kSafety) != WaitResult::Ready) return std::string();
    return port->take(1000);
  };
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,300"));
  EXPECT_EQ(exchange("RLE,4A"), frameSentence("RLE,90"));
  EXPECT_EQ(exchange("REE,4A,05"), frameSentence("REE,OK"));
  EXPECT_EQ(exchange("RNM,1"), frameSentence("RNM,OK"));
  port.reset();

  // finish() returns after the program has exited, so the saved files are complete and the link is
  // gone by the time they are checked.
  EXPECT_EQ(finish(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("line")));
  EXPECT_EQ(dir.read("log.txt"), "");
  devsim::Device saved;
  ASSERT_TRUE(saved.loadMemory(dir.file("memory.hex")));
  EXPECT_EQ(saved.memory(0x4A), 0x05);
  // The demo's own value next to the written byte: the whole memory was saved, not just what
  // changed.
  EXPECT_EQ(saved.memory(0x4B), 0x01);
  EXPECT_EQ(saved.memory(0x98), 'i');

  // Started again on what it saved, without the demo.
  const std::string again = start({"--memory", dir.file("memory.hex")});
  port.reset(SerialPort::open(again, failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  port->configure(LineSettings{});
  EXPECT_EQ(exchange("RLE,4A"), frameSentence("RLE,05"));
  // The 300 demo records are not there, since this run was given neither --demo nor a log.
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  port.reset();
  EXPECT_EQ(finish(SIGINT), 0);
}

TEST_F(DevsimProgramTest, ReplacesAStaleLinkButNoOtherFile) {
  // The link points to a line that does not exist, like one left behind by a run that was killed.
  // Reading the link itself works even so, because its target is not followed.
  std::filesystem::create_symlink("/dev/pts/no-such-line", dir.file("stale"));
  const std::string line = start({"--link", dir.file("stale")});
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("stale")), line);
  EXPECT_EQ(finish(SIGTERM), 0);

  dir.write("plain", "keep me");
  start({"--link", dir.file("plain")});
  int status = 0;
  // No signal is sent: the program has to refuse the plain file and exit by itself. It is
  // collected here, so pid is cleared for TearDown.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  EXPECT_EQ(dir.read("plain"), "keep me");
}

TEST_F(DevsimProgramTest, FaultsOnRequest) {
  // The rules count separately. The first uses up its one time on the first read; the second skips
  // that read, although it went unanswered, and spoils the next.
  const std::string line = start({"--demo", "--fault", "no-reply:command=RLE,times=1", "--fault",
                                  "wrong-checksum:command=RLE,skip=1,times=1"});
  OpenFailure failure;
  std::unique_ptr<SerialPort> port(SerialPort::open(line, failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  port->configure(LineSettings{});
  auto exchange = [&](const std::string& body, int timeoutMs) {
    // Drops anything still waiting from the exchange before, so that a reply that came too late is
    // not taken for this one's.
    port->purge();
    EXPECT_TRUE(port->write(frameSentence(body)));
    if (port->wait('\n', timeoutMs) != WaitResult::Ready) return std::string();
    return port->take(1000);
  };
  EXPECT_EQ(exchange("RLE,4A", 300), "") << "the first read goes unanswered";
  const std::string spoiled = exchange("RLE,4A", kSafety);
  // The value is the right one and the checksum alone is wrong, so a program that does not verify
  // it would notice nothing.
  EXPECT_TRUE(spoiled.starts_with("$RLE,90*")) << spoiled;
  EXPECT_FALSE(VerifyChecksum(spoiled)) << spoiled;
  EXPECT_EQ(exchange("RLE,4A", kSafety), frameSentence("RLE,90")) << "both rules are used up";
  port.reset();
  EXPECT_EQ(finish(SIGTERM), 0);
}

TEST_F(DevsimProgramTest, PacesRepliesOnRequest) {
  const std::string line = start({"--demo", "--pace", "1200"});
  ASSERT_TRUE(line.starts_with("/dev/pts/")) << line;
  OpenFailure failure;
  std::unique_ptr<SerialPort> port(SerialPort::open(line, failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  port->configure(LineSettings{});
  const std::string request = frameSentence("RLE,4A"), reply = frameSentence("RLE,90");
  const auto start = Clock::now();
  ASSERT_TRUE(port->write(request));
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(port->take(100), reply);
  // Twelve bytes each way at 1200 bit/s make 240 / 1200 = 0.2 s.
  EXPECT_GE(secondsSince(start), tenBitsAByte(request.size() + reply.size(), 1200));
  port.reset();
  EXPECT_EQ(finish(SIGTERM), 0);
}

TEST_F(DevsimProgramTest, HelpAndBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // in the first line of output
  };
  // Bad arguments end with status 2 and help with 0. For the speed, text after the digits, an
  // empty argument and a number too large for 64 bits are refused, as is 4000001, the first value
  // above the limit.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tovral-devsim"},
      {{"--bogus"}, 2, "unknown argument --bogus"},
      {{"--memory"}, 2, "--memory needs a file"},
      {{"--log", "/nonexistent/log.txt"}, 2, "no such file: /nonexistent/log.txt"},
      {{"--fault"}, 2, "--fault needs a rule"},
      {{"--fault", "explode"}, 2, "--fault explode"},
      {{"--pace"}, 2, "--pace needs a line speed"},
      {{"--pace", "fast"}, 2, "--pace fast: not a line speed"},
      {{"--pace", "-9600"}, 2, "--pace -9600: not a line speed"},
      {{"--pace", "9600x"}, 2, "--pace 9600x: not a line speed"},
      {{"--pace", ""}, 2, "--pace : not a line speed"},
      {{"--pace", "4000001"}, 2, "from 0 to 4000000"},
      {{"--pace", "99999999999999999999"}, 2, "not a line speed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const std::string first = start(c.args);
    int status = 0;
    // Each of these runs ends without a signal. Both pid and output are then reset, so that
    // neither the next start() nor TearDown touches a process or descriptor that is already gone.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    pid = -1;
    ::close(output);
    output = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_THAT(first, HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace tovral
