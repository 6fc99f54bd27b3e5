/*
 * Starts the command line program as a child process and gathers what it prints and how it ends.
 * startCli sets up a pipe for standard output, a pipe or pseudo-terminal for standard error and,
 * if asked, one for input, then returns the reading ends with the process id. finishCli reads both
 * outputs side by side until they close or the time is up, then reaps the child and closes the
 * descriptors, so it must be called once for each started process. The runCli functions are these
 * two steps in a row.
 */
#include "cli/CliRunner.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace tovral::test {

CliProcess startCli(const std::vector<std::string>& args, bool errorOnTerminal,
                    const std::string* input) {
  int out[2], err[2], in[2] = {-1, -1};
  if (::pipe(out) != 0) return {};
  if (input && ::pipe(in) != 0) return {};
  // With openpty the first descriptor is the controlling side, read by the test, and the second is
  // the terminal the program sees; this is the same order as the two ends of a pipe.
  if (errorOnTerminal ? ::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0
                      : ::pipe(err) != 0)
    return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // If the child kept the writing end of its own input, it would never see that input end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
  }
  std::vector<std::string> all = {TOVRAL_CLI_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which must therefore not change or go away before the
  // spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  CliProcess p;
  pid_t pid = -1;
  // A program that ends before it reads its input must not end the test with
  // SIGPIPE; the program itself gets the default back.
  if (input) ::signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (posix_spawn(&pid, TOVRAL_CLI_PROGRAM, &actions, &attributes, argv.data(), environ) != 0)
    pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (input) {
    ::close(in[0]);
    // Small inputs only: what fits in the pipe, written before the program reads.
    std::size_t done = 0;
    while (pid > 0 && done < input->size()) {
      // write may take only part of the data, so done moves on by what was taken; an error, such
      // as a program that has already ended, stops the loop.
      const ssize_t n = ::write(in[1], input->data() + done, input->size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  }
  p.pid = pid;
  p.out = out[0];
  p.err = err[0];
  return p;
}

CliResult finishCli(CliProcess& p, int timeoutMs) {
  CliResult result;
  // The limit covers the whole run, not each wait, so a program that keeps printing is stopped as
  // well.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    // poll ignores a negative descriptor, so an output that has closed is left out while the other
    // is still read.
    pollfd fds[2] = {{outOpen ? p.out : -1, POLLIN, 0}, {errOpen ? p.err : -1, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive with data still waiting, so it leads to a read as well; the output
      // counts as closed only when a read brings nothing.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A pipe gives 0 once all its writers are gone, which is why startCli closes its own copies
      // of the writing ends. A pseudo-terminal reports the same event as an error, so negative
      // results end the output too.
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (outOpen || errOpen) ::kill(p.pid, SIGKILL);
  int status = 0;
  ::waitpid(p.pid, &status, 0);
  ::close(p.out);
  ::close(p.err);
  // A run that reached the limit gives -1 even if the program managed to exit just before the
  // kill; so does an end by a signal.
  result.status = (!outOpen && !errOpen && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

CliResult runCliWithInput(const std::vector<std::string>& args, const std::string& input,
                          int timeoutMs) {
  CliProcess p = startCli(args, false, &input);
  return finishCli(p, timeoutMs);
}

CliResult runCli(const std::vector<std::string>& args, int timeoutMs) {
  CliProcess p = startCli(args);
  return finishCli(p, timeoutMs);
}

CliResult runCliOnTerminal(const std::vector<std::string>& args, int timeoutMs) {
  CliProcess p = startCli(args, true);
  return finishCli(p, timeoutMs);
}

}  // namespace tovral::test
