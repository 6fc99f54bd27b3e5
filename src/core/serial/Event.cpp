/*
 * Builds the event on an eventfd counter: above zero means set, and poll() then reports it
 * readable. set() adds one, and a read fetches the whole count and clears it. take() therefore
 * reads only for auto reset, and waitForAny relies on it to claim an event after poll().
 */
#include "core/serial/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

namespace tovral {

Event::Event(Reset reset) : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), reset_(reset) {}

Event::~Event() {
  if (fd_ >= 0) ::close(fd_);
}

// Signals not yet taken merge: two calls make the counter 2, and one take() clears both.
void Event::set() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

// The descriptor does not block, so resetting a clear event returns at once.
void Event::reset() {
  std::uint64_t value = 0;
  [[maybe_unused]] auto n = ::read(fd_, &value, sizeof value);
}

bool Event::isSet() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool Event::take() {
  if (reset_ == Reset::Manual) return isSet();
  std::uint64_t count = 0;
  return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

int waitForAny(std::initializer_list<Event*> events, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that a retry after EINTR or a lost event waits only for the time left.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::vector<pollfd> fds;
  for (Event* event : events) fds.push_back({event->fd(), POLLIN, 0});
  for (;;) {
    int left = -1;
    if (timeoutMs >= 0) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = ms < 0 ? 0 : static_cast<int>(ms);
    }
    const int ready = ::poll(fds.data(), fds.size(), left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    int index = 0;
    for (Event* event : events) {
      // Another thread may have taken an auto-reset event between poll and take.
      if ((fds[static_cast<std::size_t>(index)].revents & POLLIN) && event->take()) return index;
      ++index;
    }
  }
}

}  // namespace tovral
