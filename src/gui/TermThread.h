// Terminal mode: the worker thread that owns the port while the terminal is on.
// It runs a TermSession; every piece received is handed to the user-interface
// thread, which types it into Memo1.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QThread>
#include <memory>
#include <string>

#include "core/link/ActionHost.h"
#include "core/link/SerialPort.h"
#include "core/terminal/TermDisplay.h"
#include "core/terminal/TermSession.h"

namespace tovral {

class TTermThread : public QThread, private TermReport {
  Q_OBJECT

 public:
  static constexpr std::size_t kPieceSize = TermSession::kPieceSize;
  static constexpr int kIdleTimeoutMs = TermSession::kIdleTimeoutMs;
  static constexpr const char* kLineClosedText = TermSession::kLineClosedText;
  static constexpr const char* kNotSentText = TermSession::kNotSentText;

  // The thread takes a reference of its own to port; memo, memoBuffer and host
  // belong to the user-interface thread and must outlive the thread.
  TTermThread(std::shared_ptr<SerialPort> port, ActionHost& host, QPlainTextEdit& memo,
              QStringList& memoBuffer);
  ~TTermThread() override;

  // Manual reset: a stop set while the thread is busy is seen at its next wait.
  Event StopEvent{Event::Reset::Manual};

  // Queues a command for sending; commands handed over while one is being
  // written follow it in order.
  void sendCommand(const std::string& text);

  // Shows ReceivedText; runs on the user-interface thread while the worker waits.
  void ShowReceived();

  // The port the thread was started with, for comparison only.
  const SerialPort* port() const { return portUsed_; }
  ActionHost& host() const { return host_; }
  // How often a wait of the worker has ended, whatever ended it.
  int waitsEnded() const { return session_.waitsEnded(); }

 signals:
  // Emitted on the worker thread just before a piece is handed over.
  void handingOver(int bytes);
  // Emitted on the user-interface thread after a piece has been shown.
  void pieceShown(int bytes);

 protected:
  void run() override;  // the thread body, Execute

 private:
  // Hands the piece to the user-interface thread and waits until it is shown.
  void showPiece(const std::string& bytes) override;
  // Adds a memo line through the host, on the user-interface thread.
  void showLine(const std::string& text) override;

  const SerialPort* portUsed_;
  ActionHost& host_;
  QPlainTextEdit& memo_;
  QStringList& memoBuffer_;

  TermSession session_;      // after StopEvent, which it waits on
  std::string ReceivedText;  // touched only around the blocking hand-over
  TermTyping typing_;        // user-interface thread only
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
