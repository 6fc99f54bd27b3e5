// The simulated device. One serving thread owns the master side of the
// pseudo-terminal: it waits in one poll() on the master, a wake pipe and the
// due time of the next delayed reply, collects what arrives into lines and
// answers each line; replies and raw bytes go out through an outbox so that a
// program that does not read never blocks the device.
#include "devsim/Device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

struct SpeedCode {
  int rate;
  speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

constexpr char kGarbage[] = "\x01#@!";
constexpr std::size_t kOverLongBody = 300;  // well past the program's 255-byte reply buffer

std::uint8_t checksumOf(const std::string& body) {
  std::uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

std::string hexByte(unsigned value, bool upper) {
  char text[3];
  std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", value & 0xFF);
  return text;
}

std::string frame(const std::string& body) {
  return "$" + body + "*" + hexByte(checksumOf(body), false) + "\r\n";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hexadecimal text of at least minDigits digits; too many digits to fit is a failure.
bool parseHex(const std::string& text, std::size_t minDigits, long& value) {
  if (text.size() < minDigits || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    value = value * 16 + d;
  }
  return true;
}

bool parseDecimal(const std::string& text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::vector<std::string> splitFields(const std::string& body) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = body.find(',', start);
    fields.push_back(body.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Device::Device() : memory_(kMemorySize, 0) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    const int error = errno;
    closeFd(master_);
    throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(error));
  }
  linePath_ = name;
  // Our own slave descriptor keeps the line alive while the program has it
  // closed; without it the master would report a hang-up between two opens.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    const int error = errno;
    closeFd(master_);
    throw std::runtime_error("open " + linePath_ + ": " + std::strerror(error));
  }
  termios tio{};
  if (::tcgetattr(slave_, &tio) == 0) {
    ::cfmakeraw(&tio);  // nothing echoed or translated before the program sets the line
    ::tcsetattr(slave_, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int error = errno;
    closeFd(slave_);
    closeFd(master_);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(error));
  }
}

Device::~Device() {
  stop();
  closeFd(slave_);
  closeFd(master_);
  closeFd(wake_[0]);
  closeFd(wake_[1]);
}

void Device::start() {
  if (thread_.joinable()) return;
  running_ = true;
  thread_ = std::thread(&Device::serve, this);
}

void Device::stop() {
  running_ = false;
  wake();
  if (thread_.joinable()) thread_.join();
}

void Device::wake() const {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
}

// ---- the serving thread --------------------------------------------------

void Device::serve() {
  for (;;) {
    pollfd fds[2];
    nfds_t count = 1;
    fds[0] = {wake_[0], POLLIN, 0};
    int timeoutMs = -1;
    {
      std::lock_guard lock(mutex_);
      if (!running_) {
        changed_.notify_all();  // a hangUp() waiting for us would wait in vain
        break;
      }
      if (hangUpRequested_) {
        closeLine();
        hangUpRequested_ = false;
      }
      releaseDueReplies();
      if (!scheduled_.empty()) {
        const auto due =
            std::min_element(scheduled_.begin(), scheduled_.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; })
                ->first;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count() + 1;
        timeoutMs = static_cast<int>(std::max<long long>(left, 0));
      }
      if (master_ >= 0) {
        fds[count++] = {master_, static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0};
      }
    }
    const int ready = ::poll(fds, count, timeoutMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (count > 1 && fds[1].revents) {
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) receive();
      std::lock_guard lock(mutex_);
      flushOutbox();
    }
  }
}

// Reads what the master holds and answers every line it completes.
void Device::receive() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    if (master_ < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
        pending_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      // Cannot happen while our own slave descriptor is open; end rather than spin.
      closeLine();
      break;
    }
    std::size_t lf;
    while ((lf = pending_.find('\n')) != std::string::npos) {
      lines.push_back(pending_.substr(0, lf));
      pending_.erase(0, lf + 1);
    }
  }
  for (const auto& line : lines) handleLine(line);
  // Waiters see the bytes only now that their lines are answered, so that a
  // fault added on seeing a request cannot be taken by that same request.
  std::lock_guard lock(mutex_);
  answered_ = received_.size();
  changed_.notify_all();
}

