/*
 * Loads a file into memory under a byte limit and words the reasons for refusing one.
 * readBoundedFile opens the path, then judges type and size by fstat on the open descriptor, so
 * both belong to the very file that readBounded goes on to read. The result starts as Missing, and
 * becomes Ok only after a complete read within the limit.
 */
#include "core/files/BoundedRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files/Escape.h"

namespace tovral {

namespace {

std::string sizeName(std::size_t limit) {
  // The largest unit that divides the limit exactly is taken, so nothing is rounded: 65536 gives
  // "64 KiB", 1536 stays "1536 bytes".
  if (limit % (1u << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  if (limit % (1u << 10) == 0) return std::to_string(limit >> 10) + " KiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

std::string overLimitReason(unsigned long long size, std::size_t limit, bool sizeKnown) {
  const std::string limitText = std::to_string(limit) + " bytes (" + sizeName(limit) + ")";
  if (!sizeKnown) return "more than " + limitText + ", the most a file of this kind may hold";
  return std::to_string(size) + " bytes, more than the " + limitText +
         " a file of this kind may hold";
}

std::string notRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  const char* kind = S_ISCHR(mode)    ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "of an unknown kind";
  return std::string("not a regular file but ") + kind;
}

std::string longLineReason(std::size_t lineNumber, const std::string& lineStart) {
  return "line " + std::to_string(lineNumber) + " is longer than " + std::to_string(kLineLimit) +
         " bytes: " + quoteShort(lineStart);
}

bool readBounded(int fd, std::size_t limit, std::string& out, bool& overLimit) {
  out.clear();
  overLimit = false;
  char buffer[65536];
  for (;;) {
    // With a limit of 10 and 10 bytes held, room is 1: one more byte proves the excess, while a
    // read of 0 means the file ends exactly at the limit.
    const std::size_t room = limit + 1 - out.size();
    const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) {
      overLimit = true;
      return true;
    }
  }
}

FileRead readBoundedFile(const std::string& path, std::size_t limit) {
  FileRead result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT leaves the status at Missing; any other open error is a refusal with its reason.
    if (errno == ENOENT) return result;
    result.status = FileReadStatus::Refused;
    result.reason = std::strerror(errno);
    return result;
  }
  result.status = FileReadStatus::Refused;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.reason = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.reason = notRegularReason(st.st_mode);
  } else if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > limit) {
    result.reason = overLimitReason(static_cast<unsigned long long>(st.st_size), limit);
  } else {
    // A reported size of 0 comes here too, since files under /proc report 0 yet have content; the
    // counted read then enforces the limit.
    bool overLimit = false;
    if (!readBounded(fd, limit, result.content, overLimit)) {
      result.reason = std::strerror(errno);
      // Drops the part already read, so content is filled only with Ok.
      result.content.clear();
    } else if (overLimit) {
      result.reason = overLimitReason(0, limit, false);
      result.content.clear();
    } else {
      result.status = FileReadStatus::Ok;
      result.info = st;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace tovral
