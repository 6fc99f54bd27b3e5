// Ctrl-C (SIGINT) and SIGTERM set a stop signal, so that a running pass ends
// at its next wait as the window's Stop would end it, and a write batch ends
// between two exchanges instead of in the middle of a sentence.
#pragma once

#include <signal.h>

#include "core/serial/SerialPort.h"

namespace tovral::cli {

// Guards may nest: the inner one takes the signals while it lives and hands a
// signal it caught on to the outer one's stop when it goes.
class InterruptGuard {
 public:
  explicit InterruptGuard(Event& stop);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  bool interrupted() const;
  // The signal caught (SIGINT or SIGTERM); 0 for none.
  int signalCaught() const;
  // The status of a program that a signal ended: 128 + the signal, so 130
  // for SIGINT and 143 for SIGTERM, as a shell reports it.
  int exitStatus() const { return 128 + signalCaught(); }

 private:
  int previousFd_ = -1;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace tovral::cli
