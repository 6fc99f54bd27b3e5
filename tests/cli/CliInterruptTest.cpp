// tovral-cli stopped by SIGINT (Ctrl-C) or SIGTERM in the middle of a batch,
// against a simulated device slow enough to be caught there; and the ports it
// refuses: the user's own terminal and paths that are no serial device.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "core/protocol/Sentence.h"
#include "core/records/RecordTransfer.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kWriteDelayMs = 30;  // each write answered this late: a batch of seconds

std::string hex(int address, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(address));
  return text;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// tovral-cli reads Tovral.ini from its working directory: the test directory.
class CliInterrupt : public WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
  }

  void slowDown(const char* command, int delayMs = kWriteDelayMs) {
    devsim::FaultRule rule;
    rule.command = command;
    rule.fault = devsim::Fault::Delay;
    rule.delayMs = delayMs;
    device->addFault(rule);
  }

  // Starts the command, waits until the device has had `sentences` of
  // `command`, sends the signal and collects the result.
  CliResult interruptAfter(const std::vector<std::string>& args, const std::string& command,
                           int sentences, int signal) {
    CliProcess process = startCli(args);
    const bool reached = device->waitForReceived(
        [&](const std::string& received) { return count(received, "$" + command) >= sentences; },
        30000);
    EXPECT_TRUE(reached) << "the batch never got that far";
    ::kill(process.pid, signal);
    return finishCli(process);
  }

  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct WriteCase {
  std::string legend;
  std::vector<std::string> args;
  int signal;
  int status;
  int addressDigits;
  bool records = false;
};

// Each case: the file is made from the device, the device's bytes are then
// changed, and the write is interrupted part way. What it wrote must be the
// first writes of an uninterrupted run of the same command, and nothing else.
TEST_F(CliInterrupt, AWriteStopsBetweenTwoExchangesAndSaysWhatTheDeviceHolds) {
  ASSERT_EQ(runCli({"settings", "read", "s.gcf"}).status, 0);
  ASSERT_EQ(runCli({"table", "read", "commands", "c.cfc"}).status, 0);
  dir->write("r.eep",
             "01\tA1\tFirst new message\r\n02\tB2C3\tSecond new one\r\n"
             "03\tC3D4\tThird\r\nff\tZ9\tFourth\r\n");
  const WriteCase cases[] = {
      {"settings write, Ctrl-C", {"settings", "write", "s.gcf"}, SIGINT, 130, 2},
      {"table write, SIGTERM", {"table", "write", "commands", "c.cfc"}, SIGTERM, 143, 2},
      {"records write, Ctrl-C", {"records", "write", "r.eep"}, SIGINT, 130, 4, true},
  };
  const std::vector<std::uint8_t> original = device->memorySnapshot();
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Old values that differ from every byte the file holds.
    std::vector<std::uint8_t> before = original;
    for (int a = 0x40; a < devsim::kMemorySize; ++a)
      before[a] = static_cast<std::uint8_t>(~original[a]);
    // A count the record memory holds, not one above 222 that would read them all.
    before[kRecordCountAddress] = static_cast<std::uint8_t>(original[kRecordCountAddress] ^ 1);
    for (int a = 0; a < devsim::kMemorySize; ++a) device->setMemory(a, before[a]);
    device->clearTranscript();
    device->clearFaults();
    slowDown("REE");

    const CliResult r = interruptAfter(c.args, "REE", 8, c.signal);
    const std::vector<std::uint8_t> stopped = device->memorySnapshot();
    const std::string received = device->received();
    const std::vector<int> written = addressesSent(*device, "REE");

    EXPECT_EQ(r.status, c.status) << r.err;
    // No sentence is cut on the wire.
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.substr(received.size() - 2), "\r\n");
    for (const std::string& line : device->receivedLines())
      if (line.starts_with("$")) {
        EXPECT_TRUE(VerifyChecksum(line)) << line;
      }

    // The same command, not interrupted, from the same old values: its
    // writes are the order the interrupted one followed.
    for (int a = 0; a < devsim::kMemorySize; ++a) device->setMemory(a, before[a]);
    device->clearTranscript();
    device->clearFaults();
    const CliResult whole = runCli(c.args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::uint8_t> complete = device->memorySnapshot();
    const std::vector<int> order = addressesSent(*device, "REE");

    ASSERT_GT(written.size(), 0u);
    ASSERT_LT(written.size(), order.size()) << "the batch stopped before its end";
    EXPECT_EQ(written, std::vector<int>(order.begin(), order.begin() + written.size()));
    const int next = order[written.size()];
    EXPECT_THAT(r.err, HasSubstr("before address " + hex(next, c.addressDigits)));
    EXPECT_THAT(r.err, HasSubstr("(" + std::to_string(written.size()) + " of " +
                                 std::to_string(order.size()) + " bytes written)"));
    if (c.records) {
      EXPECT_THAT(r.err, HasSubstr("in record " + std::to_string(recordOfAddress(next)) + " of 4"));
    }
    EXPECT_THAT(r.err, HasSubstr("the device now holds a mix of old and new values"));
    EXPECT_THAT(r.err, HasSubstr("write " + c.args.back() + " again"));
    EXPECT_THAT(r.err, Not(HasSubstr("Communication fault")));

    // The device: new bytes up to the stop, old ones after it.
    std::set<int> done(written.begin(), written.end());
    int oldAndDifferent = 0;
    for (int address : order) {
      if (done.count(address)) {
        EXPECT_EQ(stopped[address], complete[address]) << "address " << address;
      } else {
        EXPECT_EQ(stopped[address], before[address]) << "address " << address;
        if (before[address] != complete[address]) ++oldAndDifferent;
      }
    }
    EXPECT_GT(oldAndDifferent, 0);
  }
}

