#include "core/records/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/files/BoundedRead.h"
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

// Reads as far as the parse and the check can look: up to a Ctrl-Z, or to
// the first byte of the line after the last record taken, so a long tail
// costs no more. Bounded all the same: refused (with why) when a line grows past
// kLineLimit or what was read past kRecordFileLimit, so that a file without
// line ends, or /dev/zero, cannot take the program's memory.
enum class NeededRead { Ok, Failed, Refused };

NeededRead readNeeded(int fd, std::string& out, std::string& refusal) {
  char buffer[65536];
  int lineEnds = 0;
  std::size_t lineStart = 0;
  char previous = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return NeededRead::Ok;
    if (n < 0) {
      if (errno == EINTR) continue;
      return NeededRead::Failed;
    }
    const std::size_t got = static_cast<std::size_t>(n);
    const std::size_t base = out.size();
    out.append(buffer, got);
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == kEndOfFile) return NeededRead::Ok;
      const bool lineEnd = buffer[i] == '\r' || (buffer[i] == '\n' && previous != '\r');
      previous = buffer[i];
      if (buffer[i] == '\r' || buffer[i] == '\n') {
        lineStart = base + i + 1;
      } else if (lineEnds >= MaxRecords) {
        // A byte of the line after the last record: all that the check
        // needs of it is that it is there.
        return NeededRead::Ok;
      } else if (base + i - lineStart >= kLineLimit) {
        refusal = longLineReason(static_cast<std::size_t>(lineEnds) + 1, out.substr(lineStart, 64));
        return NeededRead::Refused;
      }
      if (lineEnd && ++lineEnds > MaxRecords) return NeededRead::Ok;
    }
    if (out.size() > kRecordFileLimit) {
      refusal = overLimitReason(0, kRecordFileLimit, false);
      return NeededRead::Refused;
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
    else if (const std::size_t nul = line.find('\0'); nul != std::string::npos)
      problems.push_back("line " + std::to_string(number) + ": a NUL byte at byte " +
                         std::to_string(nul + 1) +
                         ", which would end the text on the device: " + quoteShort(line));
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
  // A regular file over the limit is refused by its size, before any read.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) > kRecordFileLimit) {
    ::close(fd);
    error = "Cannot read " + path + ": " +
            overLimitReason(static_cast<unsigned long long>(st.st_size), kRecordFileLimit);
    return false;
  }
  std::string bytes;
  std::string refusal;
  const NeededRead read = readNeeded(fd, bytes, refusal);
  const int readError = errno;
  ::close(fd);
  if (read != NeededRead::Ok) {
    error = "Cannot read " + path + ": " +
            (read == NeededRead::Refused ? refusal : reasonOf(readError));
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
