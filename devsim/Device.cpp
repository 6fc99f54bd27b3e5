// The simulated device: the state its parts share, and the way a received
// line takes through them. Lock order: the device's, then the line's, then
// the transcript's; none of them calls back up.
#include "devsim/Device.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "devsim/DemoDevice.h"
#include "devsim/DeviceFiles.h"
#include "devsim/Protocol.h"
#include "devsim/Sentence.h"
#include "devsim/WireTime.h"

namespace devsim {

// transcript_ is declared before line_, so it already exists when the line is given it.
Device::Device() : line_(transcript_) {}

Device::~Device() {
  stop();
}

void Device::start() {
  line_.start([this](const std::string& line, PtyLine::Clock::time_point arrived) {
    handleLine(line, arrived);
  });
}

void Device::stop() {
  line_.stop();
}

void Device::setPace(int bitsPerSecond) {
  line_.setPace(bitsPerSecond);
}

int Device::pace() const {
  return line_.pace();
}

void Device::handleLine(const std::string& received, PtyLine::Clock::time_point arrived) {
  const std::optional<std::string> line = lineToAnswer(received);
  if (!line) return;  // keep-alive and blank lines get no answer

  // On a real wire the reply could not start before the request, LF
  // included, had crossed it; without a pace that takes no time.
  const auto replyStart = arrived + wireTime(received.size() + 1, line_.pace());

  Replier replier;
  {
    std::lock_guard lock(mutex_);
    replier = replier_;
  }
  // Called without the lock: a replier may take its time.
  if (replier) {
    if (const std::optional<std::string> bytes = replier(*line)) {
      line_.sendAt(replyStart, *bytes);
      return;
    }
  }

  std::lock_guard lock(mutex_);
  const Answer answer = answerLine(*line, state_);
  const ShapedReply reply = faults_.shape(answer.command, answer.address, frame(answer.body));
  if (answer.write && !reply.dropWrite)
    state_.memory[static_cast<std::size_t>(answer.write->address)] = answer.write->value;
  // After the exchange's own write: the device's change is the last word.
  for (const auto& [address, value] : reply.changes)
    if (address >= 0 && address < kMemorySize)
      state_.memory[static_cast<std::size_t>(address)] = value;
  if (reply.hangUp) {
    line_.close();
    return;
  }
  for (const auto& piece : reply.pieces)
    line_.sendAt(replyStart + std::chrono::milliseconds(piece.delayMs), piece.bytes);
}

// ---- memory and log ------------------------------------------------------

std::uint8_t Device::memory(int address) const {
  std::lock_guard lock(mutex_);
  if (address < 0 || address >= kMemorySize) throw std::out_of_range("device address");
  return state_.memory[static_cast<std::size_t>(address)];
}

void Device::setMemory(int address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  if (address < 0 || address >= kMemorySize) throw std::out_of_range("device address");
  state_.memory[static_cast<std::size_t>(address)] = value;
}

void Device::setMemory(int address, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  // A block may end exactly at the end of memory: two bytes at 0x1FFE give 0x2000 and fit, three
  // throw before anything is written.
  if (address < 0 || address + static_cast<long>(bytes.size()) > kMemorySize)
    throw std::out_of_range("device address");
  std::copy(bytes.begin(), bytes.end(), state_.memory.begin() + address);
}

std::vector<std::uint8_t> Device::memorySnapshot() const {
  std::lock_guard lock(mutex_);
  return state_.memory;
}

void Device::setLog(std::vector<std::string> records) {
  std::lock_guard lock(mutex_);
  state_.log = std::move(records);
  // A position in the old log means nothing in the new one, and could lie past its end.
  state_.readPosition = 0;
}

std::vector<std::string> Device::log() const {
  std::lock_guard lock(mutex_);
  return state_.log;
}

int Device::readPosition() const {
  std::lock_guard lock(mutex_);
  return state_.readPosition;
}

// ---- faults --------------------------------------------------------------

void Device::addFault(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  faults_.add(rule);
}

void Device::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

int Device::faultsApplied() const {
  std::lock_guard lock(mutex_);
  return faults_.applied();
}

void Device::setReplier(Replier replier) {
  std::lock_guard lock(mutex_);
  // A call already under way keeps running on its own copy, so the old replier can still answer
  // one line after this returns.
  replier_ = std::move(replier);
}

// ---- transcript ----------------------------------------------------------

std::string Device::received() const {
  return transcript_.received();
}

std::vector<std::string> Device::receivedLines() const {
  return transcript_.receivedLines();
}

void Device::clearTranscript() {
  transcript_.clear();
}

bool Device::waitForReceived(const std::function<bool(const std::string&)>& predicate,
                             int timeoutMs) const {
  // Waits without the device's lock: handleLine needs it to answer, and holding it here would
  // stall the very traffic being waited for.
  return transcript_.waitForReceived(predicate, timeoutMs);
}

std::string Device::sent() const {
  return transcript_.sent();
}

bool Device::waitForSent(const std::function<bool(const std::string&)>& predicate,
                         int timeoutMs) const {
  return transcript_.waitForSent(predicate, timeoutMs);
}

// ---- the line ------------------------------------------------------------

void Device::sendRaw(const std::string& bytes) {
  // Goes straight to the line, past the protocol and the faults.
  line_.send(bytes);
}

void Device::hangUp() {
  line_.hangUp();
}

bool Device::hungUp() const {
  return line_.hungUp();
}

LineState Device::lineState() const {
  return line_.state();
}

// ---- files and the demo --------------------------------------------------

bool Device::loadMemory(const std::string& path) {
  // Addresses the dump does not name keep their value, so a dump may patch.
  std::optional<std::vector<std::uint8_t>> image = readMemoryDump(path, memorySnapshot());
  // The dump was read into a copy without the lock, so a slow file does not hold up serving and a
  // malformed one leaves state_ untouched.
  if (!image) return false;
  std::lock_guard lock(mutex_);
  state_.memory = std::move(*image);
  return true;
}

bool Device::saveMemory(const std::string& path) const {
  return writeMemoryDump(path, memorySnapshot());
}

bool Device::loadLog(const std::string& path) {
  std::optional<std::vector<std::string>> records = readLogFile(path);
  if (!records) return false;
  // setLog takes the lock itself and the mutex is not recursive, so it must not be held here. The
  // read position goes back to 0 with the new log.
  setLog(std::move(*records));
  return true;
}

bool Device::saveLog(const std::string& path) const {
  return writeLogFile(path, log());
}

void Device::loadDemo() {
  DeviceState demo = demoDevice();
  // The demo is built before locking. Memory, log and read position change in one step; faults,
  // replier and transcript stay as they are.
  std::lock_guard lock(mutex_);
  state_ = std::move(demo);
}

}  // namespace devsim
