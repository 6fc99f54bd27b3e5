/*
 * Stores a file through a temporary one that is renamed into place only after the caller's write
 * function has returned without throwing.
 */
#include "cli/SafeFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace tovral::cli {

bool replaceFile(const std::string& path, const std::function<void(const std::string&)>& write) {
  // The process id keeps two runs apart: process 4321 writes a.gcf by way of a.gcf.part4321. The
  // same directory keeps the rename within one file system.
  const std::string temporary = path + ".part" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  try {
    write(temporary);
  } catch (const std::exception& error) {
    ::unlink(temporary.c_str());
    std::fprintf(stderr, "tovral-cli: %s\n", error.what());
    return false;
  }
  if (::access(temporary.c_str(), F_OK) != 0) {
    // Nothing to store: an empty file, as the dialog would leave none.
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) std::fclose(f);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Kept before unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    std::fprintf(stderr, "tovral-cli: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return false;
  }
  return true;
}

}  // namespace tovral::cli
