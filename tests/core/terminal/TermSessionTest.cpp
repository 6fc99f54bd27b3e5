// The terminal's loop against the simulated device on a pseudo-terminal, with
// no window: what it reports is recorded and waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/terminal/TermSession.h"
#include "support/DeviceFixture.h"
#include "support/RecordingTermReport.h"

namespace tovral {
namespace {

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

using RecordingReport = test::RecordingTermReport;

// The session runs on a worker thread while the test plays the device and the user. The two meet
// only through the report, the stop event and the calls of the session.
class TermSessionTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    port = openLine();
    ASSERT_NE(port, nullptr);
    session = std::make_unique<TermSession>(port, stop);
  }
  // The worker uses the session, so it must have ended before the session is destroyed; the port
  // follows, and the simulated device goes last.
  void TearDown() override {
    stopAndJoin();
    session.reset();
    port.reset();
    DeviceTest::TearDown();
  }

  void start() {
    worker = std::thread([this] {
      session->run(report);
      // The flag is set under the mutex that the waiter holds while it tests the flag, so the
      // wake-up cannot fall between test and wait.
      std::lock_guard lock(endMutex);
      ended = true;
      endChanged.notify_all();
    });
  }
  // True when run() returned within the safety time-out.
  bool waitForEnd() {
    std::unique_lock lock(endMutex);
    // The condition is tested before waiting as well, so a loop that ended earlier is still
    // noticed.
    return endChanged.wait_for(lock, std::chrono::milliseconds(kSafetyMs), [&] { return ended; });
  }
  // May be called twice, as when a test stops the loop itself and TearDown follows: the event
  // stays set and a joined thread is not joinable again.
  void stopAndJoin() {
    stop.set();
    if (worker.joinable()) worker.join();
  }

  std::shared_ptr<SerialPort> port;
  Event stop{Event::Reset::Manual};
  std::unique_ptr<TermSession> session;
  RecordingReport report;
  std::thread worker;
  std::mutex endMutex;
  std::condition_variable endChanged;
  bool ended = false;
};

TEST_F(TermSessionTest, ReceivedBytesAreShownInOrderInPiecesOfAtMost255Bytes) {
  start();
  device->sendRaw("hello");
  ASSERT_TRUE(report.waitForReceived([](const std::string& r) { return r == "hello"; }))
      << "received \"" << report.received() << "\"";

  std::string burst;
  for (int i = 0; burst.size() < 1000; ++i) burst += "$LOG," + std::to_string(i) + "*00\r\n";
  // Cuts the text to exactly 1000 bytes, perhaps in the middle of a line, so the total with
  // "hello" is 1005.
  burst.resize(1000);
  device->sendRaw(burst);
  ASSERT_TRUE(report.waitForReceived([](const std::string& r) { return r.size() >= 1005; }));
  EXPECT_EQ(report.received(), "hello" + burst);
  // 1000 bytes need at least four pieces of 255, since three hold only 765. "hello" was waited for
  // earlier and adds at least one more.
  EXPECT_GE(report.pieces().size(), 5u);
  for (const std::string& piece : report.pieces()) {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), TermSession::kPieceSize);
  }
  EXPECT_TRUE(report.lines().empty());
  EXPECT_EQ(session->bytesReceived(), 1005u);
  EXPECT_EQ(session->commandsSent(), 0);
}

TEST_F(TermSessionTest, CommandsGoOutExactlyAsHandedOverAndInOrder) {
  start();
  session->sendCommand("$RLE");
  EXPECT_TRUE(
      device->waitForReceived([](const std::string& r) { return r.size() >= 4; }, kSafetyMs));
  EXPECT_EQ(device->received(), "$RLE") << "no CR, LF or checksum is added";

  session->sendCommand("AB,1");
  session->sendCommand("");
  session->sendCommand("CD\r\n");
  // The empty command leaves no trace in the bytes: three times four bytes make twelve.
  const std::string all = "$RLEAB,1CD\r\n";
  EXPECT_TRUE(device->waitForReceived([&](const std::string& r) { return r.size() >= all.size(); },
                                      kSafetyMs));
  EXPECT_EQ(device->received(), all);
  EXPECT_TRUE(report.lines().empty());
  // Three commands, however many writes took them; the empty one is none.
  stopAndJoin();
  // Read after the worker has been joined, so the count can no longer change.
  EXPECT_EQ(session->commandsSent(), 3);
}

