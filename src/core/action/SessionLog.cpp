/*
 * Appends timestamped, escaped records of an action to one log file per local day. actionStarted
 * puts the configured settings into force and opens the way for records, which memoLine, received,
 * sent and lineClosed pass to write until actionEnded closes the file. One mutex guards that
 * state, and the private helpers expect the caller to hold it. A failure comes back as a message
 * for the user, an empty string meaning there is nothing to tell, and logging then stays silent
 * until the next actionStarted. SessionLogHost feeds memo lines to the log and shows such a
 * message in the memo.
 */
#include "core/action/SessionLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/files/FileStore.h"

namespace tovral {

namespace {

// Every byte outside printable ASCII as "\xNN", and the backslash doubled, so
// that the file is plain ASCII and an escape in it always stands for one byte.
std::string logText(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Unsigned, so that byte 0xE9 prints as \xE9; a negative char would be widened to FFFFFFE9. A
    // line feed becomes \x0A, which keeps a record on one line.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::tm localTime(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

std::string fileName(std::chrono::system_clock::time_point at) {
  const std::tm local = localTime(at);
  char name[64];
  std::snprintf(name, sizeof name, "tovral-%04d-%02d-%02d.log", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday);
  return name;
}

}  // namespace

SessionLogSettings readSessionLogSettings(const IniFile& settings) {
  SessionLogSettings log;
  log.keep = settings.readInteger(kSessionLogSection, kSessionLogKeepKey, 0) != 0;
  log.folder = settings.readString(kSessionLogSection, kSessionLogFolderKey, "");
  const int maxBytes = settings.readInteger(kSessionLogSection, kSessionLogMaxBytesKey, 0);
  // Zero, a negative number or a missing key leaves the default size; a small positive one is
  // raised to the minimum.
  if (maxBytes > 0)
    log.maxBytes = std::max<std::uint64_t>(static_cast<std::uint64_t>(maxBytes),
                                           SessionLogSettings::kMinMaxBytes);
  return log;
}

void storeSessionLogSettings(IniFile& settings, const SessionLogSettings& log) {
  settings.writeInteger(kSessionLogSection, kSessionLogKeepKey, log.keep ? 1 : 0);
  settings.writeString(kSessionLogSection, kSessionLogFolderKey, log.folder);
  // Without this cap a larger size would not fit the cast to int: 3000000000 is stored as
  // 2147483647.
  const std::uint64_t most = 0x7FFFFFFF;  // what an ini integer holds
  settings.writeInteger(kSessionLogSection, kSessionLogMaxBytesKey,
                        static_cast<int>(std::min(log.maxBytes, most)));
}

std::string clockText(std::chrono::system_clock::time_point at) {
  const std::tm local = localTime(at);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
  char text[32];
  // The remainder keeps its sign for times before the epoch, so -250 is printed as 750.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms < 0 ? ms + 1000 : ms));
  return text;
}

SessionLog::~SessionLog() {
  closeFile();
}

// Changes only what the next action will use. A running action keeps its own copy in settings_, so
// its folder and size limit stay the same to its end.
void SessionLog::configure(const SessionLogSettings& settings) {
  std::lock_guard lock(mutex_);
  next_ = settings;
  next_.maxBytes = std::max(next_.maxBytes, SessionLogSettings::kMinMaxBytes);
}

SessionLogSettings SessionLog::settings() const {
  std::lock_guard lock(mutex_);
  return next_;
}

bool SessionLog::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::string SessionLog::currentPath() const {
  std::lock_guard lock(mutex_);
  const std::string& folder = active_ ? settings_.folder : next_.folder;
  return (folder.empty() ? std::string(".") : folder) + "/" + fileName(Clock::now());
}

// The flags are set before the first record because write checks both. Clearing failed_ gives the
// log a new chance after an earlier failure, and a missing folder is reported right at the start.
std::string SessionLog::actionStarted(const std::string& name, const std::string& port) {
  std::lock_guard lock(mutex_);
  closeFile();
  settings_ = next_;
  failed_ = false;
  active_ = settings_.keep;
  return write("=== Start: " + name + (port.empty() ? "" : " on " + port), Clock::now());
}

std::string SessionLog::memoLine(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  return write(bytes, Clock::now());
}

// The arrival time also picks the file: bytes that came before midnight go to the old day's file
// even when logged after it.
std::string SessionLog::received(const std::string& bytes, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  return write("<==" + bytes, at);
}

std::string SessionLog::sent(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  return write("==>" + bytes, Clock::now());
}

// The action stays active, so a later record opens the file again.
std::string SessionLog::lineClosed(const std::string& why) {
  std::lock_guard lock(mutex_);
  std::string message = write(why, Clock::now());
  closeFile();
  return message;
}

std::string SessionLog::actionEnded(const std::string& summary) {
  std::lock_guard lock(mutex_);
  if (!active_) return {};
  std::string message = write("=== End: " + summary, Clock::now());
  closeFile();
  // Cleared only after the closing record, which write would otherwise drop. A second call then
  // returns at the top.
  active_ = false;
  return message;
}

void SessionLog::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openPath_.clear();
}

// The error number is passed by value because closeFile may change errno; 0 leaves the reason out.
std::string SessionLog::fail(const std::string& path, const std::string& what, int error) {
  failed_ = true;
  closeFile();
  std::string message = "Session log " + what + ": " + path;
  if (error) message += ": " + std::string(std::strerror(error));
  return message + ". The action goes on without it.";
}

// Works from the highest number down so that no rename lands on a file still to be moved. With
// three rotated files, .3 is deleted, .2 becomes .3, .1 becomes .2 and the log becomes .1. A
// missing file is no failure, and on false errno still tells write why.
bool SessionLog::rotate(const std::string& path) {
  const int last = SessionLogSettings::kRotatedFiles;
  if (::unlink((path + "." + std::to_string(last)).c_str()) != 0 && errno != ENOENT) return false;
  for (int k = last - 1; k >= 1; --k) {
    const std::string from = path + "." + std::to_string(k);
    if (::rename(from.c_str(), (path + "." + std::to_string(k + 1)).c_str()) != 0 &&
        errno != ENOENT)
      return false;
  }
  return ::rename(path.c_str(), (path + ".1").c_str()) == 0 || errno == ENOENT;
}

// Appending is the one place the program does not replace a file whole
// through the file store: the log grows by one record at a time over a whole
// session, and rewriting megabytes per record would cost more than the line's
// traffic. A record that a full disk cuts short is taken off again, so the
// file still ends on a whole line.
std::string SessionLog::write(const std::string& text, Clock::time_point at) {
  if (!active_ || failed_) return {};
  std::string record = clockText(at) + "  " + logText(text) + "\n";
  const std::uint64_t most = settings_.maxBytes;
  // Four bytes are kept for the dots and the line feed, so the cut record is exactly the limit
  // long: 96 + 4 for a limit of 100.
  if (record.size() > most) record = record.substr(0, most - 4) + "...\n";

  const std::string folder = settings_.folder.empty() ? std::string(".") : settings_.folder;
  const std::string path = folder + "/" + fileName(at);
  if (fd_ >= 0 && openPath_ != path) closeFile();  // past midnight: the next day's file
  // The second pass is for the fresh file after a rotation. Rotation is allowed only in the first,
  // so a record causes at most one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (fd_ < 0) {
      struct stat folderStat {};
      if (::stat(folder.c_str(), &folderStat) != 0) return fail(folder, "folder missing", errno);
      if (!S_ISDIR(folderStat.st_mode)) return fail(folder, "folder is not a folder", 0);
      // A FIFO would block the open, a device would take the records: only a
      // regular file (or a link to one) is appended to, as the file store
      // writes only those.
      struct stat target {};
      if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return fail(path, "refused, not a regular file", 0);
      const int fd = ::open(
          path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
      if (fd < 0) return fail(path, "cannot be written", errno);
      // Checks the descriptor itself, since the path may name something else by now than at the
      // stat above.
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return fail(path, "refused, not a regular file", 0);
      }
      fd_ = fd;
      openPath_ = path;
    }
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return fail(path, "cannot be written", errno);
    const auto size = static_cast<std::uint64_t>(now.st_size);
    // With a limit of 1000 and 950 bytes in the file, a record of 50 still fits and one of 60
    // rotates. An empty file is never rotated, as that would gain no room.
    if (size > 0 && size + record.size() > most && attempt == 0) {
      closeFile();
      if (!rotate(path)) return fail(path, "cannot be rotated", errno);
      continue;
    }
    if (!writeAll(fd_, record)) {
      // Saved first, because ftruncate may overwrite errno. The size taken before the write is the
      // length to go back to.
      const int error = errno;
      if (::ftruncate(fd_, now.st_size) != 0) {
        // The cut-off record stays; the log ends here anyway.
      }
      return fail(path, "stopped", error);
    }
    return {};
  }
  return {};
}

void SessionLogHost::addMemoLine(const std::string& bytes) {
  inner_.addMemoLine(bytes);
  if (!log_) return;
  // The message goes straight to the inner host, so it is shown but not logged.
  if (const std::string message = log_->memoLine(bytes); !message.empty())
    inner_.addMemoLine(message);
}

void SessionLogHost::addMemoLines(const std::vector<std::string>& lines) {
  inner_.addMemoLines(lines);
  if (!log_) return;
  // The whole block is already shown, so a message comes after it, and only once: later lines find
  // the log failed and return nothing.
  for (const std::string& line : lines)
    if (const std::string message = log_->memoLine(line); !message.empty())
      inner_.addMemoLine(message);
}

}  // namespace tovral
