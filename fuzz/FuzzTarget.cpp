/*
 * Gives the fuzz entry and the targets what they share: a table searched by exact name, a check
 * that reports by exception, one scratch directory and the reply time-out. The directory is made
 * on first request and kept until exit, so a target that reuses a file name there meets the file
 * of its previous run.
 */
#include "fuzz/FuzzTarget.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tovral::fuzz {

void require(bool holds, const std::string& what) {
  if (!holds) throw PropertyFailure(what);
}

const std::vector<Target>& targets() {
  static const std::vector<Target> all = {
      {"reply-parsing", replyParsing}, {"ini-file", iniFile},     {"term-typing", termTyping},
      {"log-download", logDownload},   {"eep-reader", eepReader}, {"table-flow", tableFlow},
      {"record-flow", recordFlow},
  };
  return all;
}

const Target* findTarget(std::string_view name) {
  for (const Target& target : targets())
    if (name == target.name) return &target;
  return nullptr;
}

namespace {

std::string makeScratchDirectory() {
  // In memory where the machine has it: the ini layer syncs every write.
  std::string pattern =
      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/tovral-fuzz-XXXXXX" : "/tmp/tovral-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  static std::string path;
  path = pattern;
  // The handler captures nothing, as atexit takes a plain function pointer, so the path must be
  // static. Being constructed before the registration, it is destroyed only after the handler has
  // run.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  });
  return path;
}

std::atomic<int> timeoutMs{250};

}  // namespace

const std::string& scratchDirectory() {
  static const std::string path = makeScratchDirectory();
  return path;
}

int replyTimeoutMs() {
  return timeoutMs.load();
}

void setReplyTimeoutMs(int milliseconds) {
  timeoutMs = milliseconds;
}

}  // namespace tovral::fuzz
