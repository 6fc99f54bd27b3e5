// The owner of the line and its leases: one use at a time, a refusal that
// names the holder and shows nothing, a lease that gives the line back exactly
// once, and a keep-alive that runs only while asked.
#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "core/action/LineOwner.h"
#include "core/action/OpenPort.h"
#include "core/protocol/ByteExchange.h"
#include "support/ActionDeviceTest.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;

class LineOwnerTest : public ActionDeviceTest {
 protected:
  LineLease take(LineUse use, bool force9600 = false) {
    return line.acquire(use, portSource(), force9600);
  }

  // One read exchange on the lease's port: the line is ours and answers.
  void expectExchangeWorks(LineLease& lease) {
    RecordingHost output;
    ByteExchange exchange(lease.port(), output, kConfigExchange);
    device->setMemory(0x4A, 0x5A);
    std::uint8_t value = 0;
    EXPECT_TRUE(exchange.readByte(0x4A, value));
    EXPECT_EQ(value, 0x5A);
  }
};

TEST_F(LineOwnerTest, ASecondUseIsRefusedWithTheHolderNamedAndNothingShown) {
  struct Case {
    LineUse holder;
    LineUse second;
    const char* detail;
  };
  const Case cases[] = {
      {LineUse::LogDownload, LineUse::Terminal, "The port is held by the running log download."},
      {LineUse::Terminal, LineUse::Configuration, "The port is held by the terminal."},
      {LineUse::Configuration, LineUse::Records, "The port is held by the configuration action."},
      {LineUse::Records, LineUse::LogDownload, "The port is held by the record editor."},
      // A second window's configuration action while the first one's runs.
      {LineUse::Configuration, LineUse::Configuration,
       "The port is held by the configuration action."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    LineLease held = take(c.holder);
    ASSERT_TRUE(held.held()) << held.refusal().detail;
    EXPECT_EQ(held.portName(), "Com1");
    {
      LineLease refused = take(c.second);
      EXPECT_FALSE(refused.held());
      EXPECT_FALSE(refused);
      EXPECT_EQ(refused.sharedPort(), nullptr);
      EXPECT_FALSE(refused.refusal().off);
      EXPECT_EQ(refused.refusal().portName, "Com1");
      EXPECT_EQ(refused.refusal().detail, c.detail);
      refused.startKeepAlive(kTestKeepAliveMs);
      EXPECT_FALSE(refused.keepAliveRunning());
    }
    // The refused lease, gone, gave back nothing: the holder still has the
    // line and its port.
    EXPECT_TRUE(line.holds(c.holder));
    expectExchangeWorks(held);

    held.end();
    EXPECT_TRUE(line.isFree());
    EXPECT_TRUE(portClosed());
    LineLease next = take(c.second);
    EXPECT_TRUE(next.held()) << next.refusal().detail;
  }
  EXPECT_TRUE(prompts.messages().empty()) << "taking the line shows nothing";
}

TEST_F(LineOwnerTest, TheRefusalIsShownAsThePortWarning) {
  LineLease held = take(LineUse::Terminal);
  ASSERT_TRUE(held);
  LineLease refused = take(LineUse::Records);
  prompts.answerMessage(PromptButton::Cancel);
  showPortWarning(prompts, refused.refusal());

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest box = prompts.messages()[0].request;
  EXPECT_EQ(box.text, "Com1 can not be open!");
  EXPECT_EQ(box.detail, "The port is held by the terminal.");
  EXPECT_EQ(box.title, "Warning");
  EXPECT_EQ(box.icon, PromptIcon::Warning);
  EXPECT_EQ(box.buttons, std::vector<PromptButton>{PromptButton::Cancel});
  EXPECT_TRUE(box.beep);
}

TEST_F(LineOwnerTest, PortOffIsARefusalThatShowsNothing) {
  writeSettings(0);
  LineLease off = take(LineUse::Configuration);
  EXPECT_FALSE(off.held());
  EXPECT_TRUE(off.refusal().off);
  EXPECT_EQ(off.portName(), "");
  EXPECT_TRUE(line.isFree());
  showPortWarning(prompts, off.refusal());

  // Off while another use holds the line is still Off: nothing to warn of.
  writeSettings(1);
  LineLease held = take(LineUse::Terminal);
  ASSERT_TRUE(held);
  writeSettings(0);
  LineLease alsoOff = take(LineUse::Configuration);
  EXPECT_FALSE(alsoOff.held());
  EXPECT_TRUE(alsoOff.refusal().off);
  showPortWarning(prompts, alsoOff.refusal());
  EXPECT_TRUE(line.holds(LineUse::Terminal));

  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(device->received().empty());
}

TEST_F(LineOwnerTest, APortThatCannotBeOpenedLeavesTheLineFree) {
  dir->write("Tovral.ini", "[Port]\r\nCom=2\r\n[Devices]\r\nCom2=/dev/tovral-no-such-port\r\n");
  LineLease lease = take(LineUse::Records);
  EXPECT_FALSE(lease.held());
  EXPECT_FALSE(lease.refusal().off);
  EXPECT_EQ(lease.portName(), "Com2");
  EXPECT_THAT(lease.refusal().detail, HasSubstr("/dev/tovral-no-such-port"));
  EXPECT_TRUE(line.isFree()) << "a failed open must not keep the line taken";
}

TEST_F(LineOwnerTest, TheLeaseGivesTheLineBackOnceAndOnlyItsOwn) {
  {
    LineLease scoped = take(LineUse::Records);
    ASSERT_TRUE(scoped);
    EXPECT_FALSE(portClosed());
  }
  EXPECT_TRUE(line.isFree()) << "a lease that goes ends";
  EXPECT_TRUE(portClosed());

  LineLease first = take(LineUse::Configuration);
  ASSERT_TRUE(first);
  LineLease moved = std::move(first);
  EXPECT_FALSE(first.held());  // NOLINT(bugprone-use-after-move): what is left of it
  EXPECT_TRUE(moved.held());
  first.end();  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(line.holds(LineUse::Configuration)) << "a moved-from lease gives back nothing";
  expectExchangeWorks(moved);

  moved.end();
  EXPECT_TRUE(line.isFree());
  LineLease later = take(LineUse::Configuration);
  ASSERT_TRUE(later);
  moved.end();  // ending twice must not free the line a later lease holds
  EXPECT_TRUE(line.holds(LineUse::Configuration));

  // Assigning over a held lease ends it.
  later = LineLease();
  EXPECT_TRUE(line.isFree());
  EXPECT_TRUE(portClosed());
}

TEST_F(LineOwnerTest, TheTerminalTakesTheLineAt9600WhateverTheSettingsSay) {
  writeSettings(1, 38400);
  {
    LineLease lease = take(LineUse::Configuration);
    ASSERT_TRUE(lease);
    EXPECT_EQ(device->lineState().baudRate, 38400);
  }
  LineLease terminal = take(LineUse::Terminal, true);
  ASSERT_TRUE(terminal);
  EXPECT_EQ(device->lineState().baudRate, 9600);
}

TEST_F(LineOwnerTest, OwnersShareNoStateButThePortStaysExclusive) {
  // One owner per window: a second window knows nothing of the first's
  // line, but the port itself refuses to be opened twice.
  LineOwner otherWindow;
  LineLease held = take(LineUse::Configuration);
  ASSERT_TRUE(held);
  LineLease refused = otherWindow.acquire(LineUse::Terminal, portSource());
  EXPECT_FALSE(refused.held());
  EXPECT_THAT(refused.refusal().detail, HasSubstr("busy"));
  EXPECT_TRUE(otherWindow.isFree());
  held.end();
  LineLease taken = otherWindow.acquire(LineUse::Terminal, portSource());
  EXPECT_TRUE(taken.held()) << taken.refusal().detail;
  EXPECT_TRUE(otherWindow.holds(LineUse::Terminal));
  EXPECT_TRUE(line.isFree());
}

TEST_F(LineOwnerTest, TheKeepAliveRunsFromStartToStopAndNoLonger) {
  LineLease lease = take(LineUse::Configuration);
  ASSERT_TRUE(lease);
  EXPECT_FALSE(lease.keepAliveRunning());
  lease.startKeepAlive(kTestKeepAliveMs);
  EXPECT_TRUE(lease.keepAliveRunning());
  ASSERT_TRUE(awaitKeepAlives(3)) << "received: " << device->received();
  lease.stopKeepAlive();
  EXPECT_FALSE(lease.keepAliveRunning());
  // The port is ours again at once; once the device has answered, it has
  // had every keep-alive there was.
  expectExchangeWorks(lease);
  const int sent = keepAlivesReceived();
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kTestKeepAliveMs));
  EXPECT_EQ(keepAlivesReceived(), sent) << "no keep-alive after the stop";
  // Every byte the device got was a whole keep-alive, then the exchange.
  std::string expected;
  for (int i = 0; i < sent; ++i) expected += "1\r\n";
  EXPECT_EQ(device->received(), expected + readRequest(0x4A, 2));

  // Ending the lease ends a keep-alive still running.
  lease.startKeepAlive(kTestKeepAliveMs);
  ASSERT_TRUE(awaitKeepAlives(sent + 1));
  lease.end();
  EXPECT_FALSE(lease.keepAliveRunning());
  EXPECT_TRUE(portClosed());
  EXPECT_TRUE(line.isFree());
  expectNoMoreKeepAlives();
}

TEST_F(LineOwnerTest, AMovedLeaseTakesItsKeepAliveAlongAndEndsItOnce) {
  LineLease first = take(LineUse::Records);
  ASSERT_TRUE(first);
  first.startKeepAlive(kTestKeepAliveMs);
  LineLease moved = std::move(first);
  EXPECT_FALSE(first.keepAliveRunning());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(moved.keepAliveRunning());
  first.end();  // NOLINT(bugprone-use-after-move): nothing left to end
  ASSERT_TRUE(awaitKeepAlives(2)) << "the keep-alive goes on with the lease it moved to";
  EXPECT_TRUE(line.holds(LineUse::Records));

  // Moved once more, over a lease that held nothing, and then ended.
  LineLease last;
  last = std::move(moved);
  EXPECT_TRUE(last.keepAliveRunning());
  moved.end();  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(line.holds(LineUse::Records));
  last.end();
  EXPECT_FALSE(last.keepAliveRunning());
  EXPECT_TRUE(line.isFree());
  EXPECT_TRUE(portClosed());
  expectNoMoreKeepAlives();
}

}  // namespace
}  // namespace tovral::test
