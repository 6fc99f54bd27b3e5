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

#include "core/action/OpenPort.h"
#include "core/serial/SerialPort.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"
#include "support/ScriptedPrompts.h"

namespace tovral {
namespace {

using test::DeviceTest;
using test::ScriptedPrompts;
using ::testing::HasSubstr;

// Each open() writes its outcome into the shared refusal, and expectWarning() reads it from there,
// so a test calls them in that order and checks one refusal before opening again.
class OpenPortTest : public DeviceTest {
 protected:
  OpenPortTest() : DeviceTest(WorkDir::Kept) {}

  // Tovral.ini with the given section Port, and Com1 mapped to the device.
  void writePortSection(const std::string& lines) {
    // Each line passed in has to end with its own "\r\n", as in "Com=1\r\n"; otherwise "[Devices]"
    // would be glued to the last setting and Com1 would lose its mapping to the device.
    dir->write("Tovral.ini",
               "[Port]\r\n" + lines + "[Devices]\r\nCom1=" + device->linePath() + "\r\n");
  }

  // Opens the port the test's settings file chooses; refusal says why not.
  std::shared_ptr<SerialPort> open(bool force9600 = false, PortChoice choice = {}) {
    // The default choice is empty, so the settings file decides. A test passes one when it wants
    // the command line's say instead.
    PortSource source = portSource();
    source.choice = std::move(choice);
    return OpenPort(source, force9600, refusal);
  }

  // The refusal as the port warning shows it: exactly one box.
  void expectWarning(const std::string& text) {
    // A local set of prompts takes the warning, so the member prompts stays empty and the tests
    // can still assert that opening itself showed nothing. The answer is queued before the call
    // because the box asks for it while showPortWarning runs.
    ScriptedPrompts asked;
    asked.answerMessage(PromptButton::Cancel);
    showPortWarning(asked, refusal);
    const auto boxes = asked.messages();
    // A failure here leaves this helper but not the calling test. It still guards boxes[0] below
    // against an empty list.
    ASSERT_EQ(boxes.size(), 1u);
    const MessageRequest& box = boxes[0].request;
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.icon, PromptIcon::Warning);
    EXPECT_EQ(box.buttons, std::vector<PromptButton>{PromptButton::Cancel});
    EXPECT_TRUE(box.beep);
    EXPECT_EQ(box.detail, refusal.detail);
  }

