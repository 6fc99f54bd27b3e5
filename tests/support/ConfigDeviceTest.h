// The simulated device with the port of Tovral.ini open and a configuration
// link on it, and a way to put a reply of the test's own on the line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config/ConfigLink.h"
#include "core/link/OpenPort.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {

class ConfigDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(OpenPort(false)) << "no port: "
                                 << (prompts.messages().empty()
                                         ? std::string("Off")
                                         : prompts.messages().front().request.text);
    link = std::make_unique<ConfigLink>(PortHandle, host);
  }

  void TearDown() override {
    if (responder.joinable()) responder.join();
    link.reset();
    ClosePort();
    DeviceTest::TearDown();
  }

  // The device keeps quiet on the next `command` and the test sends `reply`
  // in its place as soon as the request has arrived.
  void replaceNextReply(const std::string& command, const std::string& reply) {
    if (responder.joinable()) responder.join();
    devsim::FaultRule silence;
    silence.command = command;
    silence.fault = devsim::Fault::NoReply;
    silence.times = 1;
    device->addFault(silence);
    const std::size_t before = device->received().size();
    responder = std::thread([this, before, reply] {
      const bool asked = device->waitForReceived(
          [before](const std::string& all) { return all.find('\n', before) != std::string::npos; },
          5000);
      if (asked) device->sendRaw(reply);
    });
  }

  void addFault(const std::string& command, devsim::Fault fault, int address = -1,
                int skipFirst = 0, int times = -1) {
    devsim::FaultRule rule;
    rule.command = command;
    rule.fault = fault;
    rule.address = address;
    rule.skipFirst = skipFirst;
    rule.times = times;
    device->addFault(rule);
  }

  std::vector<std::string> wire() const { return device->receivedLines(); }

  ScriptedPrompts prompts;
  RecordingHost host;
  std::unique_ptr<ConfigLink> link;
  std::thread responder;
};

}  // namespace tovral::test
