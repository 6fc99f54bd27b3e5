/*
 * Locates the program's data files from the path of its own executable, with the working directory
 * taking precedence for the captions.
 */
#include "core/files/InstalledFiles.h"

#include <filesystem>

namespace tovral {

namespace fs = std::filesystem;

std::string runningProgramPath() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : program.string();
}

std::string sharedDataFolder(const std::string& programPath) {
  if (programPath.empty()) return {};
  // The first parent_path drops the program's name, the second its folder: /opt/a/bin/prog gives
  // /opt/a/share/tovral.
  return (fs::path(programPath).parent_path().parent_path() / "share" / "tovral").string();
}

std::string localisationFilePath(const std::string& programPath) {
  const std::string own = std::string("./") + kLocalisationFile;
  std::error_code ec;
  // An error here counts as not found, and the search goes on.
  if (fs::exists(own, ec)) return own;
  const std::string folder = sharedDataFolder(programPath);
  if (!folder.empty()) {
    const fs::path shipped = fs::path(folder) / kLocalisationFile;
    if (fs::is_regular_file(shipped, ec)) return shipped.string();
  }
  return own;
}

}  // namespace tovral
