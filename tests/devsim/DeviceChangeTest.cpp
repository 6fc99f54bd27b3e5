// A device whose memory changes while the program works on it: the change
// rule, and its text form for tovral-devsim's --fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/protocol/Sentence.h"
#include "core/serial/SerialPort.h"
#include "devsim/Device.h"
#include "devsim/FaultRuleText.h"

namespace tovral {
namespace {

using devsim::Fault;
using devsim::FaultRule;
using ::testing::HasSubstr;

constexpr int kSafety = 10000;  // ms; only ever reached when something is broken

class DeviceChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.start();
    OpenFailure failure;
    port.reset(SerialPort::open(device.linePath(), failure));
    ASSERT_NE(port, nullptr) << failure.reason;
    port->configure(LineSettings{});
  }

  std::string exchange(const std::string& body) {
    EXPECT_TRUE(port->write(frameSentence(body)));
    if (port->wait('\n', kSafety) != WaitResult::Ready) return {};
    return port->take(1000);
  }

  static FaultRule change(const std::string& command, int at, int value) {
    FaultRule rule;
    rule.command = command;
    rule.fault = Fault::Change;
    rule.changeAddress = at;
    rule.changeValue = value;
    return rule;
  }

  devsim::Device device;
  std::unique_ptr<SerialPort> port;
};

TEST_F(DeviceChangeTest, MemoryChangesOnceThePickedExchangeIsAnswered) {
  device.setMemory(0x55, 0x90);
  FaultRule rule = change("", 0x55, 0x63);
  rule.skipFirst = 2;  // after the third exchange of any command
  rule.times = 1;
  device.addFault(rule);

  // The reply that fires the change is the device's own: only later ones see it.
  EXPECT_EQ(exchange("RLE,55"), frameSentence("RLE,90"));
  EXPECT_EQ(exchange("RDM,1"), frameSentence("RDM,0"));
  EXPECT_EQ(exchange("RLE,55"), frameSentence("RLE,90"));
  EXPECT_EQ(device.memory(0x55), 0x63);
  EXPECT_EQ(exchange("RLE,55"), frameSentence("RLE,63"));
  // Once only: a write of the program's own now stays.
  EXPECT_EQ(exchange("REE,55,07"), frameSentence("REE,OK"));
  EXPECT_EQ(device.memory(0x55), 0x07);
  EXPECT_EQ(device.faultsApplied(), 1);
}

TEST_F(DeviceChangeTest, ChangeComesAfterTheExchangesOwnWrite) {
  struct Case {
    const char* legend;
    int triggerAddress;  // the write that fires the change (the rule's address)
    int at;              // the byte that changes
    std::uint8_t expectedAt;
    std::uint8_t expectedWritten;
  };
  const Case cases[] = {
      // A write taken and then overwritten by the device: reading it back
      // is the only way to see it.
      {"the byte just written", 0x4A, 0x4A, 0x63, 0x63},
      {"another byte", 0x4A, 0x4B, 0x63, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    device.clearFaults();
    device.setMemory(0x4A, 0x11);
    device.setMemory(0x4B, 0x22);
    FaultRule rule = change("REE", c.at, 0x63);
    rule.address = c.triggerAddress;
    device.addFault(rule);
    EXPECT_EQ(exchange("REE,4B,22"), frameSentence("REE,OK"));  // not the rule's address
    EXPECT_EQ(device.memory(c.at), c.at == 0x4A ? 0x11 : 0x22);
    EXPECT_EQ(exchange("REE,4A,05"), frameSentence("REE,OK"));
    EXPECT_EQ(device.memory(c.at), c.expectedAt);
    EXPECT_EQ(device.memory(0x4A), c.expectedWritten);
  }
}

TEST(DeviceChangeText, ReadsAndRefusesChangeRules) {
  std::string error;
  const auto rule = devsim::parseFaultRule("change:command=REE,times=1,at=0x55,value=0x63", error);
  ASSERT_TRUE(rule) << error;
  EXPECT_EQ(rule->fault, Fault::Change);
  EXPECT_EQ(rule->command, "REE");
  EXPECT_EQ(rule->times, 1);
  EXPECT_EQ(rule->changeAddress, 0x55);
  EXPECT_EQ(rule->changeValue, 0x63);
  EXPECT_EQ(rule->address, -1) << "at names the byte that changes, not the exchange";
  EXPECT_EQ(devsim::parseFaultRule("change:at=8191", error)->changeValue, 0);
  EXPECT_THAT(devsim::faultKindNames(), HasSubstr("change"));

  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"change", "change needs at="},           {"change:value=5", "change needs at="},
      {"change:at=0x2000", "bad setting"},  // past the 8 KiB memory
      {"change:at=1,value=256", "bad setting"}, {"change:at=1,value=-1", "bad setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(devsim::parseFaultRule(c.text, error));
    EXPECT_THAT(error, HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace tovral
