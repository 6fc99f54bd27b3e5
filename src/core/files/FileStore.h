// Writing a whole file so that it is either the old one or the whole new one:
// the new content goes to a file of its own beside the old, is synced to disk,
// and replaces the old by rename. Used for every file the user keeps
// (Tovral.ini and the files of the dialogs).
#pragma once

#include <sys/stat.h>

#include <string>

namespace tovral {

// Writes all of content to fd; false (errno set) on the first failure.
bool writeAll(int fd, const std::string& content);

// Where a write to path lands: a symbolic link is followed, so that the link
// stays and its target changes.
std::string writeTarget(const std::string& path);

// Replaces the regular file at target (or makes it) with content. old, when
// the file exists, is its stat: the new file gets its mode and, where allowed,
// its owner. Where no file can be made beside it, the old one is overwritten
// in place, space claimed first. On failure *error (when given) is the errno
// of the step that failed.
bool storeFile(const std::string& target, const std::string& content, const struct stat* old,
               int* error = nullptr);

}  // namespace tovral
