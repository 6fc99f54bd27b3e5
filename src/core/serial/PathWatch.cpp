/*
 * Tells when something may have changed at a path, which need not exist yet, by watching the
 * nearest existing folder above it with inotify. changed() empties the event queue without waiting
 * and calls arm() again after a relevant event, because the nearest folder may then be another
 * one.
 */
#include "core/serial/PathWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tovral {

namespace fs = std::filesystem;

PathWatch::PathWatch(std::string path)
    : path_(std::move(path)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  arm();
}

PathWatch::~PathWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void PathWatch::arm() {
  if (fd_ < 0) return;
  if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
  watch_ = -1;
  fs::path folder = fs::path(path_).parent_path();
  fs::path name = fs::path(path_).filename();
  std::error_code ec;
  // For /dev/serial/by-id/x with only /dev present, this ends with folder /dev and name "serial".
  // The root is its own parent, which ends the climb.
  while (!folder.empty() && !fs::is_directory(folder, ec) && folder != folder.parent_path()) {
    name = folder.filename();
    folder = folder.parent_path();
  }
  name_ = name.string();
  watch_ = ::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(),
                               IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
}

bool PathWatch::changed() {
  // Without inotify every call reports a change, so the caller is not left waiting for one.
  if (fd_ < 0) return true;
  bool relevant = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events of a watch given up in arm() (its IN_IGNORED above all) are old news.
      if (event->wd != watch_)
        ;
      else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
        relevant = true;  // the folder itself went: look for the nearest again
      else if (event->len > 0 && name_ == event->name)
        relevant = true;
      // Events vary in size: len counts the name with its padding, and is 0 for events on the
      // folder itself.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (relevant) arm();
  return relevant;
}

}  // namespace tovral
