// Reading a file the user names, with limits far above any real file of its
// kind, so that a huge file, a file without line ends or a device in its place
// costs a refusal rather than the program's memory or time.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace tovral {

// The most a file of each kind may hold. Real ones are a few KiB: a .gcf
// about 1 KiB, a table file under 1 KiB, Vyxstr.ini with every caption about
// 3 KiB, an .eep of the whole record memory (222 records of 31 bytes) under
// 8 KiB. One MiB is over a hundred times the largest.
inline constexpr std::size_t kIniFileLimit = 1u << 20;  // Tovral.ini, Vyxstr.ini, .gcf, .cfc, .cfe
inline constexpr std::size_t kRecordFileLimit = 1u << 20;  // .eep
// The longest line any of them may have.
inline constexpr std::size_t kLineLimit = 64u << 10;

enum class FileReadStatus { Ok, Missing, Refused };

struct FileRead {
  FileReadStatus status = FileReadStatus::Missing;
  std::string content;  // Ok: the whole file
  std::string reason;   // Refused: why, in plain words ("Permission denied", ...)
  struct stat info {};  // Ok: the file's stat
};

// Reads the regular file at path whole when it holds at most limit bytes.
// Anything else is refused with a reason: a directory, a device, a FIFO (it
// is opened without blocking, so nothing hangs), a file the system will not
// open or read, a file over the limit (told by its size before anything is
// read, and by reading no more than limit + 1 bytes, should it grow).
FileRead readBoundedFile(const std::string& path, std::size_t limit);

// Reads fd to its end, keeping at most limit + 1 bytes: overLimit tells
// that there were more than limit. False (errno set) when a read fails.
bool readBounded(int fd, std::size_t limit, std::string& out, bool& overLimit);

// "2097152 bytes, more than the 1048576 bytes (1 MiB) a file of this kind may hold"
std::string overLimitReason(unsigned long long size, std::size_t limit, bool sizeKnown = true);
// "not a regular file but a directory" and the like.
std::string notRegularReason(mode_t mode);
// "line 3 is longer than 65536 bytes: \"xxxx...\"..." with a short, escaped
// quote of its start.
std::string longLineReason(std::size_t lineNumber, const std::string& lineStart);

}  // namespace tovral
