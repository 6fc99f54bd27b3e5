// The file store: what it replaces, what it refuses and leaves untouched, and
// that no temporary file outlives a failure, an exception or a signal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/FileStore.h"
#include "core/files/IniStore.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"

namespace tovral {
namespace {

using test::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Exercises storeFile, checkStoreTarget, PendingFile and writeIniWhole on real files in a
// temporary folder. The rule behind the tests is that a target holds either its whole old content
// or the whole new one, and that a failure the program survives leaves no temporary file.
// Snapshots and folder listings taken before and after an attempt show this. Permission cases run
// as an ordinary user, because root is not stopped by file modes, and the size limit and the
// signals are applied to a forked child so that the test program itself is spared.
const std::string kOld = "the old content, which must survive\r\n";
const std::string kNew = "PIN=1234\r\nPassword=secret\r\n";

// Names in a folder, hidden ones included.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The directory iterator gives names in no fixed order, so they are sorted to make lists
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Follows links and keeps only the permission bits. A path that cannot be examined gives 0, which
// differs from the modes the tests expect.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The mask can only be read by setting it, so it is changed for a moment and put back. A file
// created by another thread in between would get the wrong mode.
mode_t processUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// What stands at a path, to show it untouched: its kind, inode and content.
struct Snapshot {
  // Stays false for a missing path, so two snapshots of a path that never existed compare equal.
  bool exists = false;
  mode_t mode = 0;
  // Shows a file that was replaced by another with the same content and mode, which the other
  // fields would miss.
  ino_t inode = 0;
  std::string content;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const std::string& path) {
  Snapshot s;
  struct stat st {};
  // lstat looks at a link itself, so a link replaced by a regular file shows up as a change.
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.mode = st.st_mode;
  s.inode = st.st_ino;
  // Only regular files are opened: opening a FIFO for reading would block until a writer came.
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    s.content.assign(std::istreambuf_iterator<char>(in), {});
  }
  return s;
}

// ---- Refused targets ---------------------------------------------------------

struct RefusedCase {
  const char* legend;
  // Makes what stands there; returns the path the user names.
  std::function<std::string(const TempDir&)> prepare;
  bool asOrdinaryUser;  // permissions that do not stop root
  // Matched as a part of the reason, so a case can leave out what varies, such as the folder's
  // name.
  const char* reason;   // in the failure's reason
};

std::string makeFifo(const TempDir& dir) {
  const std::string path = dir.file("pipe");
  EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
  return path;
}

std::string makeSocket(const TempDir& dir) {
  const std::string path = dir.file("sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and one byte is held back, so the path stays terminated. A path
  // too long for sun_path would be cut, and the socket would then be bound under another name.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // Closing the descriptor does not remove the name bound in the folder, so the socket file is
  // still there for the test.
  return path;
}

const RefusedCase kRefused[] = {
    {"a directory",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.file("folder.txt"));
       return d.file("folder.txt");
     },
     false, "it is a directory, not a regular file"},
    {"a device node", [](const TempDir&) { return std::string("/dev/null"); }, false,
     "it is a device node, not a regular file"},
    {"a link to a device node",
     [](const TempDir& d) {
       std::filesystem::create_symlink("/dev/null", d.file("null-link"));
       return d.file("null-link");
     },
     false, "it is a device node, not a regular file"},
    {"a FIFO", makeFifo, false, "it is a FIFO (named pipe), not a regular file"},
    {"a socket", makeSocket, false, "it is a socket, not a regular file"},
    {"a missing folder", [](const TempDir& d) { return d.file("missing/x.txt"); }, false,
     "No such file or directory"},
    {"a file in place of a folder",
     [](const TempDir& d) {
       d.write("plain", kOld);
       return d.file("plain/x.txt");
     },
     false, "Not a directory"},
    {"a link loop",
     [](const TempDir& d) {
       // Each link names the other, so following either never reaches a file. A link can be made
       // before its target exists, which allows the first of the two.
       std::filesystem::create_symlink(d.file("b"), d.file("a"));
       std::filesystem::create_symlink(d.file("a"), d.file("b"));
       return d.file("a");
     },
     false, "Too many levels of symbolic links"},
    {"a read-only file",
     [](const TempDir& d) {
       // Renaming a file over this one would need write permission on the folder only, so the
       // refusal must come from looking at the target's own mode.
       d.write("ro.txt", kOld);
       ::chmod(d.file("ro.txt").c_str(), 0444);
       return d.file("ro.txt");
     },
     true, "Permission denied"},
    {"a writable file in a read-only folder",
     [](const TempDir& d) {
       // The reverse of the case above: the file could be written, but the folder does not let a
       // temporary file be made beside it.
       std::filesystem::create_directory(d.file("ro"));
       d.write("ro/x.txt", kOld);
       ::chmod(d.file("ro").c_str(), 0555);
       return d.file("ro/x.txt");
     },
     true, "Permission denied (no file can be made in the folder"},
};

