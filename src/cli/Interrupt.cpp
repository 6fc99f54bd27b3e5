#include "cli/Interrupt.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tovral::cli {

namespace {
std::atomic<int> stopFd{-1};
volatile sig_atomic_t caught = 0;

void setStop(int fd) {
  const std::uint64_t one = 1;
  // write() is async-signal-safe; the eventfd wakes the waiting poll().
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

void onSignal(int signal) {
  caught = signal;
  setStop(stopFd.load());
}
}  // namespace

InterruptGuard::InterruptGuard(Event& stop) {
  previousFd_ = stopFd.load();
  if (previousFd_ < 0) caught = 0;
  // A signal the outer guard already caught stops this pass too.
  if (caught != 0) stop.set();
  stopFd.store(stop.fd());
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // Calls on files resume after the handler; a poll() wakes on the eventfd.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &previousInt_);
  ::sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGINT, &previousInt_, nullptr);
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
  stopFd.store(previousFd_);
  if (caught != 0) setStop(previousFd_);
}

bool InterruptGuard::interrupted() const {
  return caught != 0;
}

int InterruptGuard::signalCaught() const {
  return caught;
}

}  // namespace tovral::cli
