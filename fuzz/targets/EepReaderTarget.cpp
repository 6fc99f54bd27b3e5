// The record file (.eep) reader on arbitrary bytes. Properties:
//   - it gives at least one record and never more than MaxRecords, in three
//     lists of one length;
//   - reading the file from disk gives what reading its bytes gives, unless
//     a line of a record is past the line limit (or the file past the size
//     limit): then it is refused with a short message;
//   - whatever it read, written and read again, reads the same (a fixed point);
//   - records that a record file can carry (fields within their widths, no
//     TAB, CR, LF or Ctrl-Z), written, read back equal.
//
// Input: the file's bytes. The same bytes also make the records written: per
// record one byte of lengths (id 0..2, events 0..6, message 0..23, taken
// modulo) and then that many bytes of text.
#include <cstdio>
#include <string>

#include "core/files/BoundedRead.h"
#include "core/records/RecordFile.h"
#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {

namespace {

void requireWellFormed(const RecordLists& records, const std::string& what) {
  require(records.count() >= 1, what + " holds no record");
  require(records.count() <= MaxRecords,
          what + " holds " + std::to_string(records.count()) + " records");
  require(records.EventsList.size() == records.IdList.size() &&
              records.MessageList.size() == records.IdList.size(),
          what + ": the three lists differ in length");
}

// A byte that a record file can carry inside a field.
char fieldByte(char c) {
  return c == '\t' || c == '\r' || c == '\n' || c == 26 ? 'x' : c;
}

// Records within the field widths, made from the bytes.
RecordLists recordsFrom(const std::string& bytes) {
  RecordLists records;
  std::size_t at = 0;
  auto take = [&](std::size_t length) {
    std::string text;
    for (; length > 0 && at < bytes.size(); --length) text += fieldByte(bytes[at++]);
    return text;
  };
  while (at < bytes.size() && records.count() < MaxRecords) {
    const auto lengths = static_cast<unsigned char>(bytes[at++]);
    MessageRecord record;
    record.id = take(lengths % (kIdWidth + 1));
    record.events = take(lengths / 3 % (kEventsWidth + 1));
    record.message = take(lengths / 21 % (kMessageWidth + 1));
    records.append(record);
  }
  return records;
}

// Whether a line of the first MaxRecords (those the reading takes) is longer
// than the line limit; the file ends at a Ctrl-Z.
bool recordLineTooLong(const std::string& bytes) {
  std::size_t length = 0;
  int lineEnds = 0;
  char previous = 0;
  for (const char c : bytes) {
    if (c == 26) return false;
    if (c == '\r' || c == '\n') {
      if (c == '\r' || previous != '\r') ++lineEnds;
      length = 0;
    } else {
      if (lineEnds >= MaxRecords) return false;
      if (++length > kLineLimit) return true;
    }
    previous = c;
  }
  return false;
}

}  // namespace

void eepReader(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const RecordLists read = parseRecordFile(bytes);
  requireWellFormed(read, "the file read");

  const std::string path = scratchDirectory() + "/records.eep";
  std::string error;
  RecordLists fromDisk;
  // From disk the reader reads only as far as the parse looks.
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "cannot create " + path);
    const std::size_t done = std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    require(done == bytes.size(), "cannot write " + path);
  }
  if (!loadRecordFile(path, fromDisk, error)) {
    // Only a file past the limits is refused, and the message quotes no
    // more than a short piece of it.
    require(bytes.size() > kRecordFileLimit || recordLineTooLong(bytes),
            "loading failed: " + error.substr(0, 200));
    require(error.size() <= path.size() + 200, "the refusal echoes the file");
    return;
  }
  require(fromDisk.records() == read.records(), "the file read from disk differs from its bytes");

  const std::string rewritten = formatRecordFile(read);
  const RecordLists again = parseRecordFile(rewritten);
  requireWellFormed(again, "the file written again");
  require(again.records() == read.records(), "writing what was read and reading it again differs");
  require(formatRecordFile(again) == rewritten, "a file written twice differs");

  const RecordLists made = recordsFrom(bytes);
  if (made.count() == 0) return;  // nothing to write: an empty file is one empty record
  RecordLists back;
  require(saveRecordFile(path, made, error), "saving failed: " + error);
  require(loadRecordFile(path, back, error), "loading failed: " + error);
  require(back.records() == made.records(), "records written and read back differ");
}

}  // namespace tovral::fuzz