class RefusedTarget : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTarget, IsLeftUntouchedAndTheMessageNamesItAndWhy) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string path = c.prepare(dir);
  const Snapshot before = snapshot(path);
  const std::vector<std::string> namesBefore = entries(dir.path());
  // Kept in a lambda so that the same checks can run either here or under an ordinary user's
  // identity.
  auto attempt = [&] {
    StoreFailure failure;
    EXPECT_FALSE(storeFile(path, kNew, &failure));
    EXPECT_EQ(failure.path, path);
    EXPECT_THAT(failure.reason, HasSubstr(c.reason));
    EXPECT_EQ(failure.message(), "Cannot write " + path + ": " + failure.reason);
    // The check made in advance, without any content, must give the same reason as the store
    // itself, so that a caller can refuse early with the same words.
    StoreFailure checked;
    EXPECT_FALSE(checkStoreTarget(path, checked));
    EXPECT_EQ(checked.reason, failure.reason);
  };
  if (c.asOrdinaryUser) {
    // The folder is handed over so that only the modes set by the case stand in the way. A
    // snapshot records no owner, so the change of owner does not upset the comparison.
    const test::OrdinaryUserRun run = test::runAsOrdinaryUser(attempt, {.handOver = {dir.path()}});
    EXPECT_TRUE(run.passed) << run.failure;
  } else {
    attempt();
  }
  EXPECT_EQ(snapshot(path), before);
  EXPECT_EQ(entries(dir.path()), namesBefore) << "a temporary file was left";
  // Only the read-only folder case makes this folder. The listing above does not go into
  // subfolders, so it is checked separately, and then made writable again so that its content can
  // be removed.
  if (std::filesystem::exists(dir.file("ro"))) {
    EXPECT_EQ(entries(dir.file("ro")), std::vector<std::string>{"x.txt"});
    ::chmod(dir.file("ro").c_str(), 0755);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTarget, ::testing::ValuesIn(kRefused),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "a FIFO"
                           // becomes aFIFO. Two legends must not become equal once their other
                           // characters are dropped.
                           std::string name;
                           for (const char* p = info.param.legend; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// ---- Replaced targets --------------------------------------------------------

TEST(FileStore, ANewFileGetsTheUsualModeAndNoTemporaryIsLeft) {
  TempDir dir;
  StoreFailure failure;
  ASSERT_TRUE(storeFile(dir.file("new.txt"), kNew, &failure)) << failure.message();
  EXPECT_EQ(dir.read("new.txt"), kNew);
  // The mode a plainly created file would get: with a mask of 022 it is 0644.
  EXPECT_EQ(modeOf(dir.file("new.txt")), 0666 & ~processUmask());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"new.txt"});
  // Relative to the working directory too: no folder in the name.
  const test::ChildRun run = test::runInDirectory(dir.path(), [] {
    StoreFailure why;
    EXPECT_TRUE(storeFile("plain.txt", "x", &why)) << why.message();
  });
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_EQ(dir.read("plain.txt"), "x");
}

