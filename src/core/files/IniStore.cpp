/*
 * Runs the caller's writes on a temporary copy of an ini file, which replaces the real one only
 * when none of them threw.
 */
#include "core/files/IniStore.h"

#include "core/files/FileStore.h"

namespace tovral {

void writeIniWhole(const std::string& path, const std::function<void(IniFile&)>& write,
                   IniStart start) {
  PendingFile file;
  StoreFailure failure;
  if (!file.begin(path, failure, start == IniStart::FromOld))
    throw IniWriteError(path, failure.reason);
  try {
    IniFile copy(file.temporaryPath());
    // A batch that write leaves open is lost with copy.
    write(copy);
  } catch (const IniWriteError& error) {
    throw IniWriteError(path, error.reason());
  }
  if (!file.commit(failure)) throw IniWriteError(path, failure.reason);
}

}  // namespace tovral
