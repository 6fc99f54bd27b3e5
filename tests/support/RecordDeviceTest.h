// The simulated device with its line open and a record link on it, and a way
// to put a reply of the test's own on the line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/records/RecordLink.h"
#include "support/DeviceFixture.h"
#include "support/RecordingHost.h"

namespace tovral::test {

// Texts as the device holds them, and into it.
inline std::string memoryText(const devsim::Device& device, int address, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(device.memory(address + i));
  return text;
}

inline void addDeviceFault(devsim::Device& device, const std::string& command, devsim::Fault fault,
                           int address = -1, int skipFirst = 0, int times = -1) {
  devsim::FaultRule rule;
  rule.command = command;
  rule.fault = fault;
  rule.address = address;
  rule.skipFirst = skipFirst;
  rule.times = times;
  device.addFault(rule);
}

class RecordDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    port = openLine();
    ASSERT_NE(port, nullptr);
    link = std::make_unique<RecordLink>(port, host);
  }

  void TearDown() override {
    if (responder.joinable()) responder.join();
    link.reset();
    port.reset();
    DeviceTest::TearDown();
  }

  // The device keeps quiet on the next `command` and the test sends `reply`
  // in its place as soon as the request has arrived.
  void replaceNextReply(const std::string& command, const std::string& reply) {
    if (responder.joinable()) responder.join();
    addDeviceFault(*device, command, devsim::Fault::NoReply, -1, 0, 1);
    const std::size_t before = device->received().size();
    responder = std::thread([this, before, reply] {
      const bool asked = device->waitForReceived(
          [before](const std::string& all) { return all.find('\n', before) != std::string::npos; },
          5000);
      if (asked) device->sendRaw(reply);
    });
  }

  std::vector<std::string> wire() const { return device->receivedLines(); }

  RecordingHost host;
  std::shared_ptr<SerialPort> port;
  std::unique_ptr<RecordLink> link;
  std::thread responder;
};

}  // namespace tovral::test
