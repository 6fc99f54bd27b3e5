// The serial port layer on POSIX termios and poll(). A port is opened for
// exclusive use (TIOCEXCL, and an flock that also holds against root), set to
// raw 8-bit I/O without flow control, and read through a receive queue of our
// own so that a wait can end on a given byte (the line feed that ends a device
// reply), on any byte, on a stop signal or on a time-out, all in one poll().
#pragma once

#include <cstddef>
#include <string>

#include "core/serial/Event.h"
#include "core/serial/SystemRoots.h"

namespace tovral {

struct LineSettings {
  int baudRate = 9600;
  int dataBits = 8;  // 5 to 8; other values leave the driver's setting
  int parity = 0;    // 0 none, 1 odd, 2 even
  int stopBits = 0;  // 0 one, 1 one and a half (taken as two), 2 two
};

// Why an open failed, with what the user can do about it.
struct OpenFailure {
  std::string path;    // the device path that was tried
  int error = 0;       // errno
  std::string reason;  // what went wrong, in the user's terms
  std::string fix;     // what to do, where known; may be empty
};

enum class WaitResult {
  Ready,    // what was waited for has arrived
  Stopped,  // the stop signal is set
  Timeout,
  HangUp,  // the other side closed or the device went away
  Woken,   // the wake event is set (see wait())
};

class SerialPort {
 public:
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens path exclusively. Returns nullptr and fills failure when it cannot,
  // also for a serial port that has no hardware behind it. roots tell where
  // sysfs and /proc are, for the advice and the hardware check.
  static SerialPort* open(const std::string& path, OpenFailure& failure,
                          const SystemRoots& roots = {});

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

  // Sets the line. Values the driver refuses are left as the driver has them;
  // returns false then, which callers may ignore, except for lastError() EIO:
  // then there is no device behind the port.
  bool configure(const LineSettings& settings);
  LineSettings currentSettings() const;
  // What configure() last asked for, to set a port opened again the same way.
  const LineSettings& requestedSettings() const { return requested_; }
  // errno of the last call of configure() that the driver failed; 0 for none.
  int lastError() const { return lastError_; }

  // Gives the descriptor back at once, although references to the port
  // remain; from then on the port counts as hung up. An unplugged USB adapter
  // keeps its device name only while nobody holds it open.
  void close();

  // Writes all bytes, waiting for room in the output queue at most timeoutMs
  // in total. Returns false on a hang-up or when not everything went out.
  bool write(const std::string& bytes, int timeoutMs = 2000);

  // Waits until the receive queue holds the byte `until` (or any byte when
  // until is -1), stop is set, wake is set, the line hangs up, or timeoutMs
  // passes (-1: no time-out). Bytes that arrive are moved into the receive
  // queue. Neither event is taken: the caller decides what a set one means.
  WaitResult wait(int until, int timeoutMs, const Event* stop = nullptr,
                  const Event* wake = nullptr);

  // Moves what the device has sent so far into the receive queue, then takes
  // at most maxBytes from its front.
  std::string take(std::size_t maxBytes);
  // Bytes in the receive queue, after moving in what has arrived.
  std::size_t available();
  // Discards the receive queue and what the driver holds in both directions.
  void purge();
  // True once the line has hung up; every later wait returns HangUp at once.
  bool hungUp() const { return hungUp_; }

 private:
  SerialPort(int fd, std::string path);
  // Reads what the driver holds without blocking; false on hang-up.
  bool drain();

  int fd_ = -1;
  std::string path_;
  std::string queue_;
  bool hungUp_ = false;
  LineSettings requested_;
  int lastError_ = 0;
};

}  // namespace tovral
