// The one owner of the line: a second action is refused with the port
// warning naming who holds it, and only the holder gives the line back.
#include <gtest/gtest.h>

#include "core/link/LineOwner.h"
#include "core/link/ModalAction.h"
#include "core/link/OpenPort.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {
namespace {

// Checks that the serial line has one holder at a time, going through lineOwner() and the
// PortHandle that acquire fills and release empties. Both are reached without an object of the
// test's own, so a line left held by one test would meet the next one; TearDown therefore gives it
// back before the base fixture is taken down. The scripted prompts stand by to record the warning
// a refused acquire shows.
class LineOwnerTest : public DeviceTest {
 protected:
  void TearDown() override {
    // release does nothing for a use that is not the holder, so trying all four frees the line
    // whichever of them a failed assertion left holding it.
    for (LineUse use :
         {LineUse::LogDownload, LineUse::Terminal, LineUse::Configuration, LineUse::Records})
      lineOwner().release(use);
    DeviceTest::TearDown();
  }
  ScriptedPrompts prompts;
};

TEST_F(LineOwnerTest, SecondActionIsRefusedWithTheHolderNamed) {
  struct Case {
    LineUse holder;
    LineUse second;
    const char* detail;
  };
  // The cases form a ring: each use is the holder once and the refused second once.
  const Case cases[] = {
      {LineUse::LogDownload, LineUse::Terminal, "The port is held by the running log download."},
      {LineUse::Terminal, LineUse::Configuration, "The port is held by the terminal."},
      {LineUse::Configuration, LineUse::Records, "The port is held by the configuration action."},
      {LineUse::Records, LineUse::LogDownload, "The port is held by the record editor."},
  };
  for (const Case& c : cases) {
    // With the fixture's own prompts the messages would add up over the rounds, and the size of 1
    // checked below would hold in the first round only.
    ScriptedPrompts prompts;  // one warning per case
    ASSERT_TRUE(lineOwner().acquire(c.holder)) << c.detail;
    SerialPort* held = PortHandle.get();
    prompts.answerMessage(PromptButton::Cancel);
    EXPECT_FALSE(lineOwner().acquire(c.second));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages().back().request.text, "Com1 can not be open!");
    EXPECT_EQ(prompts.messages().back().request.detail, c.detail);
    EXPECT_EQ(PortHandle.get(), held) << "the holder keeps its port";
    EXPECT_TRUE(lineOwner().holds(c.holder));

    lineOwner().release(c.second);  // not the holder: nothing happens
    EXPECT_NE(PortHandle, nullptr);
    lineOwner().release(c.holder);
    EXPECT_EQ(PortHandle, nullptr);
    EXPECT_TRUE(lineOwner().isFree());
  }
}

TEST_F(LineOwnerTest, PortOffLeavesTheLineFreeWithoutAWord) {
  dir->write("Tovral.ini", "[Port]\r\nCom=0\r\n");
  EXPECT_FALSE(lineOwner().acquire(LineUse::Configuration));
  EXPECT_TRUE(lineOwner().isFree());
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(LineOwnerTest, ModalScopeClearsTheMemoTakesAndGivesBackTheLine) {
  RecordingHost host;
  {
    ModalActionScope scope(host, LineUse::Records);
    ASSERT_TRUE(scope.opened());
    EXPECT_EQ(host.memoClears, 1);
    EXPECT_TRUE(lineOwner().holds(LineUse::Records));
    EXPECT_EQ(scope.sharedPort(), PortHandle);
    // Switched on inside the scope, so that the check after the block can tell a keep-alive that
    // was stopped from one that never ran.
    host.setKeepAliveEnabled(true);
  }
  EXPECT_FALSE(host.keepAlive) << "the keep-alive stops with the action";
  EXPECT_TRUE(lineOwner().isFree());
  EXPECT_EQ(PortHandle, nullptr);
}

}  // namespace
}  // namespace tovral::test
