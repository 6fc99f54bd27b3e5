// Terminal mode: the worker thread that owns the port while the terminal is on.
// It runs a TermSession; every piece received is typed (TermTyping) and queued
// for the window without waiting, which shows it through its TermView.
#pragma once

#include <QThread>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "core/action/ActionContext.h"
#include "core/action/ActionHost.h"
#include "core/action/ActionResult.h"
#include "core/serial/Event.h"
#include "core/serial/SerialPort.h"
#include "core/terminal/TermAction.h"
#include "core/terminal/TermAnnotate.h"
#include "core/terminal/TermDisplay.h"
#include "core/terminal/TermSession.h"
#include "gui/DisplayHandOver.h"

namespace tovral {

class TTermThread : public QThread, private TermReport {
  Q_OBJECT

 public:
  static constexpr std::size_t kPieceSize = TermSession::kPieceSize;
  static constexpr int kIdleTimeoutMs = TermSession::kIdleTimeoutMs;
  static constexpr const char* kLineClosedText = TermSession::kLineClosedText;
  static constexpr const char* kNotSentText = TermSession::kNotSentText;
  // How far the worker may run ahead of the window before it waits for it:
  // only a line much faster than the window fills this (a pseudo-terminal),
  // and the memo keeps no more than 500 lines of it anyway.
  static constexpr std::size_t kBacklogBytes = 64 * 1024;

  // The thread takes a reference of its own to port; host and view belong to
  // the user-interface thread and must outlive the thread.
  TTermThread(std::shared_ptr<SerialPort> port, ActionHost& host, TermView& view);
  // The same on the line that the action took; the thread keeps the action
  // and gives the line back through it when it is stopped.
  TTermThread(std::unique_ptr<ActionContext> context, std::unique_ptr<TermAction> action,
              TermView& view);
  ~TTermThread() override;

  // Manual reset: a stop set while the thread is busy is seen at its next wait.
  Event StopEvent{Event::Reset::Manual};

  // Queues a command for sending; commands handed over while one is being
  // written follow it in order.
  void sendCommand(const std::string& text);

  // How received bytes are shown from the next piece on (hex view, time
  // stamps, checksum marks). Any thread.
  void setViewOptions(const ReceivedViewOptions& options);
  ReceivedViewOptions viewOptions() const;

  // User-interface thread: applies what the worker has queued, now.
  void showQueued() { display_.flush(); }

  // The port the thread was started with, for comparison only.
  const SerialPort* port() const { return portUsed_; }
  ActionHost& host() const { return host_; }
  // How often a wait of the worker has ended, whatever ended it.
  int waitsEnded() const { return session_.waitsEnded(); }
  // The line hung up and the thread only waits for it to come back or for
  // the stop. Any thread.
  bool lineClosed() const { return session_.lineClosed(); }
  const TermSession& session() const { return session_; }
  // The action whose line the thread runs on; null when it was given a port.
  TermAction* action() const { return action_.get(); }

 signals:
  // Emitted on the worker thread just before a piece is queued.
  void handingOver(int bytes);
  // Emitted on the user-interface thread after a piece has been shown.
  void pieceShown(int bytes);

 protected:
  void run() override;  // the thread body, Execute

 private:
  void showPiece(const std::string& bytes) override;
  void showLine(const std::string& text) override;

  std::unique_ptr<ActionContext> context_;
  std::unique_ptr<TermAction> action_;
  const SerialPort* portUsed_;
  ActionHost& host_;
  DisplayHandOver display_;
  TermSession session_;  // after StopEvent, which it waits on
  TermTyping typing_;    // worker thread only
  ReceivedView view_;    // worker thread only
  std::atomic<unsigned> viewOptions_{0};
};

// The running terminal, or null.
extern TTermThread* TermThread;

// How the last terminal session that ended came out.
const ActionResult& lastTerminalResult();

// Takes the line at 9600 bit/s, clears the memo, disables the device actions
// (SetActionsEnabled(false)) and starts the terminal thread, which shows what
// it receives through view. False when the line was refused: the warning has
// said why, and nothing else has changed. options say how received bytes are
// shown from the first one on.
bool startTerminal(const ActionContext& context, TermView& view,
                   const ReceivedViewOptions& options = {});
// Changes how the running terminal shows what it receives; nothing when off.
void setTerminalViewOptions(const ReceivedViewOptions& options);
// Signals the thread to stop and waits for its end, shows what it received
// before the stop, releases it and the port, and enables the device actions
// again. The memo keeps what it shows. Nothing happens when the terminal is
// off.
void stopTerminal();
// Hands a command text to the running terminal; it is sent exactly as given.
void sendTerminalCommand(const std::string& text);

}  // namespace tovral
