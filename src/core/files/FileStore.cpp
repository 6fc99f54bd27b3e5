#include "core/files/FileStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace tovral {

namespace {

// Last resort when no new file can be made beside the old one: overwrite it.
// Space is claimed first so that a full disk fails before a byte is changed.
bool rewriteInPlace(const std::string& target, const std::string& content, int& error) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = EINVAL;
  if (ok && !content.empty()) {
    const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
    if (rc == ENOSPC || rc == EFBIG) {
      ok = false;
      error = rc;
    }
  }
  if (ok && !(writeAll(fd, content) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
              ::fsync(fd) == 0)) {
    ok = false;
    error = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok;
}

}  // namespace

bool writeAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string writeTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

bool storeFile(const std::string& target, const std::string& content, const struct stat* old,
               int* error) {
  int failure = 0;
  int& why = error ? *error : failure;
  static std::atomic<unsigned> serial{0};
  const std::string temp =
      target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // ENOENT: the folder is not there, and no other way will find it.
    why = errno;
    return why != ENOENT && rewriteInPlace(target, content, why);
  }
  // On disk before the rename, so a power cut leaves the old file or the new one.
  bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
  if (!ok) why = errno;
  if (old) {
    ::fchmod(fd, old->st_mode & 07777);
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only root may hand the file back to its owner; the content matters more.
    }
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
  if (ok) why = errno;
  ::unlink(temp.c_str());
  // A file that cannot be replaced by rename (a bind mount, say) may still be
  // writable itself; a write that failed (a full disk) would fail there too.
  return ok && rewriteInPlace(target, content, why);
}

}  // namespace tovral
