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
#include <unordered_map>

#include "core/files/BoundedRead.h"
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

// Calls take(line) for each line of content in order.
template <typename Take>
void forEachLine(const std::string& content, Take take) {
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
    take(line);
    pos = line.end;
  }
}

std::vector<Line> splitLines(const std::string& content) {
  std::vector<Line> lines;
  forEachLine(content, [&lines](const Line& line) { lines.push_back(line); });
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

std::string lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// The index of a key: its section's and its own name in lower case, apart.
std::string keyIndexName(std::string_view section, std::string_view key) {
  return lowerName(section) + '\n' + lowerName(key);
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

IniReadError::IniReadError(const std::string& path, const std::string& reason)
    : std::runtime_error("Unable to read " + path + ": " + reason) {}

// One read of the file, parsed: its headers and keys, with the first section
// of each name and the first key of each name in it indexed, so that no
// lookup walks the file. Names and values are views into content, which
// never moves.
struct IniFile::Document {
  FileReadStatus status = FileReadStatus::Missing;  // as read
  std::string readReason;                           // as read
  std::string reason;  // why the file is not taken: readReason, or a line too long
  std::string content;
  std::vector<Line> lines;
  std::unordered_map<std::string, SectionRange> sections;
  std::unordered_map<std::string, std::size_t> keys;  // keyIndexName -> line

  const SectionRange* section(std::string_view name) const {
    const auto found = sections.find(lowerName(trim(name)));
    return found == sections.end() ? nullptr : &found->second;
  }
  const Line* key(std::string_view sectionName, std::string_view name) const {
    const auto found = keys.find(keyIndexName(trim(sectionName), trim(name)));
    return found == keys.end() ? nullptr : &lines[found->second];
  }
  // Whether line i is the first of its name in the first section of that name.
  bool firstOfItsName(std::string_view sectionName, std::size_t i) const {
    const auto found = keys.find(keyIndexName(sectionName, lines[i].name));
    return found != keys.end() && found->second == i;
  }

  // Keeps the headers and keys only: a file of blank lines, comments or junk
  // costs no memory per line.
  void parse() {
    std::size_t number = 0;
    forEachLine(content, [this, &number](const Line& line) {
      ++number;
      if (!reason.empty()) return;
      if (line.textEnd - line.begin > kLineLimit)
        reason = longLineReason(number, content.substr(line.begin, 64));
      else if (line.kind != Line::Kind::Other)
        lines.push_back(line);
    });
    if (!reason.empty()) {
      lines.clear();
      return;
    }
    std::string_view current;
    bool indexed = false;  // whether the current section is the first of its name
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      if (line.kind == Line::Kind::Header) {
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != Line::Kind::Header) ++end;
        indexed = sections.try_emplace(lowerName(line.name), SectionRange{i, end}).second;
        current = line.name;
      } else if (line.kind == Line::Kind::Key && indexed) {
        keys.try_emplace(keyIndexName(current, line.name), i);
      }
    }
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::shared_ptr<const IniFile::Document> IniFile::document() const {
  FileRead read = readBoundedFile(path_, kIniFileLimit);
  const std::shared_ptr<const Document> last = parsed_;
  if (last && last->status == read.status && last->readReason == read.reason &&
      last->content == read.content)
    return last;
  auto fresh = std::make_shared<Document>();
  fresh->status = read.status;
  fresh->readReason = read.reason;
  fresh->reason = std::move(read.reason);
  fresh->content = std::move(read.content);
  if (fresh->status == FileReadStatus::Ok) fresh->parse();
  parsed_ = fresh;
  return fresh;
}

std::string IniFile::readProblem() const {
  return document()->reason;
}

void IniFile::requireReadable() const {
  const std::shared_ptr<const Document> doc = document();
  if (!doc->reason.empty()) throw IniReadError(path_, doc->reason);
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const std::shared_ptr<const Document> doc = document();
  const Line* line = doc->key(section, key);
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
  const std::shared_ptr<const Document> doc = document();
  const SectionRange* range = doc->section(section);
  if (!range) return entries;
  const std::string_view name = doc->lines[range->header].name;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const Line& line = doc->lines[i];
    if (line.kind == Line::Kind::Key && doc->firstOfItsName(name, i))
      entries.emplace_back(std::string(line.name), unquoted(line.value));
  }
  return entries;
}

std::vector<std::string> IniFile::readSectionKeys(const std::string& section) const {
  std::vector<std::string> keys;
  for (auto& entry : readSectionValues(section)) keys.push_back(std::move(entry.first));
  return keys;
}

bool IniFile::sectionExists(const std::string& section) const {
  return document()->section(section) != nullptr;
}

bool IniFile::keyExists(const std::string& section, const std::string& key) const {
  return document()->key(section, key) != nullptr;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  if (batching_) {
    batch_.push_back({section, key, value});
    return;
  }
  if (path_.empty()) throw IniWriteError(path_);
  // The store's refusals first (a device node, a read-only file), with their reason.
  StoreFailure failure;
  if (!checkStoreTarget(path_, failure)) throw IniWriteError(path_, failure.reason);
  FileRead read = readBoundedFile(writeTarget(path_), kIniFileLimit);
  const bool exists = read.status == FileReadStatus::Ok;
  const std::string& content = read.content;
  // An existing file that cannot be read (or is too big to) would lose its
  // other content.
  if (read.status == FileReadStatus::Refused) throw IniWriteError(path_, read.reason);
  const std::string updated = withEntries(content, section, key, value);
  if (exists && updated == content) return;
  if (!storeFile(path_, updated, &failure)) throw IniWriteError(path_, failure.reason);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
  writeString(section, key, std::to_string(value));
}

std::string IniFile::withEntries(const std::string& content, const std::string& section,
                                 const std::string& key, const std::string& value) const {
  std::string updated = content;
  for (const Entry& e : batch_)
    updated = withEntry(updated, cleanName(e.section), cleanName(e.key), oneLine(e.value));
  return withEntry(updated, cleanName(section), cleanName(key), oneLine(value));
}

void IniFile::commitBatch() {
  batching_ = false;
  if (batch_.empty()) return;
  // The last entry is written as a write of its own, the others with it.
  const Entry last = std::move(batch_.back());
  batch_.pop_back();
  try {
    writeString(last.section, last.key, last.value);
  } catch (...) {
    batch_.clear();
    throw;
  }
  batch_.clear();
}

void IniFile::discardBatch() {
  batching_ = false;
  batch_.clear();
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
