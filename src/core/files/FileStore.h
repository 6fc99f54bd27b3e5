// The one way this program writes a file the user keeps (Tovral.ini, .gcf,
// .cfc, .cfe, .eep, the log): the file is either the old one or the whole new
// one, never a mix and never a cut-off copy.
//
// The new content goes into a private temporary file beside the target
// (".NAME.tovral-XXXXXX", mode 0600, so that a PIN or password in it is never
// readable by others), is synced to disk, gets the old file's mode and, where
// allowed, its owner (a new file gets 0666 less the umask), and then replaces
// the target by rename. The old file stays until that rename.
//
// A symbolic link is followed: its final target is replaced and the link
// stays. A target that is not a regular file (a directory, a device node such
// as /dev/null, a FIFO, a socket), a file the user may not write, and a folder
// that is missing or where no file can be made are refused, and nothing is
// touched. There is no fallback that rewrites the old file in place: a write
// that fails half-way would leave it cut short.
//
// Temporary files go on every way out: a failure, an exception (the
// destructor), and SIGINT, SIGTERM or SIGHUP (a handler that removes every
// live one is installed for each of those signals whose action is still the
// default, then the signal takes its course). Only kill -9 can leave one: a
// hidden, private file named after the target, and the old file unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovral {

// Why a write was refused or failed, for a message that names the user's file.
struct StoreFailure {
  std::string path;    // the user's path, as given (never the temporary file)
  std::string reason;  // reads after "<path>: ", e.g. "it is a device node, not a regular file"
  int error = 0;       // the errno of the step that failed; 0 for a target refused by its kind
  // "Cannot write <path>: <reason>"
  std::string message() const;
};

// Writes all of content to fd; false (errno set) on the first failure.
bool writeAll(int fd, std::string_view content);

// Where a write to path lands: symbolic links followed to the last one's
// target (which need not exist yet).
std::string writeTarget(const std::string& path);

// Whether path may be replaced at all: what the store checks before it makes
// a temporary file. False with the reason otherwise.
bool checkStoreTarget(const std::string& path, StoreFailure& failure);

// The new content of one file, built up beside it and put in place by
// commit(). Destroyed without a commit, it removes its temporary file and the
// target stays as it was.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Checks the target and creates the temporary file beside it. With
  // startFromOld the temporary file begins as a copy of the current file
  // (for writers that change a part of it, as the ini layer does).
  bool begin(const std::string& path, StoreFailure& failure, bool startFromOld = false);
  // A temporary file in the system's temporary folder that is never put in
  // place: for a writer that needs a path when the output is a stream.
  bool beginScratch(StoreFailure& failure);

  bool append(std::string_view bytes, StoreFailure& failure);
  // Syncs the new content, gives it the old file's mode and owner and renames
  // it over the target. After it the pending file is no longer active.
  bool commit(StoreFailure& failure);
  // Removes the temporary file; the target stays as it was.
  void discard();
  // The whole content of the temporary file (a scratch file's result).
  bool readBack(std::string& content, StoreFailure& failure) const;

  bool active() const { return fd_ >= 0; }
  // Where a writer that takes a path (the ini layer) writes the new content.
  // Writing it through storeFile() rewrites it in place, unsynced: it is ours
  // alone until the commit, which syncs it once.
  const std::string& temporaryPath() const { return temp_; }
  // Bytes given to append() since begin().
  std::uint64_t appended() const { return appended_; }

 private:
  bool fail(StoreFailure& failure, int error, const std::string& reason);
  bool open(const std::string& folder, const std::string& name, StoreFailure& failure);

  std::string path_;    // the user's
  std::string target_;  // after links
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;
  std::uint64_t appended_ = 0;
};

// Replaces (or makes) the file at path with content, whole or not at all.
// False with the reason in *failure (when given).
bool storeFile(const std::string& path, std::string_view content, StoreFailure* failure = nullptr);

// Removes every temporary file still live. Safe to call from a signal handler.
void removeLiveTemporaryFiles() noexcept;

}  // namespace tovral
