#include "core/serial/SerialPort.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/serial/PortAdvice.h"
#include "core/serial/PortScan.h"

namespace tovral {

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

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Only a character device can be a serial port. Anything else (a regular
// file, a folder, a named pipe, a disk) is refused before it is opened, so
// that nothing is done to it; 0 when the path is a character device or does
// not resolve (the open then says why).
int notCharacterDevice(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISCHR(info.st_mode)) return 0;
  return S_ISDIR(info.st_mode) ? EISDIR : ENOTTY;
}

// /dev/tty (character device 5, 0) stands for the controlling terminal of
// whoever opens it, whether there is one or not: never a serial port.
bool namesControllingTerminal(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(5, 0);
}

// The terminal this program runs in: its controlling terminal (tcgetsid()
// answers only for that one), or the terminal its standard input, output or
// error is on. Taken as the port, it would get the sentences on the user's
// screen and be left in raw mode.
bool isOwnTerminal(int fd) {
  if (::tcgetsid(fd) != -1) return true;
  struct stat port {};
  if (::fstat(fd, &port) != 0) return false;
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat info {};
    if (::fstat(stream, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == port.st_rdev)
      return true;
  }
  return false;
}

}  // namespace

SerialPort::SerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

SerialPort::~SerialPort() {
  close();
}

void SerialPort::close() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  hungUp_ = true;
}

SerialPort* SerialPort::open(const std::string& path, OpenFailure& failure,
                             const SystemRoots& roots) {
  failure = OpenFailure{};
  failure.path = path;
  auto fail = [&](int error) {
    failure.error = error;
    adviseOpenFailure(failure, roots);
    return nullptr;
  };
  if (path.empty()) {
    failure.error = ENODEV;
    failure.reason = "No device belongs to this port number";
    failure.fix = "Choose a port from Com1 to Com4 in Settings.";
    return nullptr;
  }
  if (const int error = notCharacterDevice(path)) return fail(error);
  auto ownTerminal = [&] {
    failure.error = ENOTTY;
    adviseOwnTerminal(failure, roots);
    return nullptr;
  };
  if (namesControllingTerminal(path)) return ownTerminal();
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // The path may have changed since it was looked at: the open file decides.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
    ::close(fd);
    return fail(ENOTTY);
  }
  termios probe{};
  if (::tcgetattr(fd, &probe) != 0) {
    const int error = errno == EIO ? EIO : ENOTTY;
    ::close(fd);
    return fail(error);
  }
  // Before any setting is touched: the user's own terminal is no port.
  if (isOwnTerminal(fd)) {
    ::close(fd);
    return ownTerminal();
  }
  // The kernel makes ttyS nodes for ports the machine may not have; they open
  // and take settings, and then nothing ever comes.
  if (uartMissing(path, roots)) {
    ::close(fd);
    return fail(EIO);
  }
  // TIOCEXCL keeps other opens out, but not root's; the lock holds for everyone
  // who asks for it, this program included.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail(EBUSY);
  }
  ::ioctl(fd, TIOCEXCL);
  return new SerialPort(fd, path);
}

bool SerialPort::configure(const LineSettings& settings) {
  requested_ = settings;
  lastError_ = 0;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    lastError_ = errno;
    return false;
  }
  bool accepted = true;
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT | PARMRK);
  tio.c_iflag |= IGNPAR;
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~CRTSCTS;
  switch (settings.dataBits) {
    case 5:
      tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS5;
      break;
    case 6:
      tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS6;
      break;
    case 7:
      tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7;
      break;
    case 8:
      tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
      break;
    default:
      accepted = false;
      break;
  }
  switch (settings.parity) {
    case 0:
      tio.c_cflag &= ~(PARENB | PARODD);
      break;
    case 1:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      tio.c_cflag = (tio.c_cflag | PARENB) & ~PARODD;
      break;
    default:
      accepted = false;
      break;
  }
  switch (settings.stopBits) {
    case 0:
      tio.c_cflag &= ~CSTOPB;
      break;
    case 1:  // one and a half: the nearest a POSIX line offers is two
    case 2:
      tio.c_cflag |= CSTOPB;
      break;
    default:
      accepted = false;
      break;
  }
  bool knownSpeed = false;
  for (const auto& speed : kSpeeds) {
    if (speed.rate == settings.baudRate) {
      ::cfsetispeed(&tio, speed.code);
      ::cfsetospeed(&tio, speed.code);
      knownSpeed = true;
    }
  }
  if (!knownSpeed) accepted = false;
  // VMIN 1 with O_NONBLOCK: an empty queue reads as EAGAIN. With VMIN 0 the
  // driver returns 0 bytes instead, which drain() would take for a hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    lastError_ = errno;
    accepted = false;
  }
  // DTR on, RTS off; a pseudo-terminal has neither, which is fine. A port
  // without hardware answers these with EIO.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  if (::ioctl(fd_, TIOCMBIS, &dtr) != 0 && errno == EIO) lastError_ = EIO;
  if (::ioctl(fd_, TIOCMBIC, &rts) != 0 && errno == EIO) lastError_ = EIO;
  return accepted;
}

