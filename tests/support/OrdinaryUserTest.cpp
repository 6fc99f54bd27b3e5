// The helpers that run part of a test in a child: as an ordinary user, as CI
// (root) needs, or in a working directory of its own.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/ChildRun.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"

namespace tovral::test {
namespace {

// As root, the temporary directory belongs to root, so the body could not write there without
// handOver. A forked child shares files with its parent but not memory, which is why the last
// check reads the file back from disk.
TEST(OrdinaryUser, BodyRunsWithoutRootsPowers) {
  TempDir dir;
  const OrdinaryUserRun run = runAsOrdinaryUser(
      [&] {
        EXPECT_NE(::geteuid(), 0u);
        // Readable by root and the group shadow only.
        errno = 0;
        // EACCES tells a refusal from a missing file, which would give ENOENT and prove nothing
        // about rights.
        EXPECT_LT(::open("/etc/shadow", O_RDONLY | O_CLOEXEC), 0);
        EXPECT_EQ(errno, EACCES);
        // What was handed over is the user's own.
        dir.write("mine.txt", "written as an ordinary user");
        EXPECT_TRUE(dir.exists("mine.txt"));
      },
      {.handOver = {dir.path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_EQ(dir.read("mine.txt"), "written as an ordinary user");
}

TEST(OrdinaryUser, TextTheBodyReturnsReachesTheParent) {
  const OrdinaryUserRun run =
      runAsOrdinaryUser([] { return "uid " + std::to_string(::geteuid()); });
  EXPECT_TRUE(run.passed) << run.failure;
  // The child formats its own effective uid, so "uid 0" would mean the body still ran as root.
  EXPECT_NE(run.output, "uid 0");
  EXPECT_TRUE(run.output.starts_with("uid ")) << run.output;
}

TEST(OrdinaryUser, TheUserGetsTheGroupsAskedFor) {
  const group* dialout = ::getgrnam("dialout");
  // Checked before the skip, so a machine without this group fails the test even for an ordinary
  // user.
  ASSERT_NE(dialout, nullptr);
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the user a group";
  const OrdinaryUserRun run = runAsOrdinaryUser(
      [&] {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        // Exactly one group shows that root's own supplementary groups are gone as well as that
        // the new one is there. With more than 64 groups getgroups returns -1, which fails here
        // too.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(groups[0], dialout->gr_gid);
      },
      {.groups = {"dialout"}});
  EXPECT_TRUE(run.passed) << run.failure;
}

TEST(OrdinaryUser, AGroupThatDoesNotExistIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "an ordinary user runs the body in place";
  // The body is empty, so the failure can only come from setting up the user.
  const OrdinaryUserRun run = runAsOrdinaryUser([] {}, {.groups = {"no-such-group-here"}});
  EXPECT_FALSE(run.passed);
  EXPECT_NE(run.failure.find("no group no-such-group-here"), std::string::npos) << run.failure;
}

void failingBody() {
  ADD_FAILURE() << "a failure inside the body";
}

void throwingBody() {
  throw std::runtime_error("thrown by the body");
}

TEST(OrdinaryUser, AFailureInTheBodyFailsTheRun) {
  // As root the failure stays in the child, and the parent gets a general message in run.failure.
  // In place it would count against this test, so EXPECT_NONFATAL_FAILURE catches it and requires
  // exactly one failure with that text.
  if (::geteuid() == 0) {
    // The child reports it; the parent sees only the result.
    const OrdinaryUserRun run = runAsOrdinaryUser(failingBody);
    EXPECT_FALSE(run.passed);
    EXPECT_NE(run.failure.find("the body failed as nobody"), std::string::npos) << run.failure;
  } else {
    // Run in place, the failure is this test's own.
    EXPECT_NONFATAL_FAILURE(runAsOrdinaryUser(failingBody), "a failure inside the body");
  }
}

TEST(OrdinaryUser, AnExceptionEscapingTheBodyFailsTheRun) {
  if (::geteuid() == 0) {
    EXPECT_FALSE(runAsOrdinaryUser(throwingBody).passed);
  } else {
    // This passes only if the helper turns the exception into a non-fatal failure that carries its
    // text.
    EXPECT_NONFATAL_FAILURE(runAsOrdinaryUser(throwingBody), "thrown by the body");
  }
}

TEST(InDirectory, TheBodyRunsThereAndTheTestStaysWhereItIs) {
  TempDir there;
  there.write("marker", "here");
  const std::string start = std::filesystem::current_path().string();
  const ChildRun run = runInDirectory(there.path(), [] {
    // The relative name is found only if the child's working directory really changed.
    EXPECT_TRUE(std::filesystem::exists("marker"));
    return std::filesystem::current_path().string();
  });
  EXPECT_TRUE(run.passed) << run.failure;
  // current_path gives the path with symbolic links resolved, so the two match only when
  // there.path() holds none.
  EXPECT_EQ(run.output, there.path());
  EXPECT_EQ(std::filesystem::current_path().string(), start);
}

TEST(InDirectory, ADirectoryThatCannotBeEnteredFailsTheRun) {
  TempDir top;
  const ChildRun run = runInDirectory(top.file("missing"), [] { return "ran"; });
  EXPECT_FALSE(run.passed);
  EXPECT_NE(run.failure.find("could not enter " + top.file("missing")), std::string::npos)
      << run.failure;
  // The body would have returned "ran"; empty output shows it was not run in some other directory
  // instead.
  EXPECT_EQ(run.output, "");
}

TEST(InDirectory, AFailureInTheBodyFailsTheRun) {
  TempDir there;
  const ChildRun run = runInDirectory(there.path(), [] { ADD_FAILURE() << "in the child"; });
  EXPECT_FALSE(run.passed);
  EXPECT_NE(run.failure.find("the body failed in " + there.path()), std::string::npos)
      << run.failure;
}

}  // namespace
}  // namespace tovral::test
