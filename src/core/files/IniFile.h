// Ini files with the rules of Windows private-profile files: sections and keys
// compare without regard to case, blanks around keys and values are ignored, a
// missing file or key gives the caller's default, integers read as decimal or,
// with a "$" or "0x" prefix, as hexadecimal. Every read goes to the file afresh
// and every write rewrites the file at once, keeping its other content and
// the order of its sections and keys. Texts are bytes.
//
// Reading is bounded: a file over kIniFileLimit, with a line over kLineLimit,
// or that is no regular file is not taken; it reads as a file without keys,
// and readProblem() says why, for the callers that must not go on with it.
// A read takes the file's bytes afresh but parses them only when they differ
// from the last read's, so that a use that looks up many keys parses once,
// and a change on disk is still seen at the next read.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tovral {

// Raised when a write cannot be stored; what() is "Unable to write to <path>",
// followed by ": <reason>" when the reason is known.
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& path, const std::string& reason = "");
  // Why, in the file store's words; empty when not known.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// Raised for a file that is there but cannot be read; what() is "Unable to
// read <path>: <reason>".
class IniReadError : public std::runtime_error {
 public:
  IniReadError(const std::string& path, const std::string& reason);
};

class IniFile {
 public:
  explicit IniFile(std::string path);

  const std::string& path() const { return path_; }

  // Why the file cannot be read: empty when it was read or is missing.
  std::string readProblem() const;
  // Throws IniReadError when readProblem() is not empty.
  void requireReadable() const;

  std::string readString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal, "$hex" or "0xhex" (optional sign before a decimal number); any
  // other text, or a value outside 32 bits, gives the default.
  int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // The names of the keys of a section in file order (duplicates once, first place).
  std::vector<std::string> readSectionKeys(const std::string& section) const;
  // The keys of a section with their values, in file order, read in one go
  // (duplicates once, with the first value).
  std::vector<std::pair<std::string, std::string>> readSectionValues(
      const std::string& section) const;
  bool sectionExists(const std::string& section) const;
  bool keyExists(const std::string& section, const std::string& key) const;

  // Writes replace the first matching key in place, or append it to the end of
  // its section (the section is appended when missing, the file created).
  // Throw IniWriteError when the file cannot be written.
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, int value);

  // Writes made from beginBatch() to commitBatch() are kept and stored
  // together, in one rewrite of the file at commitBatch() (which throws
  // IniWriteError when it cannot be written: then none of them is), so that
  // a file of many keys is not rewritten and synced once per key.
  // discardBatch() drops them.
  void beginBatch() { batching_ = true; }
  void commitBatch();
  void discardBatch();

 private:
  struct Entry {
    std::string section, key, value;
  };
  // content with the batch's entries and then this one written into it.
  std::string withEntries(const std::string& content, const std::string& section,
                          const std::string& key, const std::string& value) const;

  struct Document;
  std::shared_ptr<const Document> document() const;

  std::string path_;
  mutable std::shared_ptr<const Document> parsed_;
  bool batching_ = false;
  std::vector<Entry> batch_;
};

// Integer text as the ini layer reads it; false when the text is not one.
bool parseIniInteger(const std::string& text, int& value);

}  // namespace tovral
