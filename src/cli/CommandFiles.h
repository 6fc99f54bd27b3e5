// The files a command writes and reads. Every output goes through the file
// store (core/files/FileStore.h): whole or not at all, links followed, device
// nodes and read-only files refused. "-" stands for standard output where a
// command writes a file and for standard input where it reads one; messages
// for people stay on standard error.
#pragma once

#include <functional>
#include <string>

#include "core/files/FileStore.h"
#include "core/files/IniFile.h"

namespace tovral::cli {

inline constexpr const char* kStandardStream = "-";

// The name messages use: "standard output" or "standard input" for "-".
std::string shownOutput(const std::string& path);
std::string shownInput(const std::string& path);

// Writes content to path (or to standard output). Prints why not.
bool writeOutput(const std::string& path, const std::string& content);

// The same for a file the ini layer writes: write fills a fresh file, which
// then replaces path (or goes to standard output) whole.
bool writeIniOutput(const std::string& path, const std::function<void(IniFile&)>& write);

// Standard input can be read once and is no path: "-" is copied into a
// private scratch file that the command reads by its path (and removed with
// this object). Other paths are used as they are.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  // False, with the reason printed, when standard input could not be taken.
  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }

 private:
  PendingFile scratch_;
  std::string path_;
  bool ready_ = true;
};

// The most taken from standard input: far above any file of this program.
inline constexpr std::size_t kMaxStandardInput = 16u << 20;

}  // namespace tovral::cli
