/*
 * Builds folders, files and symbolic links below a top folder, making the missing parents of a
 * file or link first.
 */
#include "support/FakeTree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tovral::test {

namespace fs = std::filesystem;

void FakeTree::file(const std::string& relative, const std::string& content) const {
  const fs::path path = at(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void FakeTree::folder(const std::string& relative) const {
  fs::create_directories(at(relative));
}

void FakeTree::link(const std::string& relative, const std::string& target) const {
  const fs::path path = at(relative);
  fs::create_directories(path.parent_path());
  // The target need not exist, and a relative one resolves from the link's own folder. A name
  // already taken makes this throw.
  fs::create_symlink(target, path);
}

}  // namespace tovral::test
