// Terminal mode, without widgets: the loop of the worker that owns the port
// while the terminal is on. It waits in one poll() on the line (any byte), the
// stop signal and its WriteEvent; every piece received (at most 255 bytes) is
// handed to a report, and a command handed over is written as typed, with
// nothing added. When the line closes (an adapter unplugged), the session
// waits up to a minute for the same device path to come back and goes on
// there with the same line settings; the stop ends that wait at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "core/serial/SerialPort.h"

namespace tovral {
class SessionLog;
}

namespace tovral {

// Where the session shows what happens. Both calls come from the thread that
// runs the session; the loop goes on once a call has returned.
class TermReport {
 public:
  virtual ~TermReport() = default;
  // A piece received: one to kPieceSize bytes, as they came.
  virtual void showPiece(const std::string& bytes) = 0;
  // A memo line of the session's own.
  virtual void showLine(const std::string& text) = 0;
};

class TermSession {
 public:
  static constexpr std::size_t kPieceSize = 255;
  static constexpr int kIdleTimeoutMs = 5000;
  static constexpr const char* kLineClosedText = "The line was closed.";
  static constexpr const char* kNotSentText = "The command was not sent.";
  static constexpr int kReopenWindowMs = 60000;
  // How often a path that exists but does not open yet is tried again (udev
  // may still be setting its permissions).
  static constexpr int kReopenRetryMs = 1000;

  // stop (manual reset) must outlive the session; set, it ends run() at its
  // next wait.
  TermSession(std::shared_ptr<SerialPort> port, const Event& stop);
  TermSession(const TermSession&) = delete;
  TermSession& operator=(const TermSession&) = delete;

  // Queues a command for sending; commands handed over while one is being
  // written follow it in order. Any thread.
  void sendCommand(const std::string& text);

  // The loop, until the stop signal is set; runs once. The session's
  // reference to the port is dropped when it returns.
  void run(TermReport& report);

  // What went over the line: bytes received and commands written. Any thread.
  std::size_t bytesReceived() const { return bytesReceived_.load(); }
  int commandsSent() const { return commandsSent_.load(); }

  // How often a wait of the loop has ended, whatever ended it.
  int waitsEnded() const { return waitsEnded_.load(); }

  // True from a hang-up of the line until it is open again: the session then
  // only waits (for the path to come back, or for the stop). Any thread.
  bool lineClosed() const { return lineClosed_.load(); }

  // How long a closed line is waited for; 0 waits not at all. Before run().
  void setReopenWindow(int milliseconds) { reopenWindowMs_ = milliseconds; }
  // Where the bytes received, the commands sent and the session's own lines
  // are kept as well; null for none. Before run(); log must outlive it.
  void setSessionLog(SessionLog* log) { log_ = log; }

 private:
  // Takes at most kPieceSize waiting bytes and has them shown.
  void showPiece(TermReport& report);
  // Writes what has been handed over; false when the write failed.
  bool writeCommand(TermReport& report);
  // A line of the session's own, shown and logged.
  void say(TermReport& report, const std::string& text);
  // A message of the session log, shown.
  void logSaid(TermReport& report, const std::string& message);
  // After a hang-up: closes the port and waits for its path to come back;
  // true when it was opened again, false on the stop or after the window.
  bool reopenAfterHangUp(TermReport& report);
  // Takes a command that cannot go out and says so.
  void refuseCommand(TermReport& report);
  // After a hang-up: wait only for the stop, answering commands that cannot go.
  void waitForStopAfterHangUp(TermReport& report);

  std::shared_ptr<SerialPort> port_;
  const Event& StopEvent;

  std::mutex commandMutex_;
  std::string CommandText;  // guarded by commandMutex_
  int commandsQueued_ = 0;  // the commands in CommandText; guarded by commandMutex_
  Event WriteEvent{Event::Reset::Auto};

  std::atomic<int> waitsEnded_{0};
  std::atomic<std::size_t> bytesReceived_{0};
  std::atomic<int> commandsSent_{0};
  std::atomic<bool> lineClosed_{false};
  int reopenWindowMs_ = kReopenWindowMs;
  SessionLog* log_ = nullptr;
};

}  // namespace tovral