void Device::handleLine(const std::string& received) {
  std::string line = received;
  while (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line == "1") return;  // keep-alive and blank lines get no answer

  Replier replier;
  {
    std::lock_guard lock(mutex_);
    replier = replier_;
  }
  if (replier) {
    if (const std::optional<std::string> bytes = replier(line)) {
      std::lock_guard lock(mutex_);
      if (master_ < 0) return;
      outbox_ += *bytes;
      flushOutbox();
      return;
    }
  }

  std::lock_guard lock(mutex_);
  // Like any sentence reader, start afresh at the last "$": raw terminal text
  // in front of a sentence does not spoil it.
  const std::size_t dollar = line.rfind('$');
  if (dollar == std::string::npos) {
    reply("", "ERR", -1);
    return;
  }
  const std::string sentence = line.substr(dollar);
  const std::size_t star = sentence.find('*');
  const std::string body =
      sentence.substr(1, star == std::string::npos ? std::string::npos : star - 1);
  const std::vector<std::string> fields = splitFields(body);
  const std::string& command = fields[0];

  bool valid = star != std::string::npos && sentence.size() == star + 3;
  if (valid) {
    const int high = hexDigit(sentence[star + 1]), low = hexDigit(sentence[star + 2]);
    valid = high >= 0 && low >= 0 && (high * 16 + low) == checksumOf(body);
  }
  long address = -1;
  if (valid && (command == "RLE" || command == "REE") && fields.size() >= 2) {
    if (!parseHex(fields[1], 2, address)) address = -1;
  }
  const int faultAddress = static_cast<int>(address);
  if (!valid) {
    reply(command, "ERR", faultAddress);
    return;
  }

  long number = 0;
  if (command == "RDM" && fields.size() == 2 && parseDecimal(fields[1], number)) {
    reply(command, "RDM," + std::to_string(log_.size()), -1);
  } else if (command == "RSA" && fields.size() == 3 && parseDecimal(fields[1], number) &&
             parseDecimal(fields[2], number)) {
    readPosition_ = static_cast<int>(number);
    reply(command, "RSA,OK", -1);
  } else if (command == "RGO" && fields.size() == 2 && parseDecimal(fields[1], number)) {
    if (readPosition_ >= 0 && readPosition_ < static_cast<int>(log_.size())) {
      const std::string text = log_[static_cast<std::size_t>(readPosition_)];
      ++readPosition_;
      reply(command, "LOG," + text, -1);
    } else {
      reply(command, "ERR", -1);
    }
  } else if (command == "RNM" && fields.size() == 2 && parseDecimal(fields[1], number)) {
    log_.clear();
    readPosition_ = 0;
    reply(command, "RNM,OK", -1);
  } else if (command == "RLE" && fields.size() == 2 && address >= 0 && address < kMemorySize) {
    reply(command, "RLE," + hexByte(memory_[static_cast<std::size_t>(address)], true),
          faultAddress);
  } else if (command == "REE" && fields.size() == 3 && address >= 0 && address < kMemorySize &&
             fields[2].size() == 2 && parseHex(fields[2], 2, number)) {
    std::uint8_t& cell = memory_[static_cast<std::size_t>(address)];
    const std::uint8_t before = cell;
    cell = static_cast<std::uint8_t>(number);
    if (reply(command, "REE,OK", faultAddress)) cell = before;
  } else {
    reply(command, "ERR", faultAddress);
  }
}

