// Opening the configured port against the simulated device's line, and the
// serial layer's waits, reads and purge on that line.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "core/link/OpenPort.h"
#include "core/link/SerialPort.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"
#include "support/ScriptedPrompts.h"

namespace tovral {
namespace {

using test::DeviceTest;
using test::ScriptedPrompts;
using ::testing::HasSubstr;

// Drives OpenPort and SerialPort against a pseudo-terminal whose other end is the simulated
// device. The opening tests work from a Tovral.ini that maps a Com number to a device path, call
// OpenPort, and then look at the PortHandle it fills, the line state the device sees and the
// warning the scripted prompts caught. A second fixture further down leaves the settings aside and
// takes its port from openLine, to try waiting, taking, writing and purging. PortHandle outlives a
// single test, which is why ClosePort runs before the base fixture goes down.
class OpenPortTest : public DeviceTest {
 protected:
  void TearDown() override {
    ClosePort();
    DeviceTest::TearDown();
  }

  // Tovral.ini with the given section Port, and Com1 mapped to the device.
  void writePortSection(const std::string& lines) {
    // The given lines must end in CR LF, or the header of the Devices section would run on to the
    // last of them. Com1 is the one entry written, whatever Com number the lines choose.
    dir->write("Tovral.ini",
               "[Port]\r\n" + lines + "[Devices]\r\nCom1=" + device->linePath() + "\r\n");
  }

  // The one warning OpenPort shows for a port it cannot open.
  void expectWarning(const std::string& text) {
    const auto asked = prompts.messages();
    // Exactly one box is accepted, so a test that warned twice, or had warned before, fails here.
    ASSERT_EQ(asked.size(), 1u);
    const MessageRequest& box = asked[0].request;
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.icon, PromptIcon::Warning);
    // Cancel is the sole button, which is why the tests queue a Cancel before they call OpenPort.
    EXPECT_EQ(box.buttons, std::vector<PromptButton>{PromptButton::Cancel});
    EXPECT_TRUE(box.beep);
  }

  // Empty when nothing was asked, so a missing warning shows as a failed match and not as an
  // access past the end of the list.
  std::string warningDetail() const {
    const auto asked = prompts.messages();
    return asked.empty() ? std::string() : asked[0].request.detail;
  }

