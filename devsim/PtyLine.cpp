#include "devsim/PtyLine.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "devsim/WireTime.h"

namespace devsim {

namespace {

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

// Leaves -1 behind, so that closing twice does no harm and the tests for an open line see it.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// When the next byte of the piece may go out: the next one, or all of them.
PtyLine::Clock::time_point nextRelease(const auto& piece) {
  return piece.start +
         wireTime(piece.byByte ? piece.released + 1 : piece.bytes.size(), piece.bitsPerSecond);
}

}  // namespace

// The destructor does not run when a constructor throws, so each failure below closes by hand what
// was opened before it.
PtyLine::PtyLine(Transcript& transcript) : transcript_(transcript) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    // Kept first, because closing a descriptor may change errno.
    const int error = errno;
    closeFd(master_);
    throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(error));
  }
  path_ = name;
  // Our own slave descriptor keeps the line alive while the program has it
  // closed; without it the master would report a hang-up between two opens.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    const int error = errno;
    closeFd(master_);
    throw std::runtime_error("open " + path_ + ": " + std::strerror(error));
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

PtyLine::~PtyLine() {
  // The thread must have ended before the descriptors it polls are closed.
  stop();
  closeFd(slave_);
  closeFd(master_);
  closeFd(wake_[0]);
  closeFd(wake_[1]);
}

void PtyLine::start(LineHandler handler) {
  if (thread_.joinable()) return;
  // Set before the thread exists, so the thread can use it without the lock.
  handler_ = std::move(handler);
  running_ = true;
  thread_ = std::thread(&PtyLine::serve, this);
}

// Not to be called from the handler: the serving thread cannot join itself.
void PtyLine::stop() {
  // The flag changes before the wake-up; the other way round the thread could still see the old
  // value and go back to sleep.
  running_ = false;
  wake();
  if (thread_.joinable()) thread_.join();
}

void PtyLine::wake() const {
  const char byte = 1;
  // The result does not matter: if the pipe is full, it is readable already and the thread wakes
  // anyway.
  [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
}

void PtyLine::serve() {
  for (;;) {
    pollfd fds[2];
    nfds_t count = 1;
    fds[0] = {wake_[0], POLLIN, 0};
    // To the nanosecond rather than the millisecond: at a fast pace a reply's
    // wire time is itself a few milliseconds.
    timespec timeout{};
    bool timed = false;
    {
      std::lock_guard lock(mutex_);
      if (!running_) {
        closed_.notify_all();  // a hangUp() waiting for us would wait in vain
        break;
      }
      if (hangUpRequested_) {
        closeLine();
        hangUpRequested_ = false;
      }
      releaseDueBytes();
      std::optional<Clock::time_point> due;
      if (!scheduled_.empty()) {
        due = std::min_element(scheduled_.begin(), scheduled_.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; })
                  ->first;
      }
      if (!wire_.empty())
        due = std::min(due.value_or(Clock::time_point::max()), nextRelease(wire_.front()));
      if (due) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(*due - Clock::now(), Clock::duration::zero()));
        timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
        timed = true;
      }
      if (master_ >= 0) {
        fds[count++] = {master_, static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0};
      }
    }
    const int ready = ::ppoll(fds, count, timed ? &timeout : nullptr, nullptr);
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

// Reads what the master holds and hands on every line it completes.
void PtyLine::receive() {
  std::vector<std::string> lines;
  Clock::time_point arrived;
  {
    std::lock_guard lock(mutex_);
    if (master_ < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        transcript_.addReceived(buffer, static_cast<std::size_t>(n));
        pending_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      // Cannot happen while our own slave descriptor is open; end rather than spin.
      closeLine();
      break;
    }
    arrived = Clock::now();
    std::size_t lf;
    while ((lf = pending_.find('\n')) != std::string::npos) {
      lines.push_back(pending_.substr(0, lf));
      pending_.erase(0, lf + 1);
    }
  }
  if (handler_)
    for (const auto& line : lines) handler_(line, arrived);
  transcript_.markAnswered();
}

void PtyLine::setPace(int bitsPerSecond) {
  if (bitsPerSecond < 0) throw std::invalid_argument("negative line speed");
  std::lock_guard lock(mutex_);
  pace_ = bitsPerSecond;
}

