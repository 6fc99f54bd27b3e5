// The one waitable event: manual reset for stops, auto reset for wake-ups that
// count once, and a wait on several of them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/serial/Event.h"

namespace tovral {
namespace {

TEST(EventTest, TakingKeepsAManualEventSetAndClearsAnAutoEvent) {
  struct Case {
    const char* legend;
    // The kind of event decides whether a successful take() leaves it set.
    Event::Reset reset;
    bool setAfterTake;
  };
  const Case cases[] = {{"manual reset", Event::Reset::Manual, true},
                        {"auto reset", Event::Reset::Auto, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Event event(c.reset);
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.take());
    event.set();
    event.set();  // two signals before a wait still make one
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(event.take());
    // After one successful take the manual event still reads as set, while the auto event is clear
    // and a second take gets nothing.
    EXPECT_EQ(event.isSet(), c.setAfterTake);
    EXPECT_EQ(event.take(), c.setAfterTake);
    event.reset();
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.take());
  }
}

TEST(EventTest, WaitForAnyReturnsTheFirstSetOneAndTakesIt) {
  Event stop(Event::Reset::Manual), room(Event::Reset::Auto);
  // A time-out of 0 only looks and does not wait; -1 says that none was set.
  EXPECT_EQ(waitForAny({&stop, &room}, 0), -1);

  room.set();
  EXPECT_EQ(waitForAny({&stop, &room}, 0), 1);
  EXPECT_FALSE(room.isSet()) << "the wait took the auto-reset event";

  // Both are set now, and the lower index wins: stop stands first in the list, so the result is 0
  // and room keeps its signal for a later wait.
  stop.set();
  room.set();
  EXPECT_EQ(waitForAny({&stop, &room}, 0), 0) << "the first one set counts";
  EXPECT_TRUE(stop.isSet()) << "a manual-reset event stays set";
  EXPECT_TRUE(room.isSet()) << "and the other one is left as it was";
}

TEST(EventTest, WaitForAnyWakesWhenAnotherThreadSetsAnEvent) {
  Event stop(Event::Reset::Manual), room(Event::Reset::Auto);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.set();
  });
  // Here -1 is the time-out and means no limit. The result 1 is the place of stop in this list,
  // where it stands second.
  EXPECT_EQ(waitForAny({&room, &stop}, -1), 1);
  setter.join();
}

}  // namespace
}  // namespace tovral
