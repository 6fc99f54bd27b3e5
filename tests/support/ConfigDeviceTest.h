// The simulated device with the line taken through the test's line owner and
// a configuration link on it that traces its exchanges.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/action/LineOwner.h"
#include "core/config/ConfigLink.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"
#include "support/RecordingHost.h"

namespace tovral::test {

class ConfigDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    lease = takeLine(LineUse::Configuration);
    ASSERT_TRUE(lease.held());
    link = std::make_unique<ConfigLink>(lease.sharedPort(), host, kExchangeReplyTimeoutMs, &trace);
  }

  void TearDown() override {
    link.reset();
    lease.end();
    DeviceTest::TearDown();
  }

  RecordingHost host;
  ExchangeTrace trace;
  LineLease lease;
  std::unique_ptr<ConfigLink> link;
};

}  // namespace tovral::test