TEST_F(TermSessionTest, TheStopEndsTheLoopAndDropsItsReferenceToThePort) {
  start();
  device->sendRaw("x");
  ASSERT_TRUE(report.waitForReceived([](const std::string& r) { return r == "x"; }));
  // One reference belongs to the fixture and one to the session.
  EXPECT_EQ(port.use_count(), 2) << "the session holds the port while it runs";

  stop.set();
  ASSERT_TRUE(waitForEnd()) << "the loop did not end on the stop";
  // The session object still exists here, so the count of 1 shows that run() gave up the reference
  // itself and did not leave it to the destructor.
  EXPECT_EQ(port.use_count(), 1);
  EXPECT_TRUE(report.lines().empty());
}

TEST_F(TermSessionTest, AStopSetBeforeTheStartEndsTheLoopAtOnce) {
  // Bytes are sent before the stop is set, so an empty report shows that the stop goes before
  // reading.
  device->sendRaw("unread");
  stop.set();
  start();
  ASSERT_TRUE(waitForEnd());
  EXPECT_TRUE(report.pieces().empty());
  EXPECT_EQ(port.use_count(), 1);
}

TEST_F(TermSessionTest, AHangUpIsReportedOnceAndTheLoopIdlesUntilStopped) {
  start();
  device->hangUp();
  ASSERT_TRUE(report.waitForLines(1));
  EXPECT_EQ(report.lines(), std::vector<std::string>{"The line was closed."});

  // Idle means one wake for one event, not a loop going round.
  const int before = session->waitsEnded();
  session->sendCommand("$RLE");
  ASSERT_TRUE(report.waitForLines(2));
  EXPECT_EQ(report.lines()[1], "The line was closed. The command was not sent.");
  EXPECT_EQ(session->waitsEnded() - before, 1);

  stop.set();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(report.lines().size(), 2u) << "the hang-up was reported once";
  EXPECT_EQ(port.use_count(), 1);
  EXPECT_EQ(session->commandsSent(), 0) << "the refused command was not sent";
  EXPECT_TRUE(session->lineClosed());
}

// A line reached through a link, as /dev/serial/by-id names an adapter: the
// device is unplugged (its line hangs up, the link goes) and plugged in again
// (a new line, the link made anew).
class TermReopenTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    link = dir->file("adapter");
    std::filesystem::create_symlink(device->linePath(), link);
    OpenFailure failure;
    // Opened by the link and not by the line behind it, because the link is the name that comes
    // back later while the line behind it changes.
    port.reset(SerialPort::open(link, failure));
    ASSERT_NE(port, nullptr) << failure.reason;
    // These settings are looked for on the new line after the reopening, so they show whether the
    // session carries them over.
    LineSettings line;
    line.baudRate = 19200;
    line.stopBits = 2;
    port->configure(line);
    session = std::make_unique<TermSession>(port, stop);
  }
  // Stops and joins first, since the worker may still be using the port on the second device when
  // a test ends.
  void TearDown() override {
    stop.set();
    if (worker.joinable()) worker.join();
    session.reset();
    port.reset();
    again.reset();
    DeviceTest::TearDown();
  }
  void start() {
    worker = std::thread([this] {
      session->run(report);
      ended = true;
    });
  }
  // Unplugs the device: the line hangs up and the link goes.
  void unplug() {
    device->hangUp();
    std::filesystem::remove(link);
  }
  // Plugs a device in again under the same path.
  void plugIn() {
    // The device is started before the link is made. The link is what the session waits for, and
    // it must lead to a working line as soon as it appears.
    again = std::make_unique<devsim::Device>();
    again->start();
    std::filesystem::create_symlink(again->linePath(), link);
  }

  std::string link;
  std::shared_ptr<SerialPort> port;
  std::unique_ptr<devsim::Device> again;
  Event stop{Event::Reset::Manual};
  std::unique_ptr<TermSession> session;
  RecordingReport report;
  std::thread worker;
  // Atomic because the worker writes it and the test reads it; the tests here join the worker
  // rather than wait for a signal.
  std::atomic<bool> ended{false};
};