// Called with the lock held: frames the reply, lets the faults have their say
// and queues it.
bool Device::reply(const std::string& command, const std::string& body, int address) {
  std::string wire = frame(body);
  int delayMs = 0, splitGapMs = -1;
  bool hangUp = false, silent = false, dropWrite = false;
  applyFault(command, address, wire, delayMs, splitGapMs, hangUp, silent, dropWrite);
  if (hangUp) {
    closeLine();
    return dropWrite;
  }
  if (silent) return dropWrite;
  if (splitGapMs < 0) {
    schedule(delayMs, wire);
    return dropWrite;
  }
  // Cut at a third and at two thirds, so the line end comes only with the last.
  const std::size_t first = wire.size() / 3, second = wire.size() * 2 / 3;
  schedule(delayMs, wire.substr(0, first));
  schedule(delayMs + splitGapMs, wire.substr(first, second - first));
  schedule(delayMs + 2 * splitGapMs, wire.substr(second));
  return dropWrite;
}

// Called with the lock held: the bytes go out now, or after delayMs.
void Device::schedule(int delayMs, const std::string& bytes) {
  if (delayMs > 0) {
    scheduled_.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs), bytes);
    return;
  }
  outbox_ += bytes;
  flushOutbox();
}

bool Device::applyFault(const std::string& command, int address, std::string& wire, int& delayMs,
                        int& splitGapMs, bool& hangUp, bool& silent, bool& dropWrite) {
  bool fired[10] = {};
  bool any = false;
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    const FaultRule& rule = faults_[i];
    if (!rule.command.empty() && rule.command != command) continue;
    if (rule.address >= 0 && rule.address != address) continue;
    const int seen = ++faultSeen_[i];
    const int counted = seen - rule.skipFirst;
    if (counted <= 0) continue;
    if (counted % std::max(rule.everyNth, 1) != 0) continue;
    if (rule.times >= 0 && faultApplied_[i] >= rule.times) continue;
    ++faultApplied_[i];
    ++faultsApplied_;
    fired[static_cast<int>(rule.fault)] = true;
    if (rule.fault == Fault::Delay) delayMs = std::max(delayMs, rule.delayMs);
    // At least a millisecond apart, or the pieces would go out as one.
    if (rule.fault == Fault::Split) splitGapMs = std::max({splitGapMs, rule.delayMs, 1});
    any = true;
  }
  if (!any) return false;
  auto has = [&](Fault f) { return fired[static_cast<int>(f)]; };
  hangUp = has(Fault::HangUp);
  silent = has(Fault::NoReply);
  dropWrite = has(Fault::DropWrite);
  // The wire is rebuilt in a fixed order, so that faults combine sensibly.
  const std::size_t star = wire.rfind('*');
  std::string body = wire.substr(1, star - 1);
  if (has(Fault::OverLong) && body.size() < kOverLongBody) {
    // Leading zeros keep the value what it was: only the length is wrong.
    const std::size_t comma = body.find(',');
    const std::size_t at = comma == std::string::npos ? body.size() : comma + 1;
    body.insert(at, kOverLongBody - body.size(), '0');
  }
  if (has(Fault::NulBytes)) {
    const std::size_t comma = body.find(',');
    const std::size_t at = comma == std::string::npos ? 1 : comma + 2;
    body.insert(std::min(at, body.size()), 2, '\0');
  }
  std::uint8_t sum = checksumOf(body);
  if (has(Fault::WrongChecksum)) ++sum;
  wire = "$" + body + "*" + hexByte(sum, false) + (has(Fault::NoLineFeed) ? "\r" : "\r\n");
  if (has(Fault::Garbage)) wire.insert(0, kGarbage);
  return true;
}

// Called with the lock held.
void Device::releaseDueReplies() {
  const auto now = Clock::now();
  auto due = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                   [&](const auto& item) { return item.first <= now; });
  for (auto it = scheduled_.begin(); it != due; ++it) outbox_ += it->second;
  scheduled_.erase(scheduled_.begin(), due);
  if (!outbox_.empty()) flushOutbox();
}

