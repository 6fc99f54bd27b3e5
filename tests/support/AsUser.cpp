/*
 * Forks a child that gives up root's rights, runs a body and sends its text back through a pipe,
 * from which the parent builds a ChildResult. One byte in front of the text tells the body's
 * output from the reason it never started. The parent reads to end of file before it waits for the
 * child.
 */
#include "support/AsUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovral::test {

namespace {

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// In the child: drops root's rights; returns an error text, or empty.
std::string dropToNobody(const std::vector<std::string>& groups) {
  // Without root there is nothing to drop, and the groups asked for are neither looked up nor set.
  if (::geteuid() != 0) return {};
  struct passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return "no user nobody";
  std::vector<gid_t> ids;
  for (const std::string& name : groups) {
    struct group* g = ::getgrnam(name.c_str());
    if (!g) return "no group " + name;
    ids.push_back(g->gr_gid);
  }
  // The groups have to go before setuid, which gives up the right to change them. An empty list
  // clears those inherited from root.
  if (::setgroups(ids.size(), ids.data()) != 0) return std::string("setgroups: ") + strerror(errno);
  if (::setgid(nobody->pw_gid) != 0) return std::string("setgid: ") + strerror(errno);
  if (::setuid(nobody->pw_uid) != 0) return std::string("setuid: ") + strerror(errno);
  if (::setuid(0) == 0) return "root's rights came back";
  return {};
}

}  // namespace

// Falls back to 65534 without such a user, where dropToNobody returns an error.
unsigned nobodyUid() {
  struct passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

ChildResult runAsNobody(const std::function<std::string()>& body,
                        const std::vector<std::string>& groups) {
  ChildResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    result.error = "pipe failed";
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    result.error = "fork failed";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return result;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    const std::string problem = dropToNobody(groups);
    // The first byte says whether the body ran: 'y' or 'n' with the reason.
    writeAll(pipeFds[1], problem.empty() ? "y" + body() : "n" + problem);
    ::close(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string all;
  char buffer[4096];
  // End of file needs every write end closed, the parent's too. Waiting first could hang: a child
  // with more text than the pipe holds blocks until someone reads.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || all.empty()) {
    result.error = "the child did not end normally";
    return result;
  }
  if (all[0] != 'y') {
    result.error = all.substr(1);
    return result;
  }
  result.ran = true;
  result.output = all.substr(1);
  return result;
}

}  // namespace tovral::test
