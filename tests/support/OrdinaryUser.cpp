/*
 * Runs a body without root's rights: in place when the process has none, otherwise in a forked
 * child. There dropPrivileges is the prepare step of runInChildWithOutput, and a text returned
 * from it keeps the body from running.
 */
#include "support/OrdinaryUser.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tovral::test {

namespace {

void giveTo(const std::string& path, uid_t uid, gid_t gid) {
  // lchown changes a link itself, not its target, so links in the tree hand over nothing outside
  // it. A failure is printed and the rest goes on.
  if (::lchown(path.c_str(), uid, gid) != 0) std::perror(("lchown " + path).c_str());
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
    if (::lchown(entry.path().c_str(), uid, gid) != 0) std::perror(entry.path().c_str());
}

// In the child: becomes the ordinary user for good. Returns why not, or empty.
std::string dropPrivileges(const OrdinaryUserSetup& setup) {
  // These ids stand when the user is not found; a missing group ends the drop instead.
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
  // Done while the child is still root, as an ordinary user may not give files away, and after the
  // group lookup, so an unknown group leaves the owners unchanged.
  for (const auto& path : setup.handOver) giveTo(path, uid, gid);
  if (::setgroups(groups.size(), groups.data()) != 0)
    return std::string("setgroups: ") + std::strerror(errno);
  if (::setgid(gid) != 0) return std::string("setgid: ") + std::strerror(errno);
  if (::setuid(uid) != 0) return std::string("setuid: ") + std::strerror(errno);
  // A body that still had root's powers would prove nothing.
  if (::geteuid() == 0 || ::setuid(0) == 0) return "the child is still root";
  return {};
}

}  // namespace

OrdinaryUserRun runAsOrdinaryUserWithOutput(const std::function<std::string()>& body,
                                            const OrdinaryUserSetup& setup) {
  if (::geteuid() != 0) {
    OrdinaryUserRun run;
    // No child here: the groups and paths of setup go unused.
    run.passed = runBodyInPlace(body, run.output);
    if (!run.passed) run.failure = "the body failed (see above)";
    return run;
  }
  return runInChildWithOutput(
      body, {[&setup] { return dropPrivileges(setup); }, std::string("become ") + kOrdinaryUser,
             std::string("as ") + kOrdinaryUser});
}

}  // namespace tovral::test
