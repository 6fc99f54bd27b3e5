// Terminal mode: the worker thread that owns the port while the terminal is on.
// It waits in one poll() on the line (any byte), its StopEvent and its
// WriteEvent; every piece received (at most 255 bytes) is handed to the
// user-interface thread, which types it into Memo1; a command handed over is
// written as typed, with nothing added.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "link/ActionHost.h"
#include "link/SerialPort.h"
#include "terminal/TermDisplay.h"

namespace tovral {

// An auto-reset event on an eventfd: signal() sets it, take() consumes it.
class AutoResetEvent {
 public:
  AutoResetEvent();
  ~AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;
  void signal();
  // True when it was set; it is clear afterwards.
  bool take();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class TTermThread : public QThread {
  Q_OBJECT

 public:
  static constexpr std::size_t kPieceSize = 255;
  static constexpr int kIdleTimeoutMs = 5000;
  static constexpr const char* kLineClosedText = "The line was closed.";
  static constexpr const char* kNotSentText = "The command was not sent.";

  // The thread takes a reference of its own to port; memo, memoBuffer and host
  // belong to the user-interface thread and must outlive the thread.
  TTermThread(std::shared_ptr<SerialPort> port, ActionHost& host, QPlainTextEdit& memo,
              QStringList& memoBuffer);
  ~TTermThread() override;

  // Manual reset: a stop set while the thread is busy is seen at its next wait.
  StopSignal StopEvent;

  // Queues a command for sending; commands handed over while one is being
  // written follow it in order.
  void sendCommand(const std::string& text);

  // Shows ReceivedText; runs on the user-interface thread while the worker waits.
  void ShowReceived();

  // The port the thread was started with, for comparison only.
  const SerialPort* port() const { return portUsed_; }
  ActionHost& host() const { return host_; }
  // How often a wait of the worker has ended, whatever ended it.
  int waitsEnded() const { return waitsEnded_.load(); }

 signals:
  // Emitted on the worker thread just before a piece is handed over.
  void handingOver(int bytes);
  // Emitted on the user-interface thread after a piece has been shown.
  void pieceShown(int bytes);

 protected:
  void run() override;  // the thread body, Execute

 private:
  // Takes at most kPieceSize waiting bytes and has them shown.
  void showPiece();
  // Writes what has been handed over; false when the write failed.
  bool writeCommand();
  // After a hang-up: wait only for the stop, answering commands that cannot go.
  void waitForStopAfterHangUp();
  // Adds a memo line through the host, on the user-interface thread.
  void showLine(const std::string& text);

  std::shared_ptr<SerialPort> port_;
  const SerialPort* portUsed_;
  ActionHost& host_;
  QPlainTextEdit& memo_;
  QStringList& memoBuffer_;

  std::mutex commandMutex_;
  std::string CommandText;   // guarded by commandMutex_
  std::string ReceivedText;  // touched only around the blocking hand-over
  AutoResetEvent WriteEvent;

  TermTyping typing_;  // user-interface thread only
  std::atomic<int> waitsEnded_{0};
};

// The running terminal, or null.
extern TTermThread* TermThread;

// Opens the port at 9600 bit/s, clears the memo, disables the device actions
// (SetActionsEnabled(false)) and starts the terminal thread, which types what
// it receives into memo, using memoBuffer to shorten it. False when the port
// could not be opened: OpenPort has shown why, and nothing else has changed.
bool startTerminal(ActionHost& host, QPlainTextEdit* memo, QStringList* memoBuffer);
// Signals the thread to stop and waits for it while serving its display calls,
// then releases it and the port, and enables the device actions again. The
// memo keeps what it shows. Nothing happens when the terminal is off.
void stopTerminal();
// Hands a command text to the running terminal; it is sent exactly as given.
void sendTerminalCommand(const std::string& text);

}  // namespace tovral