int PtyLine::pace() const {
  std::lock_guard lock(mutex_);
  return pace_;
}

void PtyLine::send(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (master_ < 0) return;
  if (pace_ > 0) {
    putOnWire(Clock::now(), bytes, true);
    return;
  }
  outbox_ += bytes;
  flushOutbox();
  if (!outbox_.empty()) wake();  // the serving thread waits for room for the rest
}

void PtyLine::sendAt(Clock::time_point start, const std::string& bytes) {
  std::unique_lock lock(mutex_);
  if (master_ < 0) return;
  if (pace_ > 0) {
    putOnWire(start, bytes, false);
    return;
  }
  if (start <= Clock::now()) {
    lock.unlock();
    send(bytes);
    return;
  }
  scheduled_.emplace_back(start, bytes);
  wake();  // the serving thread waits for the earliest piece it knows of
}

void PtyLine::putOnWire(Clock::time_point start, const std::string& bytes, bool byByte) {
  if (bytes.empty()) return;  // nothing to cross the wire, nothing to wait for
  start = std::max(start, wireFree_);
  wireFree_ = start + wireTime(bytes.size(), pace_);
  wire_.push_back(WirePiece{start, pace_, byByte, bytes});
  wake();  // the serving thread waits for the piece's due time
}

void PtyLine::releaseDueBytes() {
  const auto now = Clock::now();
  auto due = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                   [&](const auto& item) { return item.first <= now; });
  for (auto it = scheduled_.begin(); it != due; ++it) outbox_ += it->second;
  scheduled_.erase(scheduled_.begin(), due);
  while (!wire_.empty()) {
    WirePiece& piece = wire_.front();
    const std::size_t from = piece.released;
    while (piece.released < piece.bytes.size() && nextRelease(piece) <= now)
      piece.released = piece.byByte ? piece.released + 1 : piece.bytes.size();
    outbox_.append(piece.bytes, from, piece.released - from);
    if (piece.released < piece.bytes.size()) break;
    wire_.pop_front();
  }
  if (!outbox_.empty()) flushOutbox();
}

// Writes what the line takes now; the rest waits for POLLOUT.
void PtyLine::flushOutbox() {
  while (master_ >= 0 && !outbox_.empty()) {
    // The transcript's lock is taken inside the line's, here as in receive(). Code that took them
    // the other way round could deadlock.
    const long n = transcript_.writeSent(outbox_, [this](const std::string& bytes) {
      return static_cast<long>(::write(master_, bytes.data(), bytes.size()));
    });
    if (n > 0) {
      // The line may take only part: of 10 bytes with 4 taken, the last 6 are tried again.
      outbox_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: the line is full until the program reads
  }
}

void PtyLine::close() {
  std::lock_guard lock(mutex_);
  closeLine();
}

// Closing the master is what the program sees as the hang-up; our slave goes
// too so that nothing keeps the line open.
void PtyLine::closeLine() {
  closeFd(master_);
  closeFd(slave_);
  outbox_.clear();
  scheduled_.clear();
  wire_.clear();
  hungUp_ = true;
  closed_.notify_all();
}

// Not for the handler: the serving thread would wait here for itself.
void PtyLine::hangUp() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    closeLine();
    return;
  }
  hangUpRequested_ = true;
  wake();
  // Waiting gives up the lock, which the serving thread needs to do the closing. The second
  // condition ends the wait when serving stops first.
  closed_.wait(lock, [&] { return hungUp_ || !running_; });
}

bool PtyLine::hungUp() const {
  std::lock_guard lock(mutex_);
  return hungUp_;
}

LineState PtyLine::state() const {
  std::lock_guard lock(mutex_);
  LineState state;
  termios tio{};
  // All opens of the slave share one set of terminal settings, so our descriptor shows what the
  // program has set.
  const int fd = slave_ >= 0 ? slave_ : master_;
  if (fd < 0 || ::tcgetattr(fd, &tio) != 0) return state;
  const speed_t code = ::cfgetospeed(&tio);
  // A speed missing from the table leaves the rate at 0.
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

}  // namespace devsim