// Called with the lock held; writes what the line takes now, the rest waits for POLLOUT.
void Device::flushOutbox() {
  while (master_ >= 0 && !outbox_.empty()) {
    const ssize_t n = ::write(master_, outbox_.data(), outbox_.size());
    if (n > 0) {
      sent_.append(outbox_, 0, static_cast<std::size_t>(n));
      outbox_.erase(0, static_cast<std::size_t>(n));
      changed_.notify_all();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: the line is full until the program reads
  }
}

// Called with the lock held. Closing the master is what the program sees as
// the hang-up; our slave goes too so that nothing keeps the line open.
void Device::closeLine() {
  closeFd(master_);
  closeFd(slave_);
  outbox_.clear();
  scheduled_.clear();
  hungUp_ = true;
  changed_.notify_all();
}

void Device::hangUp() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    closeLine();
    return;
  }
  // The serving thread owns the descriptors while it runs; let it close them.
  hangUpRequested_ = true;
  wake();
  changed_.wait(lock, [&] { return hungUp_ || !running_; });
}

bool Device::hungUp() const {
  std::lock_guard lock(mutex_);
  return hungUp_;
}

// ---- memory and log ------------------------------------------------------

std::uint8_t Device::memory(int address) const {
  std::lock_guard lock(mutex_);
  if (address < 0 || address >= kMemorySize) throw std::out_of_range("device address");
  return memory_[static_cast<std::size_t>(address)];
}

void Device::setMemory(int address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  if (address < 0 || address >= kMemorySize) throw std::out_of_range("device address");
  memory_[static_cast<std::size_t>(address)] = value;
}

void Device::setMemory(int address, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (address < 0 || address + static_cast<long>(bytes.size()) > kMemorySize)
    throw std::out_of_range("device address");
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + address);
}

std::vector<std::uint8_t> Device::memorySnapshot() const {
  std::lock_guard lock(mutex_);
  return memory_;
}

void Device::setLog(std::vector<std::string> records) {
  std::lock_guard lock(mutex_);
  log_ = std::move(records);
  readPosition_ = 0;
}

std::vector<std::string> Device::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

int Device::readPosition() const {
  std::lock_guard lock(mutex_);
  return readPosition_;
}

// ---- faults --------------------------------------------------------------

void Device::addFault(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  faults_.push_back(rule);
  faultSeen_.push_back(0);
  faultApplied_.push_back(0);
}

void Device::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  faultSeen_.clear();
  faultApplied_.clear();
}

int Device::faultsApplied() const {
  std::lock_guard lock(mutex_);
  return faultsApplied_;
}

void Device::setReplier(Replier replier) {
  std::lock_guard lock(mutex_);
  replier_ = std::move(replier);
}

// ---- transcript ----------------------------------------------------------

std::string Device::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> Device::receivedLines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  std::size_t start = 0, lf;
  while ((lf = received_.find('\n', start)) != std::string::npos) {
    std::string line = received_.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

void Device::clearTranscript() {
  std::lock_guard lock(mutex_);
  received_.clear();
  answered_ = 0;
  sent_.clear();
}

bool Device::waitForReceived(const std::function<bool(const std::string&)>& predicate,
                             int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return predicate(received_.substr(0, answered_)); });
}

bool Device::waitForSent(const std::function<bool(const std::string&)>& predicate,
                         int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return predicate(sent_); });
}

std::string Device::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void Device::sendRaw(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (master_ < 0) return;
  outbox_ += bytes;
  flushOutbox();
  if (!outbox_.empty()) wake();  // the serving thread waits for room for the rest
}

LineState Device::lineState() const {
  std::lock_guard lock(mutex_);
  LineState state;
  termios tio{};
  const int fd = slave_ >= 0 ? slave_ : master_;
  if (fd < 0 || ::tcgetattr(fd, &tio) != 0) return state;
  const speed_t code = ::cfgetospeed(&tio);
  for (const auto& speed : kSpeeds)
    if (speed.code == code) state.baudRate = speed.rate;
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      state.dataBits = 5;
      break;
    case CS6:
      state.dataBits = 6;
      break;
    case CS7:
      state.dataBits = 7;
      break;
    default:
      state.dataBits = 8;
      break;
  }
  state.parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? 1 : 2) : 0;
  state.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
  state.flowControl = (tio.c_cflag & CRTSCTS) || (tio.c_iflag & IXON);
  return state;
}

