#include "support/OrdinaryUser.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace tovral::test {

namespace {

// Failed parts of the running test so far; the child counts only its own.
int failedParts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return 0;
  const ::testing::TestResult* result = info->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++failed;
  return failed;
}

void giveTo(const std::string& path, uid_t uid, gid_t gid) {
  if (::lchown(path.c_str(), uid, gid) != 0) std::perror(("lchown " + path).c_str());
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
    if (::lchown(entry.path().c_str(), uid, gid) != 0) std::perror(entry.path().c_str());
}

// In the child: become the ordinary user for good, or end the child.
void dropPrivileges(const std::vector<std::string>& handOver) {
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* user = ::getpwnam(kOrdinaryUser)) {
    uid = user->pw_uid;
    gid = user->pw_gid;
  }
  for (const auto& path : handOver) giveTo(path, uid, gid);
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    std::perror("dropping to an ordinary user");
    std::fflush(nullptr);
    ::_exit(3);
  }
  // A body that still had root's powers would prove nothing.
  if (::geteuid() == 0 || ::setuid(0) == 0) {
    std::fprintf(stderr, "the child is still root\n");
    std::fflush(nullptr);
    ::_exit(3);
  }
}

// Runs the body and tells whether it added a failure; an escaping exception counts.
bool runBody(const std::function<void()>& body) {
  const int before = failedParts();
  try {
    body();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception escaped the body: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "exception escaped the body";
  }
  return failedParts() == before;
}

}  // namespace

OrdinaryUserRun runAsOrdinaryUser(const std::function<void()>& body,
                                  const std::vector<std::string>& handOver) {
  OrdinaryUserRun run;
  if (::geteuid() != 0) {
    run.passed = runBody(body);
    if (!run.passed) run.failure = "the body failed (see above)";
    return run;
  }
  std::fflush(nullptr);  // nothing buffered is printed twice
  const pid_t child = ::fork();
  if (child < 0) {
    run.failure = "fork failed";
    return run;
  }
  if (child == 0) {
    dropPrivileges(handOver);
    const bool passed = runBody(body);
    std::fflush(nullptr);
    ::_exit(passed ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      run.failure = "waitpid failed";
      return run;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.passed = true;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    run.failure = std::string("the child could not become ") + kOrdinaryUser;
  } else if (WIFEXITED(status)) {
    run.failure = std::string("the body failed as ") + kOrdinaryUser + " (see above)";
  } else {
    run.failure = "the child died of signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}

}  // namespace tovral::test