  // Opening shows nothing: a question here would be a bug.
  ScriptedPrompts prompts;
  PortRefusal refusal;
};

// A pseudo-terminal always carries 8 bits without parity, whatever is asked
// (the kernel's pty driver forces it), so the device can only confirm those
// two where the file asks for 8N; speed, stop bits and flow control get through.
struct LineCase {
  const char* name;
  std::string portSection;
  bool force9600;
  // Zero means that the choice names no speed, so the file's BaudRate or the default of 9600
  // applies.
  int baudChoice;
  // In the order speed, data bits, parity, stop bits, flow control. Stop bits use the settings
  // file's codes: 0 is one stop bit, 1 is one and a half, 2 is two. StopBits=1 is thus expected
  // back from the device as 2.
  devsim::LineState expected;
};

TEST_F(OpenPortTest, SetsTheLineFromTheSettingsFileOrTheChoice) {
  // The cases pin the order in which a speed is decided: the forced 9600 first, then the choice,
  // then the file, then the default. With the file at 4800 and a choice of 38400 the line runs at
  // 38400; with force9600 and the same choice it runs at 9600.
  const LineCase cases[] = {
      {"defaults", "Com=1\r\n", false, 0, {9600, 8, 0, 0, false}},
      {"baud rate from the file", "Com=1\r\nBaudRate=19200\r\n", false, 0, {19200, 8, 0, 0, false}},
      {"terminal forces 9600", "Com=1\r\nBaudRate=38400\r\n", true, 0, {9600, 8, 0, 0, false}},
      {"8 bits, no parity, two stop bits",
       "Com=1\r\nBaudRate=4800\r\nDataBits=8\r\nParity=0\r\nStopBits=2\r\n",
       false,
       0,
       {4800, 8, 0, 2, false}},
      {"one and a half stop bits become two",
       "Com=1\r\nStopBits=1\r\n",
       false,
       0,
       {9600, 8, 0, 2, false}},
      {"baud rate that is no number reads as 9600",
       "Com=1\r\nBaudRate=fast\r\n",
       false,
       0,
       {9600, 8, 0, 0, false}},
      {"the choice's speed wins over the file's",
       "Com=1\r\nBaudRate=4800\r\n",
       false,
       38400,
       {38400, 8, 0, 0, false}},
      {"the terminal's 9600 wins over the choice's speed",
       "Com=1\r\n",
       true,
       38400,
       {9600, 8, 0, 0, false}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    writePortSection(c.portSection);
    PortChoice choice;
    choice.baudRate = c.baudChoice;
    // The port lives for one round of the loop. It has to be closed before the next case opens the
    // same line, or that open would be refused as busy.
    const std::shared_ptr<SerialPort> port = open(c.force9600, choice);
    ASSERT_NE(port, nullptr) << refusal.detail;
    EXPECT_EQ(port->path(), device->linePath());
    // The port name is filled in on success too, not just when the open is refused.
    EXPECT_EQ(refusal.portName, "Com1");
    const devsim::LineState line = device->lineState();
    EXPECT_EQ(line.baudRate, c.expected.baudRate);
    EXPECT_EQ(line.dataBits, c.expected.dataBits);
    EXPECT_EQ(line.parity, c.expected.parity);
    EXPECT_EQ(line.stopBits, c.expected.stopBits);
    EXPECT_FALSE(line.flowControl);
  }
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, TheChoiceNamesThePortBeforeTheSettingsFile) {
  // The file says Off and names another device for Com1: the command line's
  // choice decides all the same.
  dir->write("Tovral.ini",
             "[Port]\r\nCom=0\r\n[Devices]\r\nCom1=/dev/tovral-no-such-port\r\nCom3=" +
                 device->linePath() + "\r\n");
  struct Case {
    const char* legend;
    PortChoice choice;
    const char* name;  // empty: the device path
  };
  // A choice is a Com number, a path and a speed, where 0 and "" leave that part unchosen. In the
  // last case Com1 maps to a device that does not exist, so the open can succeed only if the path
  // beats the number.
  const Case cases[] = {
      {"a path", {0, device->linePath(), 0}, ""},
      {"a Com number, its path from Devices", {3, "", 0}, "Com3"},
      {"a path wins over a Com number", {1, device->linePath(), 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    PortSource source = portSource();
    source.choice = c.choice;
    EXPECT_FALSE(portIsOff(source));
    // The device's path is known only at run time, so the table leaves the name empty and it is
    // filled in here.
    const std::string name = *c.name ? c.name : device->linePath();
    EXPECT_EQ(chosenPortName(source), name);
    const std::shared_ptr<SerialPort> port = OpenPort(source, false, refusal);
    ASSERT_NE(port, nullptr) << refusal.detail;
    EXPECT_EQ(port->path(), device->linePath());
    EXPECT_EQ(refusal.portName, name);
  }
  // The same file without a choice is Off, which shows that it was the choice that opened the port
  // above.
  EXPECT_TRUE(portIsOff(portSource()));
  EXPECT_EQ(chosenPortName(portSource()), "");
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, LineSettingsTheDriverRefusesStillOpenThePort) {
  // 12345 is not a standard line speed and 9 data bits are more than a terminal line offers. The
  // test asks just that the port opens, not what the line ends up with.
  writePortSection("Com=1\r\nBaudRate=12345\r\nDataBits=9\r\n");
  EXPECT_NE(open(), nullptr) << refusal.detail;
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, OffIsARefusalWithoutAWarning) {
  // The line is held throughout, so an attempt to open it would report busy. Getting the Off
  // refusal instead shows that Off is decided before the device is touched.
  const std::shared_ptr<SerialPort> held = open();
  ASSERT_NE(held, nullptr);
  writeSettings(0);
  EXPECT_EQ(open(), nullptr);
  EXPECT_TRUE(refusal.off);
  EXPECT_EQ(refusal.portName, "");
  EXPECT_EQ(refusal.detail, "The port is Off in " + dir->file("Tovral.ini") + ".");
  // The terminal's forced speed does not get past Off either.
  EXPECT_EQ(open(true), nullptr);
  EXPECT_TRUE(refusal.off);
  showPortWarning(prompts, refusal);
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(OpenPortTest, PortHeldByThisProgramIsBusy) {
  std::shared_ptr<SerialPort> held = open();
  ASSERT_NE(held, nullptr);

  // This second open comes from the same process, so the port has to be exclusive within one
  // program as well as between programs.
  EXPECT_EQ(open(true), nullptr);
  expectWarning("Com1 can not be open!");
  EXPECT_THAT(refusal.detail, HasSubstr(device->linePath()));
  EXPECT_THAT(refusal.detail, HasSubstr("busy"));
  EXPECT_THAT(refusal.detail,
              HasSubstr("held by this program (process " + std::to_string(::getpid()) + ")"));

  // Once the first holder lets go, the port opens again.
  held.reset();
  EXPECT_NE(open(), nullptr) << refusal.detail;
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, PortHeldByAnotherProcessIsBusy) {
  // Two pipes keep the processes in step: the child reports on the first that it holds the port,
  // and the parent tells it on the second to let go.
  int opened[2], release[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string path = device->linePath();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child makes no test assertions, since their failures would be lost to the parent. It
  // reports one byte and leaves through _exit, so it does not run the exit handlers or the fixture
  // clean-up it inherited from the parent.
  if (child == 0) {
    OpenFailure failure;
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
  // This blocks until the child has tried the port. The parent has closed its own write end, so a
  // child that dies early gives end of file, not an endless wait.
  ASSERT_EQ(::read(opened[0], &status, 1), 1);
  ASSERT_EQ(status, 'y');

  // The result is kept and judged later. Leaving the test at this point would strand the child in
  // its read, still holding the port.
  const bool refused = open() == nullptr;

  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int childStatus = 0;
  // Once the child has been reaped its hold on the port is gone, so the last open in this test
  // cannot race with it.
  ASSERT_EQ(::waitpid(child, &childStatus, 0), child);
  ::close(opened[0]);
  ::close(release[1]);

  EXPECT_TRUE(refused);
  expectWarning("Com1 can not be open!");
  EXPECT_THAT(refusal.detail, HasSubstr(path));
  EXPECT_THAT(refusal.detail, HasSubstr("busy"));
  EXPECT_NE(open(), nullptr) << refusal.detail;
}

TEST_F(OpenPortTest, MissingDeviceListsTheSerialDevicesPresent) {
  dir->write("Tovral.ini", "[Port]\r\nCom=3\r\n[Devices]\r\nCom3=/dev/tovral-no-such-port\r\n");
  EXPECT_EQ(open(), nullptr);
  EXPECT_FALSE(refusal.off);
  expectWarning("Com3 can not be open!");
  EXPECT_THAT(refusal.detail, HasSubstr("/dev/tovral-no-such-port"));
  EXPECT_THAT(refusal.detail, HasSubstr("Serial devices present:"));
}

TEST_F(OpenPortTest, PathThatIsNoSerialDeviceFails) {
  dir->write("plain-file", "not a tty");
  // Unlike the missing device above, this path exists but is no terminal.
  dir->write("Tovral.ini",
             "[Port]\r\nCom=2\r\n[Devices]\r\nCom2=" + dir->file("plain-file") + "\r\n");
  EXPECT_EQ(open(), nullptr);
  expectWarning("Com2 can not be open!");
  EXPECT_THAT(refusal.detail, HasSubstr(dir->file("plain-file")));
}

TEST_F(OpenPortTest, PortNumberOutsideTheListHasNoName) {
  // The list runs from 1 to 4 and 0 means Off, so 5 is the first number past the end and -1 lies
  // below the range. Neither counts as Off.
  for (const char* com : {"7", "-1", "5"}) {
    SCOPED_TRACE(com);
    writePortSection(std::string("Com=") + com + "\r\n");
    EXPECT_EQ(open(), nullptr);
    EXPECT_FALSE(refusal.off);
    EXPECT_EQ(refusal.portName, "");
    EXPECT_THAT(refusal.detail, HasSubstr("none of Com1 to Com4"));
    // The port name is empty here, so the warning's text begins with the space that would follow
    // it.
    expectWarning(" can not be open!");
  }
}

TEST_F(OpenPortTest, WithoutSettingsFileOpensCom1AtTheDefaultDevice) {
  ::unlink(dir->file("Tovral.ini").c_str());
  // Whether the default device opens depends on the machine, so both outcomes pass as long as the
  // path is the expected one.
  const std::shared_ptr<SerialPort> port = open();
  if (port) {
    // This machine has a working first serial port.
    EXPECT_EQ(port->path(), "/dev/ttyS0");
  } else {
    expectWarning("Com1 can not be open!");
    EXPECT_THAT(refusal.detail, HasSubstr("/dev/ttyS0"));
  }
  EXPECT_FALSE(dir->exists("Tovral.ini"));  // opening never writes the settings
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(OpenPortTest, PermissionDeniedNamesTheGroupToJoin) {
  // Root opens any device: the user who may not is a child dropped to nobody.
  if (::geteuid() != 0) GTEST_SKIP() << "giving the line to the group dialout needs root";
  struct group* dialout = ::getgrnam("dialout");
  ASSERT_NE(dialout, nullptr);
  // Owner root, group dialout and mode 0660 leave all other users without access, which is what
  // the child has to run into.
  ASSERT_EQ(::chown(device->linePath().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(::chmod(device->linePath().c_str(), 0660), 0);
  // The child must be able to enter the directory to read Tovral.ini; otherwise it would not find
  // which device Com1 stands for.
  ASSERT_EQ(::chmod(dir->path().c_str(), 0755), 0);
  const PortSource source = portSource();
  // The child hands its findings back as text and the parent does the checking. If the port opens
  // after all, the output is "opened" and the checks below fail showing it.
  const test::OrdinaryUserRun child = test::runAsOrdinaryUser([&source] {
    PortRefusal refused;
    if (OpenPort(source, false, refused)) return std::string("opened");
    test::ScriptedPrompts asked;
    asked.answerMessage(PromptButton::Cancel);
    showPortWarning(asked, refused);
    const auto boxes = asked.messages();
    if (boxes.size() != 1) return std::string("no single warning");
    return boxes[0].request.text + "\n" + boxes[0].request.detail;
  });
  ASSERT_TRUE(child.passed) << child.failure;
  EXPECT_THAT(child.output, HasSubstr("Com1 can not be open!"));
  EXPECT_THAT(child.output, HasSubstr(device->linePath()));
  EXPECT_THAT(child.output, HasSubstr("Permission denied"));
  EXPECT_THAT(child.output, HasSubstr("group \"dialout\""));
  EXPECT_THAT(child.output, HasSubstr("sudo usermod -aG dialout $USER"));
  EXPECT_THAT(child.output, HasSubstr("log out and in again"));
}

TEST_F(OpenPortTest, EmptyDeviceEntrySaysNoDeviceIsSet) {
  // Com1 has a working device, so a fallback from the empty Com2 entry to another port would show
  // up as a successful open.
  dir->write("Tovral.ini",
             "[Port]\r\nCom=2\r\n[Devices]\r\nCom1=" + device->linePath() + "\r\nCom2=\r\n");
  EXPECT_EQ(open(), nullptr);
  expectWarning("Com2 can not be open!");
  EXPECT_THAT(refusal.detail, HasSubstr("No device is set for Com2"));
  EXPECT_THAT(refusal.detail, HasSubstr("Choose one in Settings"));
}

// The serial layer on the device's line.
class SerialPortTest : public DeviceTest {
 protected:
  SerialPortTest() : DeviceTest(WorkDir::Kept) {}

  void SetUp() override {
    DeviceTest::SetUp();
    // The base set-up has to come first, as the port is opened on its device's line. TearDown goes
    // the other way and lets go of the port before the base cleans up.
    port = openLine();
    ASSERT_NE(port, nullptr);
  }
  void TearDown() override {
    port.reset();
    DeviceTest::TearDown();
  }

  std::shared_ptr<SerialPort> port;
};

constexpr int kSafety = 10000;  // ms; only ever reached when something is broken

TEST_F(SerialPortTest, WaitEndsOnTheLineFeedAndTakeHandsOutAtMostWhatIsAsked) {
  device->sendRaw("$RDM,12*");
  device->sendRaw("3f\r\n$RSA");
  // The first eight bytes hold no line feed, so the wait has to go on into the second piece. The
  // line is then taken as 4 + 7 + 1 bytes, with "\r\n" unchanged.
  ASSERT_EQ(port->wait('\n', kSafety), WaitResult::Ready);
  EXPECT_EQ(port->take(4), "$RDM");
  EXPECT_EQ(port->take(7), ",12*3f\r");
  EXPECT_EQ(port->take(1), "\n");
  // The rest follows as it arrives; there is no second line feed to wait for.
  std::string rest;
  while (rest.size() < 4 && port->wait(-1, kSafety) == WaitResult::Ready) rest += port->take(100);
  EXPECT_EQ(rest, "$RSA");
  // This wait is meant to run out, hence the short limit.
  EXPECT_EQ(port->wait('\n', 50), WaitResult::Timeout);
  EXPECT_EQ(port->take(10), "");
}

TEST_F(SerialPortTest, WriteReachesTheDevice) {
  ASSERT_TRUE(port->write("1\r\n"));
  // A successful write does not mean the device has read the bytes yet, so the test waits for
  // them. Comparing the whole text also shows that "\r\n" was not altered on the way.
  EXPECT_TRUE(device->waitForReceived([](const std::string& r) { return r == "1\r\n"; }, kSafety));
}

TEST_F(SerialPortTest, StopEventEndsTheWait) {
  Event stop(Event::Reset::Manual);
  stop.set();
  // The event was set before the wait began and still ends it.
  EXPECT_EQ(port->wait('\n', kSafety, &stop), WaitResult::Stopped);
  EXPECT_TRUE(stop.isSet());  // it stays set until reset
  stop.reset();
  EXPECT_FALSE(stop.isSet());

  // The thread may set the event before or during the wait. Both must end as Stopped, because a
  // manual event stays set.
  std::thread stopper([&] { stop.set(); });
  EXPECT_EQ(port->wait('\n', kSafety, &stop), WaitResult::Stopped);
  stopper.join();
}

TEST_F(SerialPortTest, WakeEventEndsTheWaitWithoutBeingTaken) {
  Event wake(Event::Reset::Auto);
  std::thread waker([&] { wake.set(); });
  // The wait reports the wake but leaves the event set; take() below then clears it, so the second
  // take() finds nothing.
  EXPECT_EQ(port->wait('\n', kSafety, nullptr, &wake), WaitResult::Woken);
  waker.join();
  // The caller takes it, once.
  EXPECT_TRUE(wake.take());
  EXPECT_FALSE(wake.take());
}

TEST_F(SerialPortTest, HangUpDuringAWaitEndsItAndEveryLaterWait) {
  // The keep-alive gets no reply, so nothing but the hang-up can end the wait.
  std::thread peer([&] {
    // Hanging up only after the bytes have arrived keeps the write in the main thread from meeting
    // a line that is already dead.
    if (device->waitForReceived([](const std::string& r) { return r == "1\r\n"; }, kSafety))
      device->hangUp();
  });
  ASSERT_TRUE(port->write("1\r\n"));
  EXPECT_EQ(port->wait('\n', kSafety), WaitResult::HangUp);
  peer.join();
  EXPECT_TRUE(port->hungUp());
  // No second round of polling on a dead line: the answer is at hand.
  Event stop(Event::Reset::Manual);
  // The stop event is not set, so the hang-up is the one thing that can end this wait.
  EXPECT_EQ(port->wait('\n', kSafety, &stop), WaitResult::HangUp);
  EXPECT_EQ(port->wait(-1, -1), WaitResult::HangUp);
  EXPECT_FALSE(port->write("1\r\n"));
  EXPECT_EQ(port->take(10), "");
}

TEST_F(SerialPortTest, BytesReceivedBeforeTheHangUpAreStillHandedOut) {
  device->sendRaw("$RNM,OK*");
  // With -1 in place of a character any byte ends the wait, which is needed as this text has no
  // line feed. It also makes sure that something has arrived before the hang-up.
  ASSERT_EQ(port->wait(-1, kSafety), WaitResult::Ready);
  device->hangUp();
  EXPECT_EQ(port->wait('\n', kSafety), WaitResult::HangUp);
  std::string got = port->take(100);
  // The hang-up may cut the text short, so what was received is compared with a start of equal
  // length: "$RNM" would be checked against the first 4 characters.
  EXPECT_EQ(got, std::string("$RNM,OK*").substr(0, got.size()));
  EXPECT_FALSE(got.empty());
}

TEST_F(SerialPortTest, PurgeDropsWhatHasArrived) {
  device->sendRaw("$ERR*00\r\n");
  // Waiting for the line feed ensures that the whole reply is in before the purge; a late byte
  // would otherwise turn up after it and fail the checks.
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
