#include "core/files/FileStore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tovral {

namespace {

// ---- Live temporary files, for the signal handler ------------------------
// A fixed table of paths: the handler may not allocate or take a lock. A slot
// is free (0), being filled (1) or holds a live path (2).

constexpr int kLiveSlots = 32;

struct LiveSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};

LiveSlot liveSlots[kLiveSlots];

int registerLive(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = 0;
    if (!liveSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(liveSlots[i].path, path.c_str(), path.size() + 1);
    liveSlots[i].state.store(2);
    return i;
  }
  return -1;  // more pending files than slots: still removed on every other way out
}

void unregisterLive(int slot) {
  if (slot >= 0) liveSlots[slot].state.store(0);
}

bool isLive(const std::string& path) {
  for (auto& slot : liveSlots)
    if (slot.state.load() == 2 && path == slot.path) return true;
  return false;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void cleanupOnSignal(int signal) {
  const int saved = errno;
  removeLiveTemporaryFiles();
  // Then the signal takes its course, as if nothing had caught it.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  ::raise(signal);
  errno = saved;
}

// Each signal whose action is the default gets the cleanup handler; one that
// the program handles itself (the command line's stop on Ctrl-C) or ignores
// (nohup) is left alone. Asked again for each temporary file, so that a
// default given back later (by the command line after its download) is
// taken up then.
void installCleanup() {
  for (const int signal : kCleanupSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
    struct sigaction cleanup {};
    cleanup.sa_handler = cleanupOnSignal;
    sigemptyset(&cleanup.sa_mask);
    for (const int s : kCleanupSignals) sigaddset(&cleanup.sa_mask, s);
    ::sigaction(signal, &cleanup, nullptr);
  }
}

// ---- Paths -----------------------------------------------------------------

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t currentUmask() {
  static const mode_t mask = [] {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, status))
        found = std::sscanf(line, "Umask: %o", &value) == 1;
      std::fclose(status);
      if (found) return static_cast<mode_t>(value);
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device node, not a regular file";
  if (S_ISFIFO(mode)) return "it is a FIFO (named pipe), not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Follows links; false with errno when one cannot be read, or on a loop.
bool resolve(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return false;
    const std::string next(buffer, static_cast<std::size_t>(n));
    target = next.front() == '/' ? next : folderOf(target) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// The checks of checkStoreTarget on a resolved target; exists tells whether
// there is a file to replace.
bool checkResolved(const std::string& target, bool& exists, StoreFailure& failure) {
  struct stat st {};
  exists = ::lstat(target.c_str(), &st) == 0;
  if (!exists) {
    if (errno == ENOENT) return true;  // a new file; its folder shows when the temporary is made
    failure.error = errno;
    failure.reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failure.error = 0;
    failure.reason = kindOf(st.st_mode);
    return false;
  }
  // Rename would replace a file that the user has made read-only.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    failure.error = errno;
    failure.reason = std::string(std::strerror(errno)) + " (the file is not writable)";
    return false;
  }
  return true;
}

// A missing folder says enough by itself; a folder that takes no new file
// needs naming, since the file itself may well be writable.
std::string folderReason(int error, const std::string& folder) {
  if (error == ENOENT || error == ENOTDIR) return std::strerror(error);
  return std::string(std::strerror(error)) + " (no file can be made in the folder " + folder + ")";
}

// A pending file of ours, written through storeFile by a writer that only
// knows paths: nobody else sees it before its commit, so it is rewritten in
// place and synced once, at the commit.
bool rewriteLive(const std::string& temp, std::string_view content, StoreFailure& failure) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && writeAll(fd, content);
  int error = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    failure.error = error;
    failure.reason = std::strerror(error);
  }
  return ok;
}

}  // namespace

std::string StoreFailure::message() const {
  return "Cannot write " + path + ": " + reason;
}

bool writeAll(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string writeTarget(const std::string& path) {
  std::string target;
  return resolve(path, target) ? target : path;
}

bool checkStoreTarget(const std::string& path, StoreFailure& failure) {
  failure.path = path;
  std::string target;
  if (!resolve(path, target)) {
    failure.error = errno;
    failure.reason = std::strerror(errno);
    return false;
  }
  bool exists = false;
  if (!checkResolved(target, exists, failure)) return false;
  // The new file is made beside the old one, and renamed there.
  const std::string folder = folderOf(target);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    failure.error = errno;
    failure.reason = folderReason(errno, folder);
    return false;
  }
  return true;
}

