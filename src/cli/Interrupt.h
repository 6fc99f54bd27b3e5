// Ctrl-C (SIGINT) and SIGTERM set a stop signal, so that a running pass ends
// at its next wait as the window's Stop would end it.
#pragma once

#include "core/serial/SerialPort.h"

namespace tovral::cli {

class InterruptGuard {
 public:
  explicit InterruptGuard(Event& stop);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  bool interrupted() const;
};

}  // namespace tovral::cli
