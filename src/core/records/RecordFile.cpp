#include "core/records/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/files/Escape.h"
#include "core/files/FileStore.h"

namespace tovral {

namespace {

constexpr char kEndOfFile = 26;

class LineReader {
 public:
  explicit LineReader(const std::string& bytes) : bytes_(bytes) {}

  bool atEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == kEndOfFile; }

  std::string readLine() {
    std::string line;
    while (!atEnd() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') line += bytes_[pos_++];
    if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    } else if (pos_ < bytes_.size() && bytes_[pos_] == '\n') {
      ++pos_;
    }
    return line;
  }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// Cuts the text before the first TAB off line, with the TAB; empty and line
// unchanged when there is none.
std::string takeField(std::string& line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos) return {};
  std::string field = line.substr(0, tab);
  line.erase(0, tab + 1);
  return field;
}

std::string reasonOf(int error) {
  return std::strerror(error);
}

// Reads as far as the parse and the check can look: up to a Ctrl-Z, or past
// the line end of the line after the last record taken, so a huge file costs
// no more.
bool readNeeded(int fd, std::string& out) {
  char buffer[65536];
  int lineEnds = 0;
  char previous = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const std::size_t got = static_cast<std::size_t>(n);
    out.append(buffer, got);
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == kEndOfFile) return true;
      const bool lineEnd = buffer[i] == '\r' || (buffer[i] == '\n' && previous != '\r');
      previous = buffer[i];
      if (lineEnd && ++lineEnds > MaxRecords) return true;
    }
  }
}

}  // namespace

RecordLists parseRecordFile(const std::string& bytes) {
  RecordLists records;
  LineReader reader(bytes);
  do {
    std::string line = reader.readLine();
    if (records.count() >= MaxRecords) break;
    MessageRecord record;
    record.id = takeField(line);
    record.events = takeField(line);
    record.message = std::move(line);
    records.append(record);
  } while (!reader.atEnd());
  return records;
}

std::vector<std::string> recordFileProblems(const std::string& bytes) {
  std::vector<std::string> problems;
  LineReader reader(bytes);
  if (reader.atEnd()) return {"the file holds no record"};
  int number = 0;
  do {
    const std::string line = reader.readLine();
    if (++number > MaxRecords) {
      problems.push_back("line " + std::to_string(number) + ": more than " +
                         std::to_string(MaxRecords) + " records, the device holds no more");
      break;
    }
    if (std::count(line.begin(), line.end(), '\t') < 2)
      problems.push_back("line " + std::to_string(number) +
                         ": not <id> TAB <events> TAB <message>: " + quoteShort(line));
  } while (!reader.atEnd());
  return problems;
}

std::string formatRecordFile(const RecordLists& records) {
  std::string out;
  for (int i = 0; i < records.count(); ++i) {
    const MessageRecord r = records.record(i);
    out += r.id + '\t' + r.events + '\t' + r.message + "\r\n";
  }
  return out;
}

bool loadRecordFile(const std::string& path, RecordLists& records, std::string& error,
                    std::vector<std::string>* problems) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open " + path + ": " + reasonOf(errno);
    return false;
  }
  std::string bytes;
  const bool ok = readNeeded(fd, bytes);
  const int readError = errno;
  ::close(fd);
  if (!ok) {
    error = "Cannot read " + path + ": " + reasonOf(readError);
    return false;
  }
  records = parseRecordFile(bytes);
  if (problems) *problems = recordFileProblems(bytes);
  return true;
}

bool saveRecordFile(const std::string& path, const RecordLists& records, std::string& error) {
  // Whole or not at all: a failed save leaves the user's old file as it was.
  StoreFailure failure;
  if (storeFile(path, formatRecordFile(records), &failure)) return true;
  error = failure.message();
  return false;
}

}  // namespace tovral
