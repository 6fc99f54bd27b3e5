/*
 * Moves whole files between a command and either a path or the standard streams. Named outputs go
 * straight to the file store or the ini layer, and "-" ends in one write to standard output. Where
 * a layer below needs a path, a scratch PendingFile stands in for the stream. Failures are told
 * here and come back as false, so a caller adds no message of its own.
 */
#include "cli/CommandFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/Report.h"
#include "core/files/IniStore.h"

namespace tovral::cli {

namespace {

bool toStandardOutput(const std::string& content) {
  if (writeAll(STDOUT_FILENO, content)) return true;
  tell("tovral-cli: cannot write standard output: %s\n", std::strerror(errno));
  return false;
}

// Always returns false, so that a caller can write "step || failed(failure)" and pass the result
// on.
bool failed(const StoreFailure& failure) {
  tell("tovral-cli: %s\n", failure.message().c_str());
  return false;
}

}  // namespace

std::string shownOutput(const std::string& path) {
  return path == kStandardStream ? "standard output" : path;
}

std::string shownInput(const std::string& path) {
  return path == kStandardStream ? "standard input" : path;
}

bool writeOutput(const std::string& path, const std::string& content) {
  if (path == kStandardStream) return toStandardOutput(content);
  StoreFailure failure;
  return storeFile(path, content, &failure) || failed(failure);
}

bool writeIniOutput(const std::string& path, const std::function<void(IniFile&)>& write) {
  if (path != kStandardStream) {
    try {
      // A fresh file, as the command has always written it.
      writeIniWhole(path, write, IniStart::Fresh);
      return true;
    } catch (const IniWriteError& error) {
      std::fprintf(
          stderr, "tovral-cli: Cannot write %s: %s\n", path.c_str(),
          error.reason().empty() ? "the ini layer could not write it" : error.reason().c_str());
      return false;
    }
  }
  // The ini layer writes paths: a scratch file, then its bytes to standard output.
  PendingFile file;
  StoreFailure failure;
  if (!file.beginScratch(failure)) return failed(failure);
  try {
    // The IniFile lives only inside the try block, so it is destroyed before readBack below reads
    // the scratch file.
    IniFile ini(file.temporaryPath());
    write(ini);
  } catch (const IniWriteError& error) {
    tell("tovral-cli: cannot write standard output: %s\n", error.reason().c_str());
    return false;
  }
  std::string content;
  return (file.readBack(content, failure) || failed(failure)) && toStandardOutput(content);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  if (path != kStandardStream) return;
  StoreFailure failure;
  // Stays false through each early return below; only the last line, with the input complete, sets
  // it.
  ready_ = false;
  if (!scratch_.beginScratch(failure)) {
    failure.path = "standard input";
    tell("tovral-cli: cannot take standard input: %s\n", failure.reason.c_str());
    return;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      tell("tovral-cli: cannot read standard input: %s\n", std::strerror(errno));
      return;
    }
    content.append(buffer, static_cast<std::size_t>(n));
    // Tested after each append, so at most one buffer beyond the limit is held; exactly 16 MiB
    // still passes.
    if (content.size() > kMaxStandardInput) {
      tell(
          "tovral-cli: standard input holds more than %zu MiB, far more than any file "
          "of this program\n",
          kMaxStandardInput >> 20);
      return;
    }
  }
  if (!scratch_.append(content, failure)) {
    tell("tovral-cli: cannot take standard input: %s\n", failure.reason.c_str());
    return;
  }
  // Until here path_ is still "-". The scratch file belongs to this object, which has to outlive
  // the reading of path().
  path_ = scratch_.temporaryPath();
  ready_ = true;
}

}  // namespace tovral::cli
