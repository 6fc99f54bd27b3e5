// A small tree of files and links under a temporary folder, standing in for
// sysfs, /dev and /proc.
#pragma once

#include <string>

#include "core/serial/SystemRoots.h"

namespace tovral::test {

class FakeTree {
 public:
  explicit FakeTree(std::string top) : top_(std::move(top)) {}

  // Absolute path of a name inside the tree.
  std::string at(const std::string& relative) const { return top_ + "/" + relative; }
  // A file with content, creating the folders on the way.
  void file(const std::string& relative, const std::string& content = "") const;
  void folder(const std::string& relative) const;
  // A symbolic link at relative whose text is target, as given.
  void link(const std::string& relative, const std::string& target) const;
  // sys, dev and proc inside the tree.
  SystemRoots roots() const { return SystemRoots{at("sys"), at("dev"), at("proc")}; }

 private:
  std::string top_;
};

}  // namespace tovral::test