PendingFile::~PendingFile() {
  discard();
}

bool PendingFile::fail(StoreFailure& failure, int error, const std::string& reason) {
  failure.path = path_;
  failure.error = error;
  failure.reason = reason;
  discard();
  return false;
}

bool PendingFile::open(const std::string& folder, const std::string& name, StoreFailure& failure) {
  // ".NAME.tovral-XXXXXX", cut to fit a file name: hidden, and plainly ours.
  constexpr std::size_t kNameMax = 255;
  const std::string suffix = ".tovral-XXXXXX";
  std::string shown = name.substr(0, kNameMax - 1 - suffix.size());
  std::string pattern = (folder == "/" ? "" : folder) + "/." + shown + suffix;
  installCleanup();
  // mkostemp makes the file with O_EXCL and mode 0600.
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    return fail(failure, error, folderReason(error, folder));
  }
  temp_ = pattern;
  slot_ = registerLive(temp_);
  appended_ = 0;
  return true;
}

bool PendingFile::begin(const std::string& path, StoreFailure& failure, bool startFromOld) {
  discard();
  path_ = path;
  failure.path = path;
  if (path.empty()) return fail(failure, ENOENT, std::strerror(ENOENT));
  if (!resolve(path, target_)) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  bool exists = false;
  if (!checkResolved(target_, exists, failure)) return fail(failure, failure.error, failure.reason);
  if (!open(folderOf(target_), nameOf(target_), failure)) return false;
  if (!startFromOld || !exists) return true;
  const int old = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (old < 0) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(old, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !writeAll(fd_, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      const int error = errno;
      ::close(old);
      return fail(failure, error, std::strerror(error));
    }
  }
  ::close(old);
  return true;
}

bool PendingFile::beginScratch(StoreFailure& failure) {
  discard();
  path_ = "standard output";
  target_.clear();
  failure.path = path_;
  const char* folder = std::getenv("TMPDIR");
  return open(folder && *folder == '/' ? folder : "/tmp", "output", failure);
}

bool PendingFile::append(std::string_view bytes, StoreFailure& failure) {
  if (fd_ < 0) return fail(failure, EBADF, std::strerror(EBADF));
  if (!writeAll(fd_, bytes)) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  appended_ += bytes.size();
  return true;
}

bool PendingFile::commit(StoreFailure& failure) {
  if (fd_ < 0 || target_.empty()) return fail(failure, EBADF, std::strerror(EBADF));
  // On disk before the rename, so that a power cut leaves the old file or the new one.
  if (::fsync(fd_) != 0) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  // What stands there now: the download may have taken minutes.
  std::string now;
  if (!resolve(target_, now)) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  bool exists = false;
  if (!checkResolved(now, exists, failure)) return fail(failure, failure.error, failure.reason);
  if (now != target_)
    return fail(failure, 0, "it was replaced by a symbolic link while it was being written");
  struct stat old {};
  if (exists && ::stat(target_.c_str(), &old) == 0) {
    ::fchmod(fd_, old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only root may give the file back to its owner; a user may still keep
      // its group when a member of it. The content matters more.
      if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && ::fchown(fd_, -1, old.st_gid) != 0) {
      }
      ::fchmod(fd_, old.st_mode & 07777);  // chown drops set-id bits
    }
  } else {
    ::fchmod(fd_, 0666 & ~currentUmask());
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    return fail(failure, error, std::strerror(error));
  }
  unregisterLive(slot_);
  slot_ = -1;
  temp_.clear();
  // The rename itself on disk too.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void PendingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  unregisterLive(slot_);
  slot_ = -1;
  temp_.clear();
}

bool PendingFile::readBack(std::string& content, StoreFailure& failure) const {
  content.clear();
  failure.path = path_;
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    failure.error = errno;
    failure.reason = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure.error = errno;
      failure.reason = std::strerror(errno);
      ::close(fd);
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool storeFile(const std::string& path, std::string_view content, StoreFailure* failure) {
  StoreFailure ignored;
  StoreFailure& why = failure ? *failure : ignored;
  why.path = path;
  if (!path.empty() && isLive(path)) return rewriteLive(path, content, why);
  PendingFile file;
  return file.begin(path, why) && file.append(content, why) && file.commit(why);
}

void removeLiveTemporaryFiles() noexcept {
  for (auto& slot : liveSlots)
    if (slot.state.load() == 2) ::unlink(slot.path);
}

}  // namespace tovral
