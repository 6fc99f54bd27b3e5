// Runs part of a test in a forked child, for what must not touch the test's
// own process: a body that drops root's powers, or one that needs another
// working directory. The body uses the usual EXPECT and ASSERT macros; the
// child prints its failures and the parent learns whether there were any. A
// body may return text, which the parent gets back. The child ends without
// running destructors of the parent's objects.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>

namespace tovral::test {

// What the parent learns of the body.
struct ChildRun {
  bool passed = false;  // the body ran and added no failure
  std::string failure;  // why not, for the parent's message
  std::string output;   // what the body returned, for a body that returns text
};

// How the child gets ready, and how the parent words its failures.
struct ChildSetup {
  // Runs in the child before the body; returns why it could not, or empty.
  std::function<std::string()> prepare;
  std::string preparing;  // "become nobody": "the child could not <preparing>: <why>"
  std::string as;         // "as nobody": "the body failed <as> (see above)"
};

// Runs the body in the child once setup.prepare has run there.
inline ChildRun runInChildWithOutput(const std::function<std::string()>& body,
                                     const ChildSetup& setup);

// Runs body in place; true when it added no failure (an escaping exception counts).
inline bool runBodyInPlace(const std::function<std::string()>& body, std::string& output);

// A body as one that returns text.
template <class Body>
std::function<std::string()> textBody(Body& body) {
  if constexpr (std::is_void_v<std::invoke_result_t<Body&>>)
    return [&body] {
      body();
      return std::string();
    };
  else
    return [&body] { return std::string(body()); };
}

// Makes directory the working directory; returns why not, or empty.
inline std::string enterDirectory(const std::string& directory);

// Runs body in a child whose working directory is `directory`: for what the
// program by design looks for in its working directory. The test's own
// process stays where it is.
template <class Body>
ChildRun runInDirectory(const std::string& directory, Body&& body) {
  return runInChildWithOutput(textBody(body), {[directory]() -> std::string {
                                                 if (directory.empty()) return "no directory";
                                                 return enterDirectory(directory);
                                               },
                                               "enter " + directory, "in " + directory});
}

namespace child {

inline constexpr int kCouldNotPrepare = 3;

// Failed parts of the running test so far; the child counts only its own.
inline int failedParts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return 0;
  const ::testing::TestResult* result = info->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++failed;
  return failed;
}

inline void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

inline std::string readAll(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace child

inline bool runBodyInPlace(const std::function<std::string()>& body, std::string& output) {
  const int before = child::failedParts();
  try {
    output = body();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception escaped the body: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "exception escaped the body";
  }
  return child::failedParts() == before;
}

inline std::string enterDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) return std::strerror(errno);
  return {};
}

inline ChildRun runInChildWithOutput(const std::function<std::string()>& body,
                                     const ChildSetup& setup) {
  ChildRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    run.failure = "pipe failed";
    return run;
  }
  std::fflush(nullptr);  // nothing buffered is printed twice
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    run.failure = "fork failed";
    return run;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    const std::string problem = setup.prepare ? setup.prepare() : std::string();
    if (!problem.empty()) {
      child::writeAll(pipeFds[1], problem);
      ::_exit(child::kCouldNotPrepare);
    }
    std::string output;
    const bool passed = runBodyInPlace(body, output);
    child::writeAll(pipeFds[1], output);
    std::fflush(nullptr);
    ::_exit(passed ? 0 : 1);
  }
  ::close(pipeFds[1]);
  const std::string sent = child::readAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      run.failure = "waitpid failed";
      return run;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.passed = true;
    run.output = sent;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == child::kCouldNotPrepare) {
    run.failure = "the child could not " + setup.preparing + ": " + sent;
  } else if (WIFEXITED(status)) {
    run.failure = "the body failed " + setup.as + " (see above)";
  } else {
    run.failure = "the child died of signal " + std::to_string(WTERMSIG(status));
  }
  return run;
}

}  // namespace tovral::test
