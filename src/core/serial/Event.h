// A waitable event on an eventfd, so that a worker waits on it, its port and
// a time-out in one poll(). Manual reset: once set it stays set until reset,
// so a stop that comes while the worker is busy is seen at its next wait.
// Auto reset: the wait that ends on it takes it, so each signal counts once.
#pragma once

#include <initializer_list>

namespace tovral {

class Event {
 public:
  enum class Reset { Manual, Auto };

  explicit Event(Reset reset);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  bool isSet() const;
  // What a wait that ended on the event does: true when it was set. An
  // auto-reset event is clear afterwards; a manual-reset one stays set.
  bool take();

  int fd() const { return fd_; }
  Reset resetMode() const { return reset_; }

 private:
  int fd_ = -1;
  Reset reset_;
};

// Waits until one of events is set or timeoutMs passes (-1: no time-out).
// Returns the index of the first one set, which is taken, or -1 on time-out.
int waitForAny(std::initializer_list<Event*> events, int timeoutMs);

}  // namespace tovral
