// Wakes a wait when a path may have come back: inotify on the folder of the
// path, or on the nearest folder above it that exists when that folder has
// gone too (udev removes /dev/serial/by-id with the last adapter). Only
// changes to the name waited for count, so that other devices coming and
// going in /dev do not wake the wait.
#pragma once

#include <string>

namespace tovral {

class PathWatch {
 public:
  explicit PathWatch(std::string path);
  ~PathWatch();
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;

  // Readable when something happened in the folder watched; -1 when the
  // system offers no watch (then the caller looks again from time to time).
  int fd() const { return fd_; }
  // Takes what happened. True when the name waited for appeared or changed
  // (or the folder watched went); the watch then follows the path anew.
  bool changed();

 private:
  void arm();

  std::string path_;
  int fd_ = -1;
  int watch_ = -1;
  std::string name_;  // the entry of the folder watched that leads to path_
};

}  // namespace tovral
