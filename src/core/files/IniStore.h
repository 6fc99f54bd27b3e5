// Many keys of an ini file written as one change: the keys go into a private
// copy of the file beside it (see FileStore.h), which then replaces the file
// whole. A failure on the way leaves the file as it was, and one sync and one
// rename serve all the keys, not one each.
#pragma once

#include <functional>
#include <string>

#include "core/files/IniFile.h"

namespace tovral {

enum class IniStart {
  FromOld,  // the copy begins as the file is: its other sections and keys stay
  Fresh,    // the copy begins empty: the file holds only what write() writes
};

// Runs write on the copy, then puts it in place. Throws IniWriteError naming
// path (never the copy) with the store's reason.
void writeIniWhole(const std::string& path, const std::function<void(IniFile&)>& write,
                   IniStart start = IniStart::FromOld);

}  // namespace tovral