TEST_F(TermReopenTest, TheSamePathComingBackIsOpenedAgainWithTheSameSettings) {
  start();
  device->sendRaw("before ");
  ASSERT_TRUE(report.waitForReceived([](const std::string& r) { return r == "before "; }));

  unplug();
  // The first line tells of the hang-up and the second of the wait, so after both the session is
  // known to be waiting.
  ASSERT_TRUE(report.waitForLines(2));
  EXPECT_EQ(report.lines()[0], "The line was closed.");
  EXPECT_EQ(report.lines()[1],
            "Waiting up to a minute for " + link + " to come back; Stop or F8 ends the wait.");
  EXPECT_LT(port->fd(), 0) << "the old descriptor is given back at once";
  // A command given during the wait is refused and not kept for later. The new device proves it
  // below by receiving exactly "$RLE" and no "lost" before it.
  session->sendCommand("lost");
  ASSERT_TRUE(report.waitForLines(3));
  EXPECT_EQ(report.lines()[2], "The line was closed. The command was not sent.");

  plugIn();
  ASSERT_TRUE(report.waitForLines(4));
  EXPECT_EQ(report.lines()[3], link + " is back; the terminal goes on.");
  // Read only after the report that the path is back, by which time the settings must already be
  // on the new line.
  const devsim::LineState line = again->lineState();
  EXPECT_EQ(line.baudRate, 19200);
  EXPECT_EQ(line.stopBits, 2);

  again->sendRaw("after");
  // The report spans both lines, so the bytes of the second device follow those of the first.
  ASSERT_TRUE(report.waitForReceived([](const std::string& r) { return r == "before after"; }));
  session->sendCommand("$RLE");
  EXPECT_TRUE(again->waitForReceived([](const std::string& r) { return r == "$RLE"; }, kSafetyMs))
      << "received \"" << again->received() << "\"";
  EXPECT_EQ(report.lines().size(), 4u);
}

TEST_F(TermReopenTest, TheStopEndsTheWaitAtOnce) {
  start();
  unplug();
  ASSERT_TRUE(report.waitForLines(2));
  stop.set();
  // Returns only when run() has ended; a session deaf to the stop during its wait would hold the
  // test up here.
  worker.join();  // long before the minute is out
  EXPECT_TRUE(ended);
  EXPECT_EQ(report.lines().size(), 2u);
  EXPECT_EQ(port.use_count(), 1) << "the session let go of the port";
}

TEST_F(TermReopenTest, APathThatDoesNotComeBackInTimeIsGivenUp) {
  // Shortens the wait to 200 milliseconds for the test. The message is fixed text and speaks of a
  // minute all the same.
  session->setReopenWindow(200);
  start();
  unplug();
  ASSERT_TRUE(report.waitForLines(3));
  EXPECT_EQ(report.lines()[2], link +
                                   " did not come back within a minute. Switch the terminal off "
                                   "and on to try again.");
  // Coming back later changes nothing; commands are still refused.
  plugIn();
  // The path exists again, but the wait has been given up, so the command is refused as on any
  // closed line.
  session->sendCommand("$RLE");
  ASSERT_TRUE(report.waitForLines(4));
  EXPECT_EQ(report.lines()[3], "The line was closed. The command was not sent.");
  // Nothing reached the new device, so the session did not open the path behind the refusal.
  EXPECT_EQ(again->received(), "");
  stop.set();
  worker.join();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace tovral
