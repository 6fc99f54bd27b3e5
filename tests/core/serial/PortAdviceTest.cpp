// What the user is told when a device cannot be opened, checked on real files
// and devices: permissions as an ordinary user sees them (a child dropped to
// "nobody"), a device held by another process, links that lead nowhere,
// paths that are no serial device, and ports with no hardware behind them.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/serial/PortAdvice.h"
#include "core/serial/SerialPort.h"
#include "support/DeviceFixture.h"
#include "support/FakeTree.h"
#include "support/OrdinaryUser.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What SerialPort::open tells about path: reason, a line break, the fix.
std::string adviceFor(const std::string& path, const SystemRoots& roots = {}) {
  // With the default roots the advice comes from the real system; a test that passes the roots of
  // a FakeTree decides itself which devices and processes the advice can see.
  OpenFailure failure;
  SerialPort* port = SerialPort::open(path, failure, roots);
  // A port that opens belongs to the caller, so it is deleted here, and the fixed word "opened"
  // stands in for the advice.
  if (port) {
    delete port;
    return "opened";
  }
  // Reason and fix go into one text, so that a test can look for words of either and a child
  // process has one string to hand back.
  return failure.reason + "\n" + failure.fix;
}

// A pseudo-terminal made here, not by the simulated device: this process holds
// only its master, so that the slave is held by nobody but whom a test lets.
class Pty {
 public:
  // Each step must succeed before the next: the slave can be opened only after grantpt and
  // unlockpt. If one fails, path_ stays empty, which the tests check before they go on. O_NOCTTY
  // keeps the new terminal from becoming the controlling one of this process.
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    char name[128] = {};
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 &&
        ::ptsname_r(master_, name, sizeof name) == 0)
      path_ = name;
  }
  ~Pty() { closeMaster(); }
  const std::string& path() const { return path_; }
  // Hangs up the slave side. Setting master_ to -1 makes a second call do nothing, so the
  // destructor cannot close a descriptor number that has meanwhile been given to something else.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// The tree lives inside the temporary folder and is built from its path, so dir has to be declared
// before tree.
class PortAdviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must be open to the unprivileged child.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  }
  TempDir dir;
  FakeTree tree{dir.path()};
};

struct PermissionCase {
  const char* name;
  const char* owner;  // "root" or "nobody"
  const char* group;
  // Only the permission bits; chmod sets them, while the file type comes from the node that the
  // test makes.
  unsigned mode;
  std::vector<std::string> childGroups;  // supplementary groups of the child
  // Every text in says must occur in the advice and no text in neverSays may. The second list
  // catches advice that would be useless or harmful, such as joining the group "root".
  std::vector<std::string> says;
  std::vector<std::string> neverSays;
};

