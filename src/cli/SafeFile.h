// Writing a file so that it is either the old one or the whole new one.
#pragma once

#include <functional>
#include <string>

namespace tovral::cli {

// Has write() fill a fresh temporary file beside path, then renames it over
// path. Prints what went wrong and returns false on failure (path is then
// untouched). write may throw (IniWriteError).
bool replaceFile(const std::string& path, const std::function<void(const std::string&)>& write);

}  // namespace tovral::cli
