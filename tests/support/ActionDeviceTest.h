// The simulated device and what a device action is handed: the test's line
// owner, a host and prompts that record, and a context whose settings and
// captions files are those in the test's directory. At the end the line must
// be free and the port closed, however the action ended.
#pragma once

#include <gtest/gtest.h>

#include "core/action/ActionContext.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {

class ActionDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    pointAtTestFiles(context);
  }
  void TearDown() override {
    EXPECT_TRUE(line.isFree()) << "the action gives the line back";
    // A line the device hung up cannot be opened again to look.
    if (!device->hungUp()) {
      EXPECT_TRUE(portClosed()) << "the action closes the port";
    }
    DeviceTest::TearDown();
  }

  RecordingHost host;
  ScriptedPrompts prompts;
  ActionContext context{line, host, &prompts};
};

}  // namespace tovral::test
