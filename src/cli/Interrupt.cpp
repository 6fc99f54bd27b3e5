#include "cli/Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tovral::cli {

namespace {
std::atomic<int> stopFd{-1};
volatile sig_atomic_t caught = 0;
// What SIGINT and SIGTERM did before: given back at the end, so that the file
// store's removal of temporary files on a signal holds again.
struct sigaction previousInt, previousTerm;

void onSignal(int) {
  caught = 1;
  const int fd = stopFd.load();
  const std::uint64_t one = 1;
  // write() is async-signal-safe; the eventfd wakes the waiting poll().
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}
}  // namespace

InterruptGuard::InterruptGuard(Event& stop) {
  caught = 0;
  stopFd.store(stop.fd());
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previousInt);
  ::sigaction(SIGTERM, &action, &previousTerm);
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  stopFd.store(-1);
}

bool InterruptGuard::interrupted() const {
  return caught != 0;
}

}  // namespace tovral::cli