LineSettings SerialPort::currentSettings() const {
  LineSettings out;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return out;
  const speed_t code = ::cfgetospeed(&tio);
  for (const auto& speed : kSpeeds)
    if (speed.code == code) out.baudRate = speed.rate;
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      out.dataBits = 5;
      break;
    case CS6:
      out.dataBits = 6;
      break;
    case CS7:
      out.dataBits = 7;
      break;
    default:
      out.dataBits = 8;
      break;
  }
  out.parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? 1 : 2) : 0;
  out.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
  return out;
}

bool SerialPort::write(const std::string& bytes, int timeoutMs) {
  if (hungUp_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      hungUp_ = (errno == EIO || errno == EPIPE || errno == ENXIO);
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int left = remainingMs(deadline);
    if (left == 0) return false;
    if (::poll(&p, 1, left) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) {
      hungUp_ = true;
      return false;
    }
  }
  return true;
}

bool SerialPort::drain() {
  if (hungUp_) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      queue_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // 0 bytes or EIO: the other side is gone.
    hungUp_ = true;
    return false;
  }
}

WaitResult SerialPort::wait(int until, int timeoutMs, const Event* stop, const Event* wake) {
  const bool forever = timeoutMs < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  auto arrived = [&] {
    return until < 0 ? !queue_.empty() : queue_.find(static_cast<char>(until)) != std::string::npos;
  };
  for (;;) {
    if (stop && stop->isSet()) return WaitResult::Stopped;
    if (arrived()) return WaitResult::Ready;
    if (hungUp_) return WaitResult::HangUp;
    const int left = forever ? -1 : remainingMs(deadline);
    if (left == 0) return WaitResult::Timeout;
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {fd_, POLLIN, 0};
    const nfds_t stopIndex = stop ? count : 99;
    if (stop) fds[count++] = {stop->fd(), POLLIN, 0};
    const nfds_t wakeIndex = wake ? count : 99;
    if (wake) fds[count++] = {wake->fd(), POLLIN, 0};
    const int ready = ::poll(fds, count, left);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::HangUp;
    }
    if (ready == 0) continue;  // the deadline check above ends it
    if (stopIndex != 99 && (fds[stopIndex].revents & POLLIN)) return WaitResult::Stopped;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      if (fds[0].revents & POLLNVAL) hungUp_ = true;
      const std::size_t before = queue_.size();
      drain();
      // A line that reports a hang-up yet hands out nothing is gone for good;
      // polling it again would only wake at once, over and over.
      if ((fds[0].revents & (POLLHUP | POLLERR)) && queue_.size() == before) hungUp_ = true;
      if (arrived()) return WaitResult::Ready;
      if (hungUp_) return WaitResult::HangUp;
    }
    if (wakeIndex != 99 && (fds[wakeIndex].revents & POLLIN)) return WaitResult::Woken;
  }
}

std::string SerialPort::take(std::size_t maxBytes) {
  drain();
  const std::size_t n = std::min(maxBytes, queue_.size());
  std::string out = queue_.substr(0, n);
  queue_.erase(0, n);
  return out;
}

std::size_t SerialPort::available() {
  drain();
  return queue_.size();
}

void SerialPort::purge() {
  if (fd_ < 0) {
    queue_.clear();
    return;
  }
  ::tcflush(fd_, TCIOFLUSH);
  if (!hungUp_) {
    // Whatever the driver still hands over after the flush is discarded too.
    char buffer[4096];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
  }
  queue_.clear();
}

}  // namespace tovral