// ---- files ---------------------------------------------------------------

bool Device::loadMemory(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Addresses the dump does not name keep their value, so a dump may patch.
  std::vector<std::uint8_t> image = memorySnapshot();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t colon = line.find(':', first);
    if (colon == std::string::npos) return false;
    long address = 0;
    std::string addressText = line.substr(first, colon - first);
    while (!addressText.empty() && addressText.back() == ' ') addressText.pop_back();
    if (!parseHex(addressText, 1, address)) return false;
    std::istringstream bytes(line.substr(colon + 1));
    std::string token;
    while (bytes >> token) {
      long value = 0;
      if (token.size() != 2 || !parseHex(token, 2, value) || address >= kMemorySize) return false;
      image[static_cast<std::size_t>(address++)] = static_cast<std::uint8_t>(value);
    }
  }
  if (in.bad()) return false;
  std::lock_guard lock(mutex_);
  memory_ = std::move(image);
  return true;
}

bool Device::saveMemory(const std::string& path) const {
  const std::vector<std::uint8_t> image = memorySnapshot();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (int address = 0; address < kMemorySize; address += 16) {
    char head[8];
    std::snprintf(head, sizeof head, "%04X:", address);
    out << head;
    for (int i = 0; i < 16; ++i)
      out << ' ' << hexByte(image[static_cast<std::size_t>(address + i)], true);
    out << '\n';
  }
  out.flush();
  return static_cast<bool>(out);
}

bool Device::loadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::string> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    records.push_back(line);
  }
  if (in.bad()) return false;
  setLog(std::move(records));
  return true;
}

bool Device::saveLog(const std::string& path) const {
  const std::vector<std::string> records = log();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const auto& record : records) out << record << '\n';
  out.flush();
  return static_cast<bool>(out);
}

// ---- the demo device -----------------------------------------------------

namespace {

struct DemoRecord {
  const char* id;
  const char* events;  // the characters that belong to the record, by its id
  const char* message;
};

constexpr DemoRecord kDemoRecords[] = {
    {"01", "A1", "Alarm zone 1"},
    {"01", "A2", "Alarm zone 2"},
    {"02", "B1B2", "Power failure"},
    {"03", "C1C2", "Power restored"},
    {"04", "D1D2D3", "Battery low"},
    {"ff", "E1", "Armed by user"},
    {"05", "F1F2F3", "Disarmed by user"},
    {"06", "G1G2G3", "Speed limit exceeded 90"},  // 23 characters: the longest message
    {"07", "H1H2H3", ""},
};

constexpr const char* kDemoEvents[] = {
    "ZONE1 ALARM",  "ZONE1 NORMAL",
    "ZONE2 ALARM",  "ZONE2 NORMAL",
    "ARM",          "DISARM",
    "BAT LOW",      "BAT NORMAL",
    "PWR FAIL",     "PWR NORMAL",
    "TEST TIME",    "GPRS ONLINE",
    "GPRS OFFLINE", "TRACK 52.5200N 013.4050E 048KMH",
};

}  // namespace