// The advice depends on who could open the node. With 0660 and root:dialout the group can read and
// write, so joining it is the fix; with 0640 the group can only read, so the advice falls back to
// the administrator, as it does for 0600. In the last case the child is in the group already, gets
// past the permissions and meets the next check instead.
TEST_F(PortAdviceTest, PermissionAdviceFitsOwnerGroupAndMode) {
  const PermissionCase cases[] = {
      {"the group may use it: join it",
       "root",
       "dialout",
       0660,
       {},
       {"Permission denied", "group \"dialout\"", "crw-rw---- root:dialout",
        "sudo usermod -aG dialout $USER", "log out and in again"},
       {"udev", "administrator"}},
      {"only the owner may use it: an administrator must change that",
       "root",
       "root",
       0600,
       {},
       {"Permission denied", "Only its owner \"root\" may read and write it",
        "crw------- root:root", "administrator", "udev rule", "KERNEL==\"ttyUSB9\""},
       {"usermod", "Join", "group \"root\""}},
      {"root's group is never a group to join",
       "root",
       "root",
       0660,
       {},
       {"Only its owner \"root\"", "administrator", "udev rule"},
       {"usermod", "Join"}},
      {"a group that may only read is no way in",
       "root",
       "dialout",
       0640,
       {},
       {"Only its owner \"root\"", "administrator"},
       {"usermod", "Join"}},
      {"nobody may use it",
       "nobody",
       "dialout",
       0000,
       {},
       {"Nobody may read and write it", "administrator"},
       {"usermod"}},
      {"a member of the group gets past the permissions",
       "root",
       "dialout",
       0660,
       {"dialout"},
       {"is a device, but not a serial port"},
       {"Permission denied"}},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  // A device node of its own (with the numbers of /dev/null), whose owner and
  // mode the test may change: a regular file is refused before its
  // permissions matter, for it is never a serial port.
  const std::string path = dir.file("ttyUSB9");
  // One node serves all cases. The mode given here does not matter, for each case sets its own
  // owner, group and mode before it asks for advice.
  ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << std::strerror(errno);
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    struct passwd* owner = ::getpwnam(c.owner);
    struct group* group = ::getgrnam(c.group);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(::chown(path.c_str(), owner->pw_uid, group->gr_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // The open has to happen in a process without root's rights, because root passes the
    // permission checks whatever the mode is.
    const OrdinaryUserRun child =
        runAsOrdinaryUser([&] { return adviceFor(path); }, {.groups = c.childGroups});
    ASSERT_TRUE(child.passed) << child.failure;
    for (const std::string& text : c.says) EXPECT_THAT(child.output, HasSubstr(text));
    for (const std::string& text : c.neverSays) EXPECT_THAT(child.output, Not(HasSubstr(text)));
  }
}

struct PathCase {
  const char* name;
  std::string path;
  std::vector<std::string> says;
};

// The paths lie in the fake tree except /dev/null, which has to be a real character device. All of
// them get the roots of the tree, so the devices listed as present do not depend on the machine.
TEST_F(PortAdviceTest, PathsThatLeadToNoSerialDeviceSayWhatTheyAre) {
  tree.file("dev/ttyUSB0");
  // The target is relative to the folder of the link: from dev/serial/by-id it leads to
  // dev/ttyUSB7, which is never made.
  tree.link("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0", "../../ttyUSB7");
  tree.file("plain-file", "not a tty");
  tree.folder("a-folder");
  // The full stop belongs to the expectation. With it ttyUSB0 must be the whole list, so the
  // dangling by-id link may not appear as a present device.
  const std::string present = "Serial devices present: " + tree.at("dev/ttyUSB0") + ".";
  const PathCase cases[] = {
      {"a by-id link that points nowhere",
       tree.at("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0"),
       {"The link leads to ../../ttyUSB7, which does not exist", "unplugged", present}},
      {"a path that does not exist",
       tree.at("dev/ttyUSB3"),
       {"No such device", present, "Choose one in Settings"}},
      {"a regular file", tree.at("plain-file"), {"regular file, not a serial device", present}},
      {"a folder", tree.at("a-folder"), {"is a folder, not a serial device"}},
      {"a device that is no serial port", "/dev/null", {"is a device, but not a serial port"}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string advice = adviceFor(c.path, tree.roots());
    for (const std::string& text : c.says) EXPECT_THAT(advice, HasSubstr(text));
  }
}

// A pseudo-terminal plays the serial port, and the fake sysfs says which UART it has. Type 4 lets
// the open succeed and type 0 makes the same device fail, so the difference comes from sysfs
// alone.
TEST_F(PortAdviceTest, SerialPortWithAnUnknownUartHasNoHardware) {
  Pty pty;
  ASSERT_FALSE(pty.path().empty());
  struct stat info {};
  ASSERT_EQ(::stat(pty.path().c_str(), &info), 0);
  // The sysfs entry is found by device numbers and not by name. A slave with the numbers 136:5,
  // for instance, is looked up under sys/dev/char/136:5.
  const std::string numbers =
      std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
  tree.file("sys/dev/char/" + numbers + "/type", "4\n");
  EXPECT_EQ(adviceFor(pty.path(), tree.roots()), "opened") << "a known UART opens";

  tree.file("sys/dev/char/" + numbers + "/type", "0\n");
  const std::string advice = adviceFor(pty.path(), tree.roots());
  EXPECT_THAT(advice, HasSubstr("no hardware behind this device"));
  EXPECT_THAT(advice, HasSubstr("the kernel knows no UART for it"));
  EXPECT_THAT(advice, HasSubstr("Serial devices present: none."));
}

// Covers the error that shows only after a successful open: the same call with the same settings
// works while the master is open and fails with EIO once it is closed.
TEST_F(PortAdviceTest, ConfiguringALineWithNothingBehindItFailsWithEio) {
  Pty pty;
  OpenFailure failure;
  std::unique_ptr<SerialPort> port(SerialPort::open(pty.path(), failure));
  ASSERT_NE(port, nullptr) << failure.reason;
  EXPECT_TRUE(port->configure(LineSettings{}));
  EXPECT_EQ(port->lastError(), 0);
  pty.closeMaster();  // the line goes away under the open port
  EXPECT_FALSE(port->configure(LineSettings{}));
  EXPECT_EQ(port->lastError(), EIO);

  // The open succeeded, so the error is put in by hand to see that EIO leads to the same reason as
  // an unknown UART.
  failure.error = EIO;
  adviseOpenFailure(failure);
  EXPECT_THAT(failure.reason, HasSubstr("no hardware behind this device"));
}

// Feeds EBUSY straight into adviseOpenFailure, so nothing has to hold a device. The holder is
// found by the links under <pid>/fd in a fake /proc that lead to the path.
TEST_F(PortAdviceTest, BusyNamesTheProcessesThatHoldTheDevice) {
  tree.file("dev/ttyUSB0");
  struct Case {
    const char* name;
    std::string holderPid;  // empty: no holder in the fake /proc
    std::vector<std::string> says;
  };
  // The second case uses the number of this very process, and the advice must then say "this
  // program" although comm still reads minicom. With no holder to be found, the advice gives a
  // command to look for one.
  const Case cases[] = {
      {"another program", "4242", {"held by minicom (process 4242)", "Close that program"}},
      {"this program",
       std::to_string(::getpid()),
       {"held by this program (process " + std::to_string(::getpid()) + ")"}},
      {"nobody to be seen", "", {"cannot see", "sudo fuser -v " + tree.at("dev/ttyUSB0")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh /proc for each case; in a shared one the holder of an earlier case would still be
    // there for the next.
    TempDir procDir;
    FakeTree proc(procDir.path());
    // Two entries that must not confuse the search: a folder whose name is no process number, and
    // a process 1 that holds /dev/null rather than the device asked about.
    proc.file("self/comm", "not a process\n");
    proc.file("1/comm", "init\n");
    proc.link("1/fd/0", "/dev/null");
    if (!c.holderPid.empty()) {
      proc.file(c.holderPid + "/comm", "minicom\n");
      proc.link(c.holderPid + "/fd/3", tree.at("dev/ttyUSB0"));
    }
    SystemRoots roots = tree.roots();
    roots.proc = procDir.path();
    OpenFailure failure;
    failure.path = tree.at("dev/ttyUSB0");
    failure.error = EBUSY;
    adviseOpenFailure(failure, roots);
    EXPECT_EQ(failure.reason, "Device or resource busy");
    for (const std::string& text : c.says) EXPECT_THAT(failure.fix, HasSubstr(text));
  }
}

// The same advice with a real second process and the real /proc. The order matters: the child
// opens the port and reports, the parent asks for advice twice while the port is held, and only
// then lets the child go.
TEST_F(PortAdviceTest, BusyNamesARealHolderWhereItCanBeSeen) {
  Pty pty;
  ASSERT_FALSE(pty.path().empty());
  // The first pipe tells the parent that the child has tried to open the port, the second tells
  // the child that it may end.
  int opened[2], release[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The name set by prctl is what /proc shows in comm, and thus what the advice should give. The
  // child leaves by _exit, so it does not run the exit handlers or flush the output buffers copied
  // from the parent.
  if (holder == 0) {
    ::prctl(PR_SET_NAME, "port-holder");
    OpenFailure failure;
    SerialPort* port = SerialPort::open(pty.path(), failure);
    const char status = port ? 'y' : 'n';
    [[maybe_unused]] auto w = ::write(opened[1], &status, 1);
    char go;
    // Blocks until the parent writes its byte, which keeps the port open in the meantime.
    [[maybe_unused]] auto r = ::read(release[0], &go, 1);
    delete port;
    ::_exit(0);
  }
  ::close(opened[1]);
  ::close(release[0]);
  char status = 0;
  // Without this wait the parent could ask before the child holds the port, and its own open would
  // succeed.
  ASSERT_EQ(::read(opened[0], &status, 1), 1);
  ASSERT_EQ(status, 'y');

  const std::string seen = adviceFor(pty.path());
  // An ordinary user cannot look into another user's processes.
  ASSERT_EQ(::chmod(pty.path().c_str(), 0666), 0);
  // The mode 0666 set just before lets the ordinary user past the permissions; otherwise the
  // answer could be "Permission denied" and never get as far as "busy".
  const OrdinaryUserRun hidden = runAsOrdinaryUser([&] { return adviceFor(pty.path()); });

  // The child is released and reaped before the texts are checked, so a failing check leaves no
  // process behind.
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int childStatus = 0;
  ASSERT_EQ(::waitpid(holder, &childStatus, 0), holder);
  ::close(opened[0]);
  ::close(release[1]);

  EXPECT_THAT(seen, HasSubstr("busy"));
  EXPECT_THAT(seen, HasSubstr("held by port-holder (process " + std::to_string(holder) + ")"));
  ASSERT_TRUE(hidden.passed) << hidden.failure;
  // Only root can switch to another user. Without root the second run may see the holder after
  // all, so nothing is expected of its text.
  if (::geteuid() == 0) {
    EXPECT_THAT(hidden.output, HasSubstr("busy"));
    EXPECT_THAT(hidden.output, HasSubstr("cannot see"));
    EXPECT_THAT(hidden.output, Not(HasSubstr("port-holder")));
  }
}

// The first character gives the file type and the nine after it the rights of owner, group and
// others; with no permission bits set there are nine dashes.
TEST(ModeText, ShowsTypeAndRights) {
  EXPECT_EQ(modeText(S_IFCHR | 0660), "crw-rw----");
  EXPECT_EQ(modeText(S_IFREG | 0644), "-rw-r--r--");
  EXPECT_EQ(modeText(S_IFDIR | 0755), "drwxr-xr-x");
  EXPECT_EQ(modeText(S_IFCHR), "c---------");
}

}  // namespace
}  // namespace tovral::test
