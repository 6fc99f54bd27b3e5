#include "core/files/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/files/FileStore.h"
#include "core/protocol/Hex.h"

namespace tovral {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// One line of the file: [begin, textEnd) is its text, [textEnd, end) its line
// break (CR LF, LF, lone CR or nothing on the last line). Names and values are
// views into the file's content.
struct Line {
  enum class Kind { Other, Header, Key };
  std::size_t begin = 0;
  std::size_t textEnd = 0;
  std::size_t end = 0;
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;
};

void classify(std::string_view text, Line& line) {
  const std::string_view t = trim(text);
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) return;  // a broken header is junk
    line.kind = Line::Kind::Header;
    line.name = trim(t.substr(1, close - 1));
    return;
  }
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view name = trim(t.substr(0, eq));
  if (name.empty()) return;
  line.kind = Line::Kind::Key;
  line.name = name;
  line.value = trim(t.substr(eq + 1));
}

std::vector<Line> splitLines(const std::string& content) {
  std::vector<Line> lines;
  const std::string_view all(content);
  std::size_t pos = 0;
  while (pos < all.size()) {
    Line line;
    line.begin = pos;
    std::size_t br = pos;
    while (br < all.size() && all[br] != '\r' && all[br] != '\n') ++br;
    if (br == all.size()) {
      line.textEnd = line.end = all.size();
    } else {
      line.textEnd = br;
      line.end = br + 1;
      if (all[br] == '\r' && br + 1 < all.size() && all[br + 1] == '\n') line.end = br + 2;
    }
    std::string_view text = all.substr(line.begin, line.textEnd - line.begin);
    // A UTF-8 byte order mark must not hide the first section header.
    if (line.begin == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    classify(text, line);
    lines.push_back(line);
    pos = line.end;
  }
  return lines;
}

// Lines (header, end) of the first section of that name; later sections of
// the same name are not consulted, as with the Windows profile functions.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> findSection(const std::vector<Line>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Line::Kind::Header || !sameName(lines[i].name, name)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != Line::Kind::Header) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

const Line* findKey(const std::vector<Line>& lines, const SectionRange& section,
                    std::string_view key) {
  for (std::size_t i = section.header + 1; i < section.end; ++i)
    if (lines[i].kind == Line::Kind::Key && sameName(lines[i].name, key)) return &lines[i];
  return nullptr;
}

std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole regular file. Opened without blocking so that a FIFO or a
// device in its place cannot hang the program.
ReadResult readWholeFile(const std::string& path, std::string& content, struct stat* info) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  if (info) *info = st;
  if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      content.clear();
      return ReadResult::Failed;
    }
  }
  ::close(fd);
  return ReadResult::Ok;
}

std::string readForLookup(const std::string& path) {
  std::string content;
  readWholeFile(path, content, nullptr);
  return content;
}

// A line break inside a name or value would split its line and let the rest
// pose as a key or section of its own.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string cleanName(const std::string& name) {
  const std::string single = oneLine(name);
  return std::string(trim(single));
}

std::string withEntry(const std::string& content, const std::string& section,
                      const std::string& key, const std::string& value) {
  const std::vector<Line> lines = splitLines(content);
  const std::optional<SectionRange> range = findSection(lines, section);
  if (!range) {
    std::string out = content;
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
    out += "[" + section + "]\r\n" + key + "=" + value + "\r\n";
    return out;
  }
  if (const Line* line = findKey(lines, *range, key)) {
    std::string out = content.substr(0, line->begin);
    out.append(line->name);
    out += "=" + value;
    out.append(content, line->textEnd, std::string::npos);
    return out;
  }
  // After the last line of the section that is not blank, so that the empty
  // lines that part it from the next section stay where they are.
  std::size_t last = range->header;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const Line& l = lines[i];
    if (!trim(std::string_view(content).substr(l.begin, l.textEnd - l.begin)).empty()) last = i;
  }
  const Line& after = lines[last];
  std::string out = content.substr(0, after.end);
  if (after.end == after.textEnd) out += "\r\n";
  out += key + "=" + value + "\r\n";
  out.append(content, after.end, std::string::npos);
  return out;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("Unable to write to " + path + (reason.empty() ? "" : ": " + reason)),
      reason_(reason) {}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const std::string content = readForLookup(path_);
  const std::vector<Line> lines = splitLines(content);
  const std::optional<SectionRange> range = findSection(lines, trim(section));
  if (!range) return defaultValue;
  const Line* line = findKey(lines, *range, trim(key));
  return line ? unquoted(line->value) : defaultValue;
}

int IniFile::readInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  int value = 0;
  return parseIniInteger(readString(section, key, std::string()), value) ? value : defaultValue;
}

std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string content = readForLookup(path_);
  const std::vector<Line> lines = splitLines(content);
  const std::optional<SectionRange> range = findSection(lines, trim(section));
  if (!range) return entries;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const Line& line = lines[i];
    if (line.kind != Line::Kind::Key) continue;
    bool seen = false;
    for (const auto& entry : entries)
      if (sameName(entry.first, line.name)) seen = true;
    if (!seen) entries.emplace_back(std::string(line.name), unquoted(line.value));
  }
  return entries;
}

std::vector<std::string> IniFile::readSectionKeys(const std::string& section) const {
  std::vector<std::string> keys;
  for (auto& entry : readSectionValues(section)) keys.push_back(std::move(entry.first));
  return keys;
}

bool IniFile::sectionExists(const std::string& section) const {
  const std::string content = readForLookup(path_);
  return findSection(splitLines(content), trim(section)).has_value();
}

bool IniFile::keyExists(const std::string& section, const std::string& key) const {
  const std::string content = readForLookup(path_);
  const std::vector<Line> lines = splitLines(content);
  const std::optional<SectionRange> range = findSection(lines, trim(section));
  return range && findKey(lines, *range, trim(key)) != nullptr;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  if (path_.empty()) throw IniWriteError(path_);
  // The store's refusals first (a device node, a read-only file), with their reason.
  StoreFailure failure;
  if (!checkStoreTarget(path_, failure)) throw IniWriteError(path_, failure.reason);
  std::string content;
  const ReadResult read = readWholeFile(path_, content, nullptr);
  // An existing file that cannot be read would lose its other content.
  if (read == ReadResult::Failed) throw IniWriteError(path_);
  const std::string updated =
      withEntry(content, cleanName(section), cleanName(key), oneLine(value));
  if (read == ReadResult::Ok && updated == content) return;
  if (!storeFile(path_, updated, &failure)) throw IniWriteError(path_, failure.reason);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
  writeString(section, key, std::to_string(value));
}

// Decimal with an optional sign, or "$" / "0x" hexadecimal of up to 32 bits
// taken as the bit pattern of the integer ("$FFFFFFFF" is -1), as Delphi's
// StrToInt reads them.
bool parseIniInteger(const std::string& text, int& value) {
  std::string_view t = trim(text);
  if (t.empty()) return false;
  bool hex = false;
  if (t.front() == '$') {
    t.remove_prefix(1);
    hex = true;
  } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
    hex = true;
  }
  if (hex) {
    if (t.empty()) return false;
    std::uint64_t v = 0;
    for (char c : t) {
      const int d = hexDigitValue(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return true;
  }
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > static_cast<std::int64_t>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace tovral
