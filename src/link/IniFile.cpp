/*
 * Answers lookups without opening a file: reads hand back the caller's default, sections and keys
 * count as absent, and writes change nothing.
 */
#include "link/IniFile.h"

namespace tovral {
// For path "a.ini", what() gives "Unable to write to a.ini".
IniWriteError::IniWriteError(const std::string& path) : std::runtime_error("Unable to write to " + path) {}
IniFile::IniFile(std::string path) : path_(std::move(path)) {}
std::string IniFile::readString(const std::string&, const std::string&, const std::string& d) const { return d; }
int IniFile::readInteger(const std::string&, const std::string&, int d) const { return d; }
std::vector<std::string> IniFile::readSectionKeys(const std::string&) const { return {}; }
bool IniFile::sectionExists(const std::string&) const { return false; }
bool IniFile::keyExists(const std::string&, const std::string&) const { return false; }
void IniFile::writeString(const std::string&, const std::string&, const std::string&) {}
void IniFile::writeInteger(const std::string&, const std::string&, int) {}
// The int is left as the caller set it, so use it only after true.
bool parseIniInteger(const std::string&, int&) { return false; }
}  // namespace tovral