  // Built anew with the fixture for each test, so messages() holds only what that test caused.
  ScriptedPrompts prompts;
};

// A pseudo-terminal always carries 8 bits without parity, whatever is asked
// (the kernel's pty driver forces it), so the device can only confirm those
// two where the file asks for 8N; speed, stop bits and flow control get through.
struct LineCase {
  const char* name;
  std::string portSection;
  // Passed on to OpenPort; true overrides the BaudRate of the file, as the case with 38400 in the
  // file and 9600 on the line shows.
  bool force9600;
  devsim::LineState expected;
};

TEST_F(OpenPortTest, SetsTheLineFromTheSettingsFile) {
  // StopBits is a code and not a count: 0 is one stop bit, 1 is one and a half, 2 is two. termios
  // knows just one or two, so code 1 arrives at the device as code 2.
  const LineCase cases[] = {
      {"defaults", "Com=1\r\n", false, {9600, 8, 0, 0, false}},
      {"baud rate from the file", "Com=1\r\nBaudRate=19200\r\n", false, {19200, 8, 0, 0, false}},
      {"terminal forces 9600", "Com=1\r\nBaudRate=38400\r\n", true, {9600, 8, 0, 0, false}},
      {"8 bits, no parity, two stop bits",
       "Com=1\r\nBaudRate=4800\r\nDataBits=8\r\nParity=0\r\nStopBits=2\r\n",
       false,
       {4800, 8, 0, 2, false}},
      {"one and a half stop bits become two",
       "Com=1\r\nStopBits=1\r\n",
       false,
       {9600, 8, 0, 2, false}},
      {"baud rate that is no number reads as 9600",
       "Com=1\r\nBaudRate=fast\r\n",
       false,
       {9600, 8, 0, 0, false}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    writePortSection(c.portSection);
    ASSERT_TRUE(OpenPort(c.force9600));
    ASSERT_NE(PortHandle, nullptr);
    EXPECT_EQ(PortHandle->path(), device->linePath());
    // Read at the device's end, so these are the settings that reached the line and not those
    // OpenPort meant to set.
    const devsim::LineState line = device->lineState();
    EXPECT_EQ(line.baudRate, c.expected.baudRate);
    EXPECT_EQ(line.dataBits, c.expected.dataBits);
    EXPECT_EQ(line.parity, c.expected.parity);
    EXPECT_EQ(line.stopBits, c.expected.stopBits);
    EXPECT_FALSE(line.flowControl);
    // Without this the next round's OpenPort would find the port busy, held by this same program.
    ClosePort();
  }
  // Warnings would have added up over the cases, so one look after the loop covers them all.
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, LineSettingsTheDriverRefusesStillOpenThePort) {
  // 12345 is none of the standard termios rates and 9 is more data bits than termios offers.
  // Neither counts as a failure to open, so there is no warning either.
  writePortSection("Com=1\r\nBaudRate=12345\r\nDataBits=9\r\n");
  EXPECT_TRUE(OpenPort(false));
  EXPECT_NE(PortHandle, nullptr);
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, OffReturnsFalseSilentlyAndKeepsTheHeldPort) {
  ASSERT_TRUE(OpenPort(false));
  // Holding a share keeps the port object alive, so an equal pointer below cannot be a new port
  // that happens to stand at the old address.
  const std::shared_ptr<SerialPort> held = PortHandle;
  writeSettings(0);
  EXPECT_FALSE(OpenPort(false));
  EXPECT_EQ(PortHandle, held);
  EXPECT_TRUE(prompts.messages().empty());

  // The same again with nothing held: the handle stays null, and forcing 9600 makes no difference.
  ClosePort();
  EXPECT_FALSE(OpenPort(true));
  EXPECT_EQ(PortHandle, nullptr);
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, PortHeldByThisProgramIsBusy) {
  ASSERT_TRUE(OpenPort(false));
  SerialPort* const held = PortHandle.get();
  // OpenPort shows its warning before it returns, so the answer has to be queued ahead of the
  // call.
  prompts.answerMessage(PromptButton::Cancel);

  EXPECT_FALSE(OpenPort(true));
  expectWarning("Com1 can not be open!");
  EXPECT_THAT(warningDetail(), HasSubstr(device->linePath()));
  EXPECT_THAT(warningDetail(), HasSubstr("busy"));
  EXPECT_THAT(warningDetail(),
              HasSubstr("held by this program (process " + std::to_string(::getpid()) + ")"));
  EXPECT_EQ(PortHandle.get(), held);

  // Once the first action lets go, the port opens again.
  ClosePort();
  EXPECT_TRUE(OpenPort(false));
}

TEST_F(OpenPortTest, PortHeldByAnotherProcessIsBusy) {
  // Two pipes keep the processes in step: the child reports on the first once it has tried the
  // port, then holds it until the parent, done with its own attempt, writes to the second.
  int opened[2], release[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string path = device->linePath();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OpenFailure failure;
    // Opened below the level of OpenPort, so no prompt and no PortHandle is involved; the child
    // owns the raw pointer and deletes it itself.
    SerialPort* port = SerialPort::open(path, failure);
    const char status = port ? 'y' : 'n';
    [[maybe_unused]] auto w = ::write(opened[1], &status, 1);
    char go;
    [[maybe_unused]] auto r = ::read(release[0], &go, 1);
    delete port;  // lets go of the lock and of the exclusive mode
    ::_exit(0);
  }
  ::close(opened[1]);
  ::close(release[0]);
  char status = 0;
  // The parent has closed its own write end, so a child that dies early gives 0 here instead of a
  // wait without end. Once the byte is 'y', the port is known to be held.
  ASSERT_EQ(::read(opened[0], &status, 1), 1);
  ASSERT_EQ(status, 'y');

  prompts.answerMessage(PromptButton::Cancel);
  EXPECT_FALSE(OpenPort(false));
  EXPECT_EQ(PortHandle, nullptr);

  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int childStatus = 0;
  // Waiting for the child's end makes sure its lock and exclusive mode are gone before the last
  // OpenPort of the test.
  ASSERT_EQ(::waitpid(child, &childStatus, 0), child);
  ::close(opened[0]);
  ::close(release[1]);

  expectWarning("Com1 can not be open!");
  EXPECT_THAT(warningDetail(), HasSubstr(path));
  EXPECT_THAT(warningDetail(), HasSubstr("busy"));
  EXPECT_TRUE(OpenPort(false));
}

TEST_F(OpenPortTest, MissingDeviceListsTheSerialDevicesPresent) {
  dir->write("Tovral.ini", "[Port]\r\nCom=3\r\n[Devices]\r\nCom3=/dev/tovral-no-such-port\r\n");
  prompts.answerMessage(PromptButton::Cancel);
  EXPECT_FALSE(OpenPort(false));
  expectWarning("Com3 can not be open!");
  EXPECT_THAT(warningDetail(), HasSubstr("/dev/tovral-no-such-port"));
  // Only the heading is compared, since the devices listed under it depend on the machine.
  EXPECT_THAT(warningDetail(), HasSubstr("Serial devices present:"));
  EXPECT_EQ(PortHandle, nullptr);
}

TEST_F(OpenPortTest, PathThatIsNoSerialDeviceFails) {
  // The file exists and can be opened, so what makes this fail is that it is no terminal, not a
  // missing path.
  dir->write("plain-file", "not a tty");
  dir->write("Tovral.ini",
             "[Port]\r\nCom=2\r\n[Devices]\r\nCom2=" + dir->file("plain-file") + "\r\n");
  prompts.answerMessage(PromptButton::Cancel);
  EXPECT_FALSE(OpenPort(false));
  expectWarning("Com2 can not be open!");
  EXPECT_THAT(warningDetail(), HasSubstr(dir->file("plain-file")));
  EXPECT_EQ(PortHandle, nullptr);
}

TEST_F(OpenPortTest, PortNumberOutsideTheListHasNoName) {
  for (const char* com : {"7", "-1", "5"}) {
    SCOPED_TRACE(com);
    // A recorder for each number, so that each round can expect exactly one message.
    test::ScriptedPrompts local;
    local.answerMessage(PromptButton::Cancel);
    writePortSection(std::string("Com=") + com + "\r\n");
    EXPECT_FALSE(OpenPort(false));
    const auto asked = local.messages();
    ASSERT_EQ(asked.size(), 1u);
    // A number outside the list gives an empty port name, and the text starts with the space that
    // otherwise follows the name.
    EXPECT_EQ(asked[0].request.text, " can not be open!");
    EXPECT_EQ(asked[0].request.title, "Warning");
    EXPECT_EQ(PortHandle, nullptr);
  }
}

TEST_F(OpenPortTest, WithoutSettingsFileOpensCom1AtTheDefaultDevice) {
  ::unlink(dir->file("Tovral.ini").c_str());
  // Needed where the default device cannot be opened; on a machine where it can, the answer stays
  // unused and the first branch below runs.
  prompts.answerMessage(PromptButton::Cancel);
  if (OpenPort(false)) {
    // This machine has a working first serial port.
    ASSERT_NE(PortHandle, nullptr);
    EXPECT_EQ(PortHandle->path(), "/dev/ttyS0");
    EXPECT_TRUE(prompts.messages().empty());
  } else {
    expectWarning("Com1 can not be open!");
    EXPECT_THAT(warningDetail(), HasSubstr("/dev/ttyS0"));
    EXPECT_EQ(PortHandle, nullptr);
  }
  EXPECT_FALSE(dir->exists("Tovral.ini"));  // opening never writes the settings
}

TEST_F(OpenPortTest, PermissionDeniedNamesTheGroupToJoin) {
  // Root opens any device: the user who may not is a child dropped to nobody.
  if (::geteuid() != 0) GTEST_SKIP() << "giving the line to the group dialout needs root";
  struct group* dialout = ::getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  // Owner root, group dialout and mode 0660 shut out a user who is neither, while root itself
  // would pass regardless of the mode.
  ASSERT_EQ(::chown(device->linePath().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(::chmod(device->linePath().c_str(), 0660), 0);
  // The child has to get into this directory as an ordinary user, or it could not read Tovral.ini
  // and learn the device's path.
  ASSERT_EQ(::chmod(dir->path().c_str(), 0755), 0);
  // What the child saw comes back as the string it returns: the text of the box, a line feed, then
  // the detail.
  const test::OrdinaryUserRun child = test::runAsOrdinaryUser([] {
    test::ScriptedPrompts asked;
    asked.answerMessage(PromptButton::Cancel);
    const bool opened = OpenPort(false);
    const auto boxes = asked.messages();
    // This fixed text contains none of the phrases looked for below, so an opened port or a wrong
    // number of boxes fails the test.
    if (opened || boxes.size() != 1) return std::string("no single warning");
    return boxes[0].request.text + "\n" + boxes[0].request.detail;
  });
  ASSERT_TRUE(child.passed) << child.failure;
  EXPECT_THAT(child.output, HasSubstr("Com1 can not be open!"));
  EXPECT_THAT(child.output, HasSubstr(device->linePath()));
  EXPECT_THAT(child.output, HasSubstr("Permission denied"));
  EXPECT_THAT(child.output, HasSubstr("group \"dialout\""));
  EXPECT_THAT(child.output, HasSubstr("sudo usermod -aG dialout $USER"));
  EXPECT_THAT(child.output, HasSubstr("log out and in again"));
  EXPECT_EQ(PortHandle, nullptr);
}

TEST_F(OpenPortTest, EmptyDeviceEntrySaysNoDeviceIsSet) {
  // An entry that is there but empty gets no default device, unlike the missing settings file
  // above, where Com1 falls back to /dev/ttyS0.
  dir->write("Tovral.ini",
             "[Port]\r\nCom=2\r\n[Devices]\r\nCom1=" + device->linePath() + "\r\nCom2=\r\n");
  prompts.answerMessage(PromptButton::Cancel);
  EXPECT_FALSE(OpenPort(false));
  expectWarning("Com2 can not be open!");
  EXPECT_THAT(warningDetail(), HasSubstr("No device is set for Com2"));
  EXPECT_THAT(warningDetail(), HasSubstr("Choose one in Settings"));
  EXPECT_EQ(PortHandle, nullptr);
}

// The serial layer on the device's line.
class SerialPortTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    port = openLine();
    ASSERT_NE(port, nullptr);
  }
  void TearDown() override {
    // The port is let go while the device at the other end still exists.
    port.reset();
    DeviceTest::TearDown();
  }

  std::shared_ptr<SerialPort> port;
};

constexpr int kSafety = 10000;  // ms; only ever reached when something is broken

TEST_F(SerialPortTest, WaitEndsOnTheLineFeedAndTakeHandsOutAtMostWhatIsAsked) {
  // Sent in two pieces with the line feed in the second, so the wait must not end when the first
  // piece has come.
  device->sendRaw("$RDM,12*");
  device->sendRaw("3f\r\n$RSA");
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  // The sentence is 12 characters long with its line end, taken as 4, 7 and 1; bytes not asked for
  // stay for the next take.
  EXPECT_EQ(port->take(4), "$RDM");
  EXPECT_EQ(port->take(7), ",12*3f\r");
  EXPECT_EQ(port->take(1), "\n");
  // The rest follows as it arrives; there is no second line feed to wait for.
  std::string rest;
  while (rest.size() < 4 && port->wait(-1, kSafety) == WaitResult::Ready) rest += port->take(100);
  EXPECT_EQ(rest, "$RSA");
  // The one line feed has been taken, so this wait has to run out its 50 ms.
  EXPECT_EQ(port->wait('\n', 50), WaitResult::Timeout);
  EXPECT_EQ(port->take(10), "");
}

TEST_F(SerialPortTest, WriteReachesTheDevice) {
  ASSERT_TRUE(port->write("1\r\n"));
  EXPECT_TRUE(device->waitForReceived([](const std::string& r) { return r == "1\r\n"; }, kSafety));
}

TEST_F(SerialPortTest, StopEventEndsTheWait) {
  Event stop(Event::Reset::Manual);
  // Set before the wait begins, so the wait has to look at the event's state and not just for a
  // change.
  stop.set();
  EXPECT_EQ(port->wait('\n', kSafety, &stop), WaitResult::Stopped);
  EXPECT_TRUE(stop.isSet());  // it stays set until reset
  stop.reset();
  EXPECT_FALSE(stop.isSet());

  // This time the event may be set before or during the wait; both orders must end it the same
  // way.
  std::thread stopper([&] { stop.set(); });
  EXPECT_EQ(port->wait('\n', kSafety, &stop), WaitResult::Stopped);
  stopper.join();
}

TEST_F(SerialPortTest, WakeEventEndsTheWaitWithoutBeingTaken) {
  Event wake(Event::Reset::Auto);
  std::thread waker([&] { wake.set(); });
  // The wait reports the wake but leaves the event set, which the two takes below rely on.
  EXPECT_EQ(port->wait('\n', kSafety, nullptr, &wake), WaitResult::Woken);
  waker.join();
  // The caller takes it, once.
  EXPECT_TRUE(wake.take());
  // An auto-reset event gives out its signal once; the first take cleared it.
  EXPECT_FALSE(wake.take());
}

TEST_F(SerialPortTest, HangUpDuringAWaitEndsItAndEveryLaterWait) {
  // The keep-alive gets no reply, so nothing but the hang-up can end the wait.
  std::thread peer([&] {
    if (device->waitForReceived([](const std::string& r) { return r == "1\r\n"; }, kSafety))
      device->hangUp();
  });
  // Releases the peer thread, which hangs up once it has seen these three bytes arrive.
  ASSERT_TRUE(port->write("1\r\n"));
  EXPECT_EQ(port->wait('\n', kSafety), WaitResult::HangUp);
  peer.join();
  EXPECT_TRUE(port->hungUp());
  // No second round of polling on a dead line: the answer is at hand.
  Event stop(Event::Reset::Manual);
  EXPECT_EQ(port->wait('\n', kSafety, &stop), WaitResult::HangUp);
  EXPECT_EQ(port->wait(-1, -1), WaitResult::HangUp);
  EXPECT_FALSE(port->write("1\r\n"));
  EXPECT_EQ(port->take(10), "");
}

TEST_F(SerialPortTest, BytesReceivedBeforeTheHangUpAreStillHandedOut) {
  device->sendRaw("$RNM,OK*");
  // With -1 the wait ends on any byte, as this unfinished sentence brings no line feed.
  ASSERT_EQ(port->wait(-1, kSafety), WaitResult::Ready);
  device->hangUp();
  EXPECT_EQ(port->wait('\n', kSafety), WaitResult::HangUp);
  std::string got = port->take(100);
  // How much came through before the hang-up is not fixed, so any beginning of the sentence is
  // accepted; the next check rules out the empty one.
  EXPECT_EQ(got, std::string("$RNM,OK*").substr(0, got.size()));
  EXPECT_FALSE(got.empty());
}

TEST_F(SerialPortTest, PurgeDropsWhatHasArrived) {
  device->sendRaw("$ERR*00\r\n");
  // The wait makes sure the whole sentence is in, since purge can drop only what has arrived.
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  port->purge();
  EXPECT_EQ(port->available(), 0u);
  EXPECT_EQ(port->take(100), "");
  // What comes after the purge is kept.
  device->sendRaw("$REE,OK*00\r\n");
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(port->take(100), "$REE,OK*00\r\n");
}

}  // namespace
}  // namespace tovral
