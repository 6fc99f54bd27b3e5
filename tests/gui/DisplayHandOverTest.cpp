// The hand-over from a worker thread to the window: updates queued without
// waiting and applied in order, memo lines of one flush in one edit, a
// question that waits for its answer and comes after what was queued before
// it, and nothing applied once the window may be gone.
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gui/DisplayHandOver.h"

namespace tovral {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

// The window as the hand-over sees it: every call as text; memo lines that
// came in one edit are one call.
class RecordingWindow : public ActionHost, public TermView {
 public:
  void addMemoLine(const std::string& bytes) override { calls.push_back("memo " + bytes); }
  void addMemoLines(const std::vector<std::string>& lines) override {
    std::string call = "memo";
    for (const std::string& line : lines) call += " " + line;
    calls.push_back(call);
    memo.insert(memo.end(), lines.begin(), lines.end());
    if (onLines) onLines();
  }
  void setGaugeMaximum(int maximum) override { calls.push_back("max " + std::to_string(maximum)); }
  void setGaugePosition(int position) override {
    calls.push_back("at " + std::to_string(position));
  }
  void clearMemo() override { calls.push_back("clear"); }
  void setStatusText(const std::string& text) override { calls.push_back("status " + text); }
  void SetActionsEnabled(bool) override {}
  void setTerminalButtonEnabled(bool) override {}
  void pause(int) override {}
  void ShowReceived(const TypedPiece& piece) override {
    calls.push_back("piece " + std::to_string(piece.erase) + " " + piece.text);
  }

  std::vector<std::string> calls;
  std::vector<std::string> memo;
  std::function<void()> onLines;
};

// True once done() holds, serving events meanwhile.
template <class Done>
bool served(Done done) {
  return QTest::qWaitFor(done, kSafetyMs);
}

TEST(DisplayHandOverTest, AWorkerPosting10000LinesIsNeverBlockedByABusyWindow) {
  RecordingWindow window;
  DisplayHandOver display(window);
  std::vector<std::string> posted;
  for (int i = 0; i < 10000; ++i) posted.push_back("line " + std::to_string(i));

  std::promise<void> allPosted;
  std::thread worker([&] {
    for (const std::string& line : posted) display.addMemoLine(line);
    allPosted.set_value();
  });
  // The window is busy: this thread serves no events until the worker is
  // through. A worker that waited for the window would never get there.
  const bool through = allPosted.get_future().wait_for(std::chrono::milliseconds(kSafetyMs)) ==
                       std::future_status::ready;
  worker.join();
  ASSERT_TRUE(through) << "the worker waited for the window";
  EXPECT_THAT(window.memo, IsEmpty()) << "nothing is applied while the window is busy";

  ASSERT_TRUE(served([&] { return window.memo.size() >= posted.size(); }));
  EXPECT_EQ(window.memo, posted);
  EXPECT_EQ(window.calls.size(), 1u) << "what queued up while the window was busy is one edit";
}

TEST(DisplayHandOverTest, UpdatesOfEveryKindKeepTheirOrder) {
  RecordingWindow window;
  DisplayHandOver display(window, &window);
  std::vector<int> shown;
  QObject::connect(&display, &DisplayHandOver::pieceShown,
                   [&](int bytes) { shown.push_back(bytes); });
  std::thread worker([&] {
    display.addMemoLine("a");
    display.addMemoLine("b");
    display.setGaugeMaximum(2);
    display.setGaugePosition(1);
    display.setStatusText("Record 1 of 2");
    display.addMemoLine("c");
    display.showReceived({1, "xy"}, 4);
    display.addMemoLine("d");
  });
  worker.join();
  ASSERT_TRUE(served([&] { return window.memo.size() == 4; }));
  EXPECT_THAT(window.calls, ElementsAre("memo a b", "max 2", "at 1", "status Record 1 of 2",
                                        "memo c", "piece 1 xy", "memo d"));
  EXPECT_THAT(shown, ElementsAre(4));
  EXPECT_EQ(display.pendingPieceBytes(), 0u);
}

// A host call that runs the event loop (or flushes) in the middle of a flush:
// the inner flush goes on where the outer one stands.
TEST(DisplayHandOverTest, AFlushWithinAFlushKeepsTheOrder) {
  RecordingWindow window;
  DisplayHandOver display(window);
  std::thread worker([&] {
    display.addMemoLine("a");
    display.setGaugePosition(1);
    display.addMemoLine("b");
    display.setGaugePosition(2);
  });
  worker.join();
  bool nested = false;
  window.onLines = [&] {
    if (nested) return;
    nested = true;
    display.flush();
  };
  display.flush();
  EXPECT_THAT(window.calls, ElementsAre("memo a", "at 1", "memo b", "at 2"));
}

TEST(DisplayHandOverTest, FlushAppliesWhatIsQueuedAtOnce) {
  RecordingWindow window;
  DisplayHandOver display(window, &window);
  std::thread worker([&] {
    display.showReceived({0, "abc"}, 3);
    display.showReceived({0, "de"}, 2);
  });
  worker.join();
  EXPECT_EQ(display.pendingPieceBytes(), 5u);
  EXPECT_FALSE(display.caughtUp().isSet());
  display.flush();
  EXPECT_THAT(window.calls, ElementsAre("piece 0 abc", "piece 0 de"));
  EXPECT_EQ(display.pendingPieceBytes(), 0u);
  EXPECT_TRUE(display.caughtUp().take()) << "a worker waiting for the window is woken";
}

TEST(DisplayHandOverTest, AQuestionWaitsAndComesAfterEverythingQueuedBeforeIt) {
  RecordingWindow window;
  DisplayHandOver display(window);
  bool closed = false;
  // The window closes from its own event queue as the last line shows.
  window.onLines = [&] {
    QMetaObject::invokeMethod(
        qApp, [&] { closed = true; }, Qt::QueuedConnection);
  };
  std::vector<std::string> seenByQuestion;
  bool closedWhenAsked = false;
  std::promise<void> answered;
  std::thread worker([&] {
    display.addMemoLine("last record");
    display.ask([&] {
      seenByQuestion = window.calls;
      closedWhenAsked = closed;
    });
    answered.set_value();
  });
  auto done = answered.get_future();
  ASSERT_TRUE(served([&] {
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  })) << "the question was never answered";
  worker.join();
  EXPECT_THAT(seenByQuestion, ElementsAre("memo last record"));
  EXPECT_TRUE(closedWhenAsked) << "what the window had queued runs before the question";
}

TEST(DisplayHandOverTest, OnceDetachedNothingIsAppliedAndNoQuestionAsked) {
  RecordingWindow window;
  DisplayHandOver display(window, &window);
  display.detach();
  bool asked = false;
  std::thread worker([&] {
    display.addMemoLine("late");
    display.setGaugePosition(3);
    display.showReceived({0, "x"}, 1);
    display.ask([&] { asked = true; });
  });
  // The worker is through its question once it has been served, unanswered.
  std::atomic<bool> through = false;
  std::thread joiner([&] {
    worker.join();
    through = true;
  });
  EXPECT_TRUE(served([&] { return through.load(); }));
  joiner.join();
  display.flush();
  EXPECT_THAT(window.calls, IsEmpty());
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace tovral