TEST(FileStore, AnExistingFileIsReplacedWholeKeepingItsModeAndOwner) {
  TempDir dir;
  // None of these is 0644, the usual mode of a new file, so a store that failed to carry the old
  // mode over would be noticed.
  for (const mode_t mode : {0600, 0640, 0604}) {
    SCOPED_TRACE(mode);
    // Longer than the new content, so a store that wrote over the start of the file would leave a
    // tail behind.
    dir.write("kept.txt", kOld + kOld);
    ASSERT_EQ(::chmod(dir.file("kept.txt").c_str(), mode), 0);
    StoreFailure failure;
    ASSERT_TRUE(storeFile(dir.file("kept.txt"), kNew, &failure)) << failure.message();
    EXPECT_EQ(dir.read("kept.txt"), kNew);
    EXPECT_EQ(modeOf(dir.file("kept.txt")), mode);
  }
  // Root writing a user's file gives it back to the user.
  if (::geteuid() == 0) {
    // Only root may give a file away, hence the condition. The ids are numbers and need no
    // matching account.
    ASSERT_EQ(::chown(dir.file("kept.txt").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(storeFile(dir.file("kept.txt"), kOld));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("kept.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(dir.read("kept.txt"), kOld);
  }
  // A user who owns the folder and the file, as in their own working directory.
  const test::OrdinaryUserRun run = test::runAsOrdinaryUser(
      [&] {
        StoreFailure failure;
        EXPECT_TRUE(storeFile(dir.file("kept.txt"), kNew, &failure)) << failure.message();
      },
      {.handOver = {dir.path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_EQ(dir.read("kept.txt"), kNew);
  // 0604 is the last mode set by the loop, and it has to survive the later stores by root and by
  // the ordinary user.
  EXPECT_EQ(modeOf(dir.file("kept.txt")), 0604u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"kept.txt"});
}

TEST(FileStore, ALinkIsFollowedAndStays) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/target.txt", kOld);
  ASSERT_EQ(::chmod(dir.file("real/target.txt").c_str(), 0600), 0);
  // A relative link to a relative link: each resolved from its own folder.
  std::filesystem::create_symlink("real/target.txt", dir.file("inner"));
  std::filesystem::create_directory(dir.file("links"));
  std::filesystem::create_symlink("../inner", dir.file("links/outer"));
  StoreFailure failure;
  // Goes from links/outer to ../inner and on to real/target.txt. Resolving the second link from
  // the folder of the first, or from the working directory, would miss the target.
  ASSERT_TRUE(storeFile(dir.file("links/outer"), kNew, &failure)) << failure.message();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("links/outer")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("inner")));
  EXPECT_EQ(dir.read("real/target.txt"), kNew);
  EXPECT_EQ(modeOf(dir.file("real/target.txt")), 0600u);
  // The listing is of the target's folder, not the link's, because the temporary file belongs
  // beside the real file.
  EXPECT_EQ(entries(dir.file("real")), std::vector<std::string>{"target.txt"});

  // A link whose target is not there yet: the target is made, the link stays.
  std::filesystem::create_symlink("real/later.txt", dir.file("dangling"));
  ASSERT_TRUE(storeFile(dir.file("dangling"), kOld, &failure)) << failure.message();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
  EXPECT_EQ(dir.read("real/later.txt"), kOld);
}

// ---- The pending file ----------------------------------------------------------

TEST(FileStore, TheTemporaryIsPrivateHiddenBesideTheTargetAndGoesWithoutACommit) {
  TempDir dir;
  dir.write("log.txt", kOld);
  ASSERT_EQ(::chmod(dir.file("log.txt").c_str(), 0644), 0);
  std::string temporary;
  {
    // The inner scope ends without a commit, and the checks after it rely on the destructor having
    // run by then.
    PendingFile file;
    StoreFailure failure;
    ASSERT_TRUE(file.begin(dir.file("log.txt"), failure)) << failure.message();
    ASSERT_TRUE(file.append(kNew, failure));
    temporary = file.temporaryPath();
    EXPECT_THAT(temporary, StartsWith(dir.file(".log.txt.tovral-")));
    // The X's only give the length: the prefix is followed by six characters that differ from run
    // to run.
    EXPECT_EQ(temporary.size(), dir.file(".log.txt.tovral-XXXXXX").size());
    EXPECT_EQ(modeOf(temporary), 0600u) << "the PIN must not be readable by others";
    EXPECT_EQ(dir.read("log.txt"), kOld) << "the old file stays until the commit";
    EXPECT_EQ(file.appended(), kNew.size());
    // An error on the way out: the destructor runs, as for an exception.
  }
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(dir.read("log.txt"), kOld);

  PendingFile file;
  StoreFailure failure;
  // The last argument starts the temporary file with the target's present content, so what is
  // appended lands after the old text.
  ASSERT_TRUE(file.begin(dir.file("log.txt"), failure, true));
  ASSERT_TRUE(file.append(kNew, failure));
  ASSERT_TRUE(file.commit(failure)) << failure.message();
  EXPECT_FALSE(file.active());
  EXPECT_EQ(dir.read("log.txt"), kOld + kNew) << "begun from the old content";
  // The temporary file was 0600, so the commit has to bring back the target's own mode.
  EXPECT_EQ(modeOf(dir.file("log.txt")), 0644u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"log.txt"});
}

TEST(FileStore, ATargetThatBecameADeviceMeanwhileIsNotReplaced) {
  TempDir dir;
  PendingFile file;
  StoreFailure failure;
  ASSERT_TRUE(file.begin(dir.file("out.txt"), failure));
  ASSERT_TRUE(file.append(kNew, failure));
  // The name was free when the write began and is a link to a device at commit time. The check
  // made in begin is therefore not enough, and commit has to look again.
  std::filesystem::create_symlink("/dev/null", dir.file("out.txt"));
  EXPECT_FALSE(file.commit(failure));
  EXPECT_EQ(failure.reason, "it is a device node, not a regular file");
  // The pending file is still in scope here, so the temporary was removed by the failed commit and
  // not by the destructor.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

// A full disk, stood in for by a file-size limit in a child: the store fails
// with the system's reason and the old file stays byte for byte.
TEST(FileStore, AFullDiskLeavesTheOldFile) {
  TempDir dir;
  dir.write("full.txt", kOld);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so neither the rest of the test nor any destructor runs in it.
  // Its verdict reaches the parent as the exit status.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The 64 KiB stored below run into this limit of 4096 bytes. With SIGXFSZ ignored, the write
    // fails with EFBIG instead of ending the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    StoreFailure failure;
    const bool stored = storeFile(dir.file("full.txt"), std::string(64 * 1024, 'x'), &failure);
    ::_exit(!stored && failure.reason == std::strerror(EFBIG) &&
                    failure.path == dir.file("full.txt")
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
  EXPECT_EQ(dir.read("full.txt"), kOld);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"full.txt"});
}

// A program killed while it writes the new content: the old file stays byte
// for byte; a signal that can be caught takes the temporary file with it,
// and kill -9 leaves only a hidden, private one named after the target.
struct KillCase {
  int signal;
  // True only for SIGKILL, which a program cannot catch and so cannot use to clean up.
  bool temporaryLeft;
};

class KilledDuringWrite : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledDuringWrite, LeavesTheOldFile) {
  const KillCase& c = GetParam();
  TempDir dir;
  dir.write("settings.gcf", kOld);
  // The child sends a byte through this pipe once its content is written, so the signal is sure to
  // arrive while a temporary file exists and not before.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // The defaults, as a program that handles none of these signals has them.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    PendingFile file;
    StoreFailure failure;
    // Leaving here closes the pipe without a byte, so the parent's read returns 0 and the test
    // fails at once instead of waiting.
    if (!file.begin(dir.file("settings.gcf"), failure)) ::_exit(2);
    // 64 pieces of 64 KiB make 4 MiB, which is well past what a small buffer could hold back from
    // the file.
    for (int i = 0; i < 64; ++i)
      if (!file.append(std::string(64 * 1024, 'n'), failure)) ::_exit(2);
    (void)!::write(ready[1], "w", 1);
    for (;;) ::pause();  // mid-write, as far as anyone can tell
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own writing end by now. If it were still open, the read would wait
  // forever after a child that ended early.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not start its write";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, c.signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Removing the temporary file must not turn the signal into a normal exit: whoever started the
  // program has to see that it was killed, and by which signal.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "the signal took its course";
  EXPECT_EQ(dir.read("settings.gcf"), kOld);
  std::vector<std::string> names = entries(dir.path());
  if (!c.temporaryLeft) {
    EXPECT_EQ(names, std::vector<std::string>{"settings.gcf"});
    return;
  }
  ASSERT_EQ(names.size(), 2u);
  // The list is sorted and a dot comes before letters, so the hidden file is the first of the two
  // names.
  EXPECT_THAT(names[0], StartsWith(".settings.gcf.tovral-"));
  EXPECT_EQ(modeOf(dir.file(names[0])), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledDuringWrite,
                         ::testing::Values(KillCase{SIGTERM, false}, KillCase{SIGINT, false},
                                           KillCase{SIGHUP, false}, KillCase{SIGKILL, true}),
                         [](const auto& info) {
                           // Gives the short name without SIG, such as TERM, which is a valid test
                           // name. The function is a GNU extension of the C library.
                           return std::string(sigabbrev_np(info.param.signal));
                         });

// ---- Many keys as one change ------------------------------------------------------

TEST(IniStore, AllKeysOrNoneAndTheErrorNamesTheUsersFile) {
  TempDir dir;
  dir.write("x.gcf", "[Other]\r\nK=1\r\n");
  ASSERT_EQ(::chmod(dir.file("x.gcf").c_str(), 0600), 0);
  // By default the callback starts from the file's present content, so the foreign section stays
  // and the new one is added after it.
  writeIniWhole(dir.file("x.gcf"), [](IniFile& ini) {
    ini.writeString("GCF", "e_pin", "1234");
    ini.writeString("GCF", "e_PSW", "secret");
  });
  EXPECT_EQ(dir.read("x.gcf"), "[Other]\r\nK=1\r\n[GCF]\r\ne_pin=1234\r\ne_PSW=secret\r\n");
  EXPECT_EQ(modeOf(dir.file("x.gcf")), 0600u);

  // A writer that fails half-way: nothing of it reaches the file.
  EXPECT_THROW(writeIniWhole(dir.file("x.gcf"),
                             [](IniFile& ini) {
                               ini.writeString("GCF", "e_pin", "9999");
                               // Thrown after one key was already changed. The exception has to
                               // reach the caller, and the changed key must not reach the file.
                               throw IniWriteError("elsewhere", "No space left on device");
                             }),
               IniWriteError);
  EXPECT_EQ(dir.read("x.gcf"), "[Other]\r\nK=1\r\n[GCF]\r\ne_pin=1234\r\ne_PSW=secret\r\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"x.gcf"});

  writeIniWhole(
      dir.file("x.gcf"), [](IniFile& ini) { ini.writeString("GCF", "e_pin", "1"); },
      IniStart::Fresh);
  // A fresh start ignores what the file held: the Other section and the password key are gone, not
  // merged.
  EXPECT_EQ(dir.read("x.gcf"), "[GCF]\r\ne_pin=1\r\n");

  try {
    writeIniWhole("/dev/null", [](IniFile& ini) { ini.writeString("GCF", "e_pin", "1"); });
    // Reached only if nothing was thrown. The exception is caught by hand because both its full
    // text and its bare reason are checked.
    ADD_FAILURE() << "/dev/null was written";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to /dev/null: it is a device node, not a regular file");
    EXPECT_EQ(e.reason(), "it is a device node, not a regular file");
  }
}

}  // namespace
}  // namespace tovral
