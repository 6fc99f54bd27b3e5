// The configuration memory's exchanges against the simulated device: what
// goes on the wire, what the memo and the gauge show, and the device's time
// for a reply. How each kind of reply ends an exchange is the byte exchange's
// table (protocol/ByteExchangeTest.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/protocol/ByteExchange.h"
#include "core/protocol/Sentence.h"
#include "support/ConfigDeviceTest.h"
#include "support/DeviceWire.h"

namespace tovral::test {
namespace {

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

using ConfigLinkTest = ConfigDeviceTest;

TEST_F(ConfigLinkTest, ReadSentencesCarryAtLeastTwoUpperCaseAddressDigits) {
  struct Case {
    int address;
    std::uint8_t stored;
    const char* onWire;
  };
  const Case cases[] = {
      {0x4A, 0x4A, "$RLE,4A*02"},
      {0x05, 0xC3, "$RLE,05*72"},
      {0x100, 0x7E, "$RLE,100*46"},
      {0x1A0, 0xFF, "$RLE,1A0*37"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onWire);
    device->setMemory(c.address, c.stored);
    device->clearTranscript();
    std::uint8_t value = 0;
    EXPECT_TRUE(link->ReadConfigByte(c.address, value));
    EXPECT_EQ(value, c.stored);
    EXPECT_EQ(wire(), std::vector<std::string>{c.onWire});
  }
}

TEST_F(ConfigLinkTest, WriteSentenceStoresTheByte) {
  EXPECT_TRUE(link->WriteConfigByte(0x4A, 0x05));
  EXPECT_EQ(wire(), std::vector<std::string>{"$REE,4A,05*22"});
  EXPECT_EQ(device->memory(0x4A), 0x05);
  EXPECT_TRUE(link->WriteConfigByte(0x1A0, 0xE7));
  EXPECT_EQ(device->memory(0x1A0), 0xE7);
  const std::string framed = frameSentence("REE,1A0,E7");
  EXPECT_EQ(wire().back(), framed.substr(0, framed.size() - 2));
}

TEST_F(ConfigLinkTest, ReadEchoesRequestWithoutLineEndAndReplyAsReceived) {
  device->setMemory(0x4A, 0x4A);
  std::uint8_t value = 0;
  ASSERT_TRUE(link->ReadConfigByte(0x4A, value));
  EXPECT_EQ(host.memo, (std::vector<std::string>{"==>$RLE,4A*02", "<==$RLE,4A*02\r\n"}));
}

TEST_F(ConfigLinkTest, WriteEchoesBareSentenceThenMarkedSentence) {
  ASSERT_TRUE(link->WriteConfigByte(0x4A, 0x05));
  EXPECT_EQ(host.memo, (std::vector<std::string>{"$REE,4A,05*22\r\n", "==>$REE,4A,05*22\r\n",
                                                 "<==$REE,OK*7a\r\n"}));
}

TEST_F(ConfigLinkTest, EveryExchangeStepsTheGaugeFromTheBatchStart) {
  link->startBatch(14);
  std::uint8_t value = 0;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(link->ReadConfigByte(0x10 + i, value));
  ASSERT_TRUE(link->WriteConfigByte(0x60, 1));
  EXPECT_EQ(host.gaugeMaximum, 14);
  std::vector<int> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back(i);
  EXPECT_EQ(host.gaugePositions, expected);
  EXPECT_EQ(link->ExchangeCount(), 16);

  link->startBatch(3);
  ASSERT_TRUE(link->ReadConfigByte(0x10, value));
  EXPECT_EQ(link->ExchangeCount(), 1);
  EXPECT_EQ(host.gaugeMaximum, 3);
  EXPECT_EQ(host.gaugePositions.back(), 1);
}

// A failed exchange counts too: the gauge shows exchanges started.
TEST_F(ConfigLinkTest, FailedExchangeStillStepsTheGauge) {
  addFault("RLE", devsim::Fault::WrongChecksum);
  link->startBatch(14);
  std::uint8_t value = 0;
  EXPECT_FALSE(link->ReadConfigByte(0x10, value));
  EXPECT_EQ(host.gaugePositions, std::vector<int>{1});
}

// Without a time-out of its own, the link waits the device's second for a
// reply; one without its line feed never ends.
TEST_F(ConfigLinkTest, ReplyWithoutLineFeedTimesOutAfterASecondWithoutReplyLine) {
  addFault("RLE", devsim::Fault::NoLineFeed, -1, 0, 1);
  std::uint8_t value = 0x11;
  const auto start = Clock::now();
  EXPECT_FALSE(link->ReadConfigByte(0x30, value));
  EXPECT_GE(msSince(start), 950);
  EXPECT_EQ(value, 0x11);
  EXPECT_EQ(host.memo, std::vector<std::string>{"==>$RLE,30*74"});
  ASSERT_EQ(trace.faults.size(), 1u);
  EXPECT_EQ(trace.faults[0].why, "no reply within 1000 ms");
}

// What the link did goes into the action's trace.
TEST_F(ConfigLinkTest, ExchangesAreTraced) {
  device->setMemory(0x10, 0x21);
  addFault("REE", devsim::Fault::NoReply, 0x12);
  std::uint8_t value = 0;
  ASSERT_TRUE(link->ReadConfigByte(0x10, value));
  ASSERT_TRUE(link->WriteConfigByte(0x11, 0x7F));
  EXPECT_FALSE(link->WriteConfigByte(0x12, 0x01));
  EXPECT_EQ(trace.exchanges, 3);
  EXPECT_EQ(trace.read, (std::map<int, std::uint8_t>{{0x10, 0x21}}));
  EXPECT_EQ(trace.written, (MemoryWrites{{0x11, 0x7F}}));
  ASSERT_EQ(trace.faults.size(), 1u);
  EXPECT_EQ(trace.faults[0].address, 0x12);
}

}  // namespace
}  // namespace tovral::test