TEST_F(CliInterrupt, AReadStopsWithoutWritingItsFile) {
  struct Case {
    std::string legend;
    std::vector<std::string> args;
    int signal;
    int status;
    const char* says;
  };
  ASSERT_EQ(runCli({"settings", "read", "full.gcf"}).status, 0);
  dir->write("s.gcf", "[GCF]\r\ne_APN=kept.example\r\n");
  const std::string kept = dir->read("s.gcf");
  const Case cases[] = {
      {"settings read over an older file, SIGTERM",
       {"settings", "read", "s.gcf"},
       SIGTERM,
       143,
       "s.gcf was not written"},
      {"table read, Ctrl-C",
       {"table", "read", "events", "e.cfe"},
       SIGINT,
       130,
       "e.cfe was not written"},
      {"records read, Ctrl-C", {"records", "read", "r.eep"}, SIGINT, 130, "r.eep was not written"},
      {"settings diff, Ctrl-C", {"settings", "diff", "s.gcf"}, SIGINT, 130, "nothing was compared"},
      {"settings write, stopped while it reads first",
       {"settings", "write", "full.gcf"},
       SIGINT,
       130,
       "nothing was written to the device"},
  };
  const std::vector<std::uint8_t> memory = device->memorySnapshot();
  const std::vector<std::string> filesBefore = filesInDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearTranscript();
    device->clearFaults();
    slowDown("RLE", 10);
    const CliResult r = interruptAfter(c.args, "RLE", 5, c.signal);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.signal == SIGTERM ? "terminated while reading"
                                                     : "interrupted while reading"));
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(count(device->received(), "$REE"), 0);
    EXPECT_EQ(device->memorySnapshot(), memory);
    EXPECT_EQ(dir->read("s.gcf"), kept);
    EXPECT_EQ(filesInDir(), filesBefore) << "no output and no temporary file left";
  }
}

// --- ports that are refused ---------------------------------------------------

// The child's terminal: its controlling terminal (a session of its own with
// the pseudo-terminal as controlling terminal), or only its standard input.
enum class TerminalRole { Controlling, StandardInput };

// Runs tovral-cli in a child of its own session, with the slave side of a
// pseudo-terminal in the given role; standard output and error are pipes.
CliResult runCliOnOwnTerminal(const std::vector<std::string>& args, int slave, TerminalRole role) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  std::vector<std::string> all = {TOVRAL_CLI_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (role == TerminalRole::Controlling) {
      if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(120);
      ::dup2(devNull, 0);
    } else {
      ::dup2(slave, 0);
    }
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execv(TOVRAL_CLI_PROGRAM, argv.data());
    ::_exit(121);
  }
  ::close(devNull);
  ::close(out[1]);
  ::close(err[1]);
  CliResult result;
  char buffer[4096];
  for (int fd : {out[0], err[0]}) {
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      (fd == out[0] ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b) && ::cfgetispeed(&a) == ::cfgetispeed(&b);
}

TEST_F(CliInterrupt, TheUsersOwnTerminalIsRefusedAndLeftAsItWas) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u) << "a terminal as a shell has it: cooked";
  struct Case {
    std::string legend;
    std::string port;
    TerminalRole role;
  };
  const Case cases[] = {
      {"/dev/tty, the controlling terminal", "/dev/tty", TerminalRole::Controlling},
      {"the controlling terminal by its own name", name, TerminalRole::Controlling},
      {"the terminal standard input is on", name, TerminalRole::StandardInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearTranscript();
    const CliResult r =
        runCliOnOwnTerminal({"--port", c.port, "settings", "read", "x.gcf"}, slave, c.role);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.port + " can not be open!"));
    EXPECT_THAT(r.err, HasSubstr("the terminal the program runs in"));
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameTermios(before, after)) << "the terminal's settings are unchanged";
    // Nothing was sent to the terminal.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    EXPECT_LE(::read(master, buffer, sizeof buffer), 0);
    EXPECT_FALSE(dir->exists("x.gcf"));
  }
  ::close(slave);
  ::close(master);
  // The simulated device's line, a pseudo-terminal as well, stays a port.
  EXPECT_EQ(runCli({"--port", device->linePath(), "settings", "read", "x.gcf"}).status, 0);
}

TEST_F(CliInterrupt, PathsThatAreNoSerialDeviceAreRefusedUntouched) {
  dir->write("plain.txt", "keep me\n");
  ASSERT_EQ(::mkfifo(dir->file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir->file("folder"));
  struct Case {
    std::string port;
    const char* reason;
  };
  const Case cases[] = {
      {"/dev/null", "is a device, but not a serial port"},
      {dir->file("plain.txt"), "is a regular file, not a serial device"},
      {dir->file("pipe"), "is a named pipe (FIFO), not a serial device"},
      {dir->file("folder"), "is a folder, not a serial device"},
      // With a controlling terminal or without one.
      {"/dev/tty", "the terminal the program runs in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const CliResult read = runCli({"--port", c.port, "table", "read", "commands", "x.cfc"}, 20000);
    EXPECT_EQ(read.status, 3) << read.err;
    EXPECT_THAT(read.err, HasSubstr(c.port + " can not be open!"));
    EXPECT_THAT(read.err, HasSubstr(c.reason));
    EXPECT_FALSE(dir->exists("x.cfc"));
  }
  EXPECT_EQ(dir->read("plain.txt"), "keep me\n");
  // Nobody opened the pipe: a reader that opens it now finds no writer's data.
  const int fd = ::open(dir->file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  char byte;
  EXPECT_EQ(::read(fd, &byte, 1), 0);
  ::close(fd);
}

}  // namespace
}  // namespace tovral::test