void Device::loadDemo() {
  std::vector<std::uint8_t> image(kMemorySize, 0);
  auto put = [&](int address, std::uint8_t value) {
    image[static_cast<std::size_t>(address)] = value;
  };
  auto text = [&](int address, const std::string& value) {
    std::copy(value.begin(), value.end(), image.begin() + address);
  };

  // Command table: bit 4 asks for a reply, bits 0 to 3 are users U1 to U4.
  const std::uint8_t commandFlags[] = {0x11, 0x13, 0x1F, 0x1F, 0x11, 0x13, 0x13, 0x01};
  for (int address = 0x00; address <= 0x1E; ++address)
    put(address, commandFlags[address % std::size(commandFlags)]);
  put(0x80, 0x11);
  put(0x81, 0x13);
  put(0x82, 0x19);
  put(0x83, 0x19);
  // Event table: users U1 to U4 in bits 0 to 3.
  const std::uint8_t eventFlags[] = {0x01, 0x03, 0x0F, 0x01, 0x05, 0x09, 0x00};
  int row = 0;
  for (int address = 0x21; address <= 0x47; address += 2)
    put(address, eventFlags[row++ % std::size(eventFlags)]);
  for (int address : {0x89, 0x8B, 0x8D, 0x8F, 0x97}) put(address, 0x01);

  // General settings.
  put(74, 0x90);  // zones response time 400 (*25 ms), low byte first
  put(75, 0x01);
  put(78, 1);     // telephone for the ContactID module
  put(79, 0x01);  // ContactID module on
  put(80, 0x02);  // IN/OUT3: item 2
  put(81, 0x04);  // IN/OUT4: item 3
  put(82, 0x5A);
  put(83, 0x09);  // zone 1 and zone 4 around the clock
  put(85, 144);   // test time 24 h (*10 min)
  put(86, 110);   // battery low
  put(87, 120);   // battery normal
  put(88, 0x03);  // text format
  put(89, 0x12);  // module pin 1234, high byte first
  put(90, 0x34);
  put(91, 0x04);  // SIM pin 1234 decimal = 0x04D2, high byte first
  put(92, 0xD2);
  put(93, 0x01);  // user for call
  put(112, 30);   // query time in online, s
  put(113, 3);    // attempts for activating GPRS
  put(114, 5);    // reconnect time, min
  put(115, 3);    // attempts for reconnect
  put(117, 0x03);
  put(118, 12);  // size of a telephone number
  text(152, "internet.provider.example");
  text(179, "TVR0001234");
  text(200, "9000");
  text(205, "192.0.2.10");
  text(221, "+15550100999");
  text(237, "tovral");
  text(246, "secret1");
  put(255, 23);  // EEPROM_Id
  text(256, "+15550100001");
  text(273, "+15550100002");
  text(290, "+15550100003");
  text(307, "+15550100004");
  text(352, "Example Mobile");
  text(369, "tracker.example.net");
  text(401, "192.0.2.53");

  // Message records: count at 0x03FF, 32 bytes each from 0x0400.
  put(0x03FF, static_cast<std::uint8_t>(std::size(kDemoRecords)));
  int record = 0;
  for (const auto& r : kDemoRecords) {
    const int base = 0x0400 + 32 * record++;
    std::string events = r.events;
    events.resize(6, '0');  // as the program writes them: all six filled
    text(base, r.id);
    text(base + 2, events);
    text(base + 8, r.message);  // the zero byte after it is already there
  }

  // A few hundred log records, a week of traffic from 1 December 2026 on.
  std::vector<std::string> records;
  unsigned seed = 20261201;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  long minutes = 8 * 60;  // from 08:00 on the first day
  for (int i = 0; i < 300; ++i) {
    minutes += 7 + next() % 53;
    const int day = 1 + static_cast<int>(minutes / (24 * 60));
    const int hour = static_cast<int>(minutes / 60 % 24);
    const int minute = static_cast<int>(minutes % 60);
    const int second = static_cast<int>(next() % 60);
    const char* event = kDemoEvents[next() % std::size(kDemoEvents)];
    char line[96];
    std::snprintf(line, sizeof line, "2026-12-%02d %02d:%02d:%02d %s U%u", day, hour, minute,
                  second, event, 1 + next() % 4);
    records.emplace_back(line);
  }

  std::lock_guard lock(mutex_);
  memory_ = std::move(image);
  log_ = std::move(records);
  readPosition_ = 0;
}

}  // namespace devsim
