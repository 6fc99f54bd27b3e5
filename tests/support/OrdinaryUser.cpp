#include "support/OrdinaryUser.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace tovral::test {

namespace {

constexpr int kCouldNotDrop = 3;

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

// In the child: becomes the ordinary user for good. Returns why not, or empty.
std::string dropPrivileges(const OrdinaryUserSetup& setup) {
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* user = ::getpwnam(kOrdinaryUser)) {
    uid = user->pw_uid;
    gid = user->pw_gid;
  }
  std::vector<gid_t> groups;
  for (const std::string& name : setup.groups) {
    const group* g = ::getgrnam(name.c_str());
    if (!g) return "no group " + name;
    groups.push_back(g->gr_gid);
  }
  for (const auto& path : setup.handOver) giveTo(path, uid, gid);
  if (::setgroups(groups.size(), groups.data()) != 0)
    return std::string("setgroups: ") + std::strerror(errno);
  if (::setgid(gid) != 0) return std::string("setgid: ") + std::strerror(errno);
  if (::setuid(uid) != 0) return std::string("setuid: ") + std::strerror(errno);
  // A body that still had root's powers would prove nothing.
  if (::geteuid() == 0 || ::setuid(0) == 0) return "the child is still root";
  return {};
}

// Runs the body and tells whether it added a failure; an escaping exception counts.
bool runBody(const std::function<std::string()>& body, std::string& output) {
  const int before = failedParts();
  try {
    output = body();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception escaped the body: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "exception escaped the body";
  }
  return failedParts() == before;
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string readAll(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

OrdinaryUserRun runAsOrdinaryUserWithOutput(const std::function<std::string()>& body,
                                            const OrdinaryUserSetup& setup) {
  OrdinaryUserRun run;
  if (::geteuid() != 0) {
    run.passed = runBody(body, run.output);
    if (!run.passed) run.failure = "the body failed (see above)";
    return run;
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    run.failure = "pipe failed";
    return run;
  }
  std::fflush(nullptr);  // nothing buffered is printed twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    run.failure = "fork failed";
    return run;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string problem = dropPrivileges(setup);
    if (!problem.empty()) {
      writeAll(pipeFds[1], problem);
      ::_exit(kCouldNotDrop);
    }
    std::string output;
    const bool passed = runBody(body, output);
    writeAll(pipeFds[1], output);
    std::fflush(nullptr);
    ::_exit(passed ? 0 : 1);
  }
  ::close(pipeFds[1]);
  const std::string sent = readAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      run.failure = "waitpid failed";
      return run;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.passed = true;
    run.output = sent;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kCouldNotDrop) {
    run.failure = std::string("the child could not become ") + kOrdinaryUser + ": " + sent;
  } else if (WIFEXITED(status)) {
    run.failure = std::string("the body failed as ") + kOrdinaryUser + " (see above)";
  } else {
    run.failure = "the child died of signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}

}  // namespace tovral::test
