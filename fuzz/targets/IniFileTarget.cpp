// The ini layer on arbitrary files (Tovral.ini, Vyxstr.ini, .gcf, .cfc, .cfe
// alike): any content reads without harm and agrees with itself; a value
// written reads back as written, after the rules of the layer (a line break
// becomes a blank, blanks around it go, one pair of enclosing quotes goes);
// an integer written reads back; and a write leaves every other key as it was.
//
// A file over the size or line limit reads as one without keys and says why.
//
// Input: section name, key name and value, parted by the byte 0x1E, then the
// file's content.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/files/BoundedRead.h"
#include "core/files/IniFile.h"
#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// What a value reads back as once written.
std::string readBackOf(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  value = trimmed(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// A name a user would give a section or key: one that the file's syntax
// cannot take for something else.
bool plainName(const std::string& name, bool section) {
  const std::string t = trimmed(name);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  for (char c : t)
    if (c == '\r' || c == '\n' || c == '=' || (section && c == ']')) return false;
  return true;
}

// The section names of the content, as a plain reading of the format finds them.
std::vector<std::string> sectionNames(const std::string& content) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos <= content.size()) {
    std::size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = content.size();
    const std::string line = trimmed(content.substr(pos, end - pos));
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close != std::string::npos) names.push_back(trimmed(line.substr(1, close - 1)));
    }
    pos = end + 1;
  }
  return names;
}

using Snapshot = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

Snapshot snapshot(const IniFile& ini, const std::vector<std::string>& sections) {
  Snapshot all;
  for (const std::string& section : sections) all[section] = ini.readSectionValues(section);
  return all;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Every key a section lists reads back with the value listed for it.
void readsAgreeWithThemselves(const IniFile& ini, const Snapshot& all) {
  for (const auto& [section, entries] : all) {
    require(ini.sectionExists(section) || entries.empty(), "a listed section does not exist");
    for (const auto& [key, value] : entries) {
      require(ini.keyExists(section, key), "a listed key does not exist: " + key);
      require(ini.readString(section, key, "\x01") == value,
              "a listed key reads as another value: " + key);
      int number = 0;
      const int expected = parseIniInteger(value, number) ? number : -7;
      require(ini.readInteger(section, key, -7) == expected, "readInteger disagrees: " + key);
    }
  }
}

// The longest line, with CR, LF or CR LF as line ends.
std::size_t longestLine(const std::string& content) {
  std::size_t longest = 0, length = 0;
  for (char c : content) {
    length = (c == '\r' || c == '\n') ? 0 : length + 1;
    longest = std::max(longest, length);
  }
  return longest;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace

void iniFile(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (fields.size() < 3) {
    const std::size_t end = bytes.find('\x1e', start);
    if (end == std::string::npos) break;
    fields.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  const std::string content = bytes.substr(std::min(start, bytes.size()));
  fields.resize(3);
  const std::string& section = fields[0];
  const std::string& key = fields[1];
  const std::string& value = fields[2];

  const std::string path = scratchDirectory() + "/Fuzz.ini";
  writeFile(path, content);
  IniFile ini(path);

  // A file over the limits is not taken: it reads as one without keys, and
  // says why; nothing else is.
  const bool overLimits = content.size() > kIniFileLimit || longestLine(content) > kLineLimit;
  require(ini.readProblem().empty() != overLimits,
          "the limits are not kept: " + ini.readProblem().substr(0, 200));
  if (overLimits) {
    require(!ini.sectionExists(section) && ini.readString(section, key, "\x01") == "\x01",
            "a file over the limits gives keys");
    return;
  }

  std::vector<std::string> sections = sectionNames(content);
  sections.push_back(section);
  const Snapshot before = snapshot(ini, sections);
  readsAgreeWithThemselves(ini, before);
  ini.readString(section, key, "");
  ini.readSectionKeys(section);

  if (!plainName(section, true) || !plainName(key, false)) return;
  // A line the reading would refuse, or a file past the size limit.
  if (key.size() + value.size() + section.size() + 8 > kLineLimit ||
      content.size() + key.size() + value.size() + section.size() + 16 > kIniFileLimit)
    return;
  ini.writeString(section, key, value);
  require(ini.readString(section, key, "\x01") == readBackOf(value),
          "a value written reads back as another");
  const Snapshot after = snapshot(ini, sections);
  readsAgreeWithThemselves(ini, after);

  // Every other key of every section is as it was.
  for (const auto& [name, entries] : before) {
    const auto& now = after.at(name);
    std::vector<std::pair<std::string, std::string>> was, is;
    const bool written = sameName(trimmed(name), trimmed(section));
    for (const auto& entry : entries)
      if (!written || !sameName(entry.first, trimmed(key))) was.push_back(entry);
    for (const auto& entry : now)
      if (!written || !sameName(entry.first, trimmed(key))) is.push_back(entry);
    require(was == is, "a write changed another key of section \"" + name + "\"");
  }

  const int number = static_cast<int>(size * 2654435761u);
  ini.writeInteger(section, key, number);
  require(ini.readInteger(section, key, number ^ 1) == number,
          "an integer written reads back as another");
  std::filesystem::remove(path);
}

}  // namespace tovral::fuzz
