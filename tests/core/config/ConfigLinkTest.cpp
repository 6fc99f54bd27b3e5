// The byte exchanges against the simulated device: what goes on the wire,
// what the memo shows, and how replies good and bad end an exchange.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/link/ByteExchange.h"
#include "core/link/Sentence.h"
#include "support/ConfigDeviceTest.h"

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

TEST_F(ConfigLinkTest, ReadReplies) {
  struct Case {
    const char* legend;
    std::string reply;
    bool ok;
    std::uint8_t value;  // the destination starts at 0x5C
  };
  const Case cases[] = {
      {"three digits keep the low byte", "$RLE,1FF*46\r\n", true, 0xFF},
      {"lower-case value", "$RLE,4a*22\r\n", true, 0x4A},
      {"leading zeros", "$RLE,0000000041*72\r\n", true, 0x41},
      {"upper-case checksum digits", "$RLE,4A*02\r\n", true, 0x4A},
      {"second comma: leading digits stored, then failure", "$RLE,4A,12*2d\r\n", false, 0x4A},
      {"blank before the value", "$RLE, 4A*22\r\n", false, 0x5C},
      {"no star", "$RLE,4A\r\n", false, 0x5C},
      {"wrong checksum", "$RLE,4A*03\r\n", false, 0x5C},
      {"empty value", "$RLE,*77\r\n", false, 0x5C},
      {"value not hexadecimal", "$RLE,G1*01\r\n", false, 0x5C},
      {"value wider than 32 bits", "$RLE,100000000*46\r\n", false, 0x5C},
      {"garbage before the dollar", "#$RLE,4A*02\r\n", false, 0x5C},
      {"no comma", "$RLE4A*2e\r\n", false, 0x5C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    host.memo.clear();
    replaceNextReply("RLE", c.reply);
    std::uint8_t value = 0x5C;
    EXPECT_EQ(link->ReadConfigByte(0x4A, value), c.ok);
    EXPECT_EQ(value, c.value);
    ASSERT_EQ(host.memo.size(), 2u);
    EXPECT_EQ(host.memo[1], "<==" + c.reply);
  }
}

TEST_F(ConfigLinkTest, WriteReplies) {
  struct Case {
    const char* legend;
    std::string reply;
    bool ok;
  };
  const Case cases[] = {
      {"acknowledged", "$REE,OK*7a\r\n", true},
      {"OK with a wrong checksum", "$REE,OK*00\r\n", true},
      {"OK anywhere", "garbage OK more\r\n", true},
      {"lower-case ok", "$REE,ok*7a\r\n", false},
      {"error reply", "$ERR*45\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    host.memo.clear();
    replaceNextReply("REE", c.reply);
    EXPECT_EQ(link->WriteConfigByte(0x4A, 0x05), c.ok);
    ASSERT_EQ(host.memo.size(), 3u);
    EXPECT_EQ(host.memo[2], "<==" + c.reply);
  }
}

TEST_F(ConfigLinkTest, DeviceFaults) {
  struct Case {
    const char* legend;
    const char* command;
    devsim::Fault fault;
    bool ok;
  };
  const Case cases[] = {
      {"read, wrong checksum", "RLE", devsim::Fault::WrongChecksum, false},
      {"read, garbage before the reply", "RLE", devsim::Fault::Garbage, false},
      {"read, reply longer than the line buffer", "RLE", devsim::Fault::OverLong, false},
      {"read, reply after a short delay", "RLE", devsim::Fault::Delay, true},
      {"write, wrong checksum", "REE", devsim::Fault::WrongChecksum, true},
      {"write, garbage before the reply", "REE", devsim::Fault::Garbage, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    device->clearFaults();
    devsim::FaultRule rule;
    rule.command = c.command;
    rule.fault = c.fault;
    rule.delayMs = 200;
    rule.times = 1;
    device->addFault(rule);
    device->setMemory(0x30, 0x66);
    std::uint8_t value = 0;
    const bool ok = std::string(c.command) == "RLE" ? link->ReadConfigByte(0x30, value)
                                                    : link->WriteConfigByte(0x30, 0x66);
    EXPECT_EQ(ok, c.ok);
    if (ok && std::string(c.command) == "RLE") {
      EXPECT_EQ(value, 0x66);
    }
    EXPECT_EQ(host.memo.back().substr(0, 3), "<==");
  }
}

TEST_F(ConfigLinkTest, OverLongReplyIsCutAtTheLineBufferAndItsRestDiscarded) {
  addFault("RLE", devsim::Fault::OverLong, -1, 0, 1);
  device->setMemory(0x31, 0x42);
  std::uint8_t value = 0;
  EXPECT_FALSE(link->ReadConfigByte(0x30, value));
  EXPECT_EQ(host.memo.back().size(), 3u + 255u);
  EXPECT_TRUE(link->ReadConfigByte(0x31, value));
  EXPECT_EQ(value, 0x42);
}

TEST_F(ConfigLinkTest, ReplyWithoutLineFeedTimesOutWithoutReplyLine) {
  addFault("RLE", devsim::Fault::NoLineFeed, -1, 0, 1);
  std::uint8_t value = 0x11;
  const auto start = Clock::now();
  EXPECT_FALSE(link->ReadConfigByte(0x30, value));
  EXPECT_GE(msSince(start), 950);
  EXPECT_EQ(value, 0x11);
  EXPECT_EQ(host.memo, std::vector<std::string>{"==>$RLE,30*74"});
}

TEST_F(ConfigLinkTest, UnansweredWriteFailsWithOnlyItsRequestLines) {
  addFault("REE", devsim::Fault::NoReply, -1, 0, 1);
  EXPECT_FALSE(link->WriteConfigByte(0x30, 0x01));
  EXPECT_EQ(host.memo, (std::vector<std::string>{"$REE,30,01*50\r\n", "==>$REE,30,01*50\r\n"}));
}

// A reply that came too late sits in the input when the next exchange starts;
// it must not pass for that exchange's reply.
TEST_F(ConfigLinkTest, LateReplyDoesNotAnswerTheNextExchange) {
  device->setMemory(0x40, 0x11);
  device->setMemory(0x41, 0x22);
  devsim::FaultRule late;
  late.command = "RLE";
  late.fault = devsim::Fault::Delay;
  late.delayMs = 1100;
  late.address = 0x40;
  device->addFault(late);
  std::uint8_t value = 0;
  EXPECT_FALSE(link->ReadConfigByte(0x40, value));
  ASSERT_TRUE(device->waitForSent(
      [](const std::string& sent) { return sent.find("$RLE,11*") != std::string::npos; }, 3000));
  EXPECT_TRUE(link->ReadConfigByte(0x41, value));
  EXPECT_EQ(value, 0x22);
  EXPECT_EQ(host.memo.back(), "<==" + frameSentence("RLE,22"));
}

TEST_F(ConfigLinkTest, HangUpFailsAtOnce) {
  addFault("RLE", devsim::Fault::HangUp, 0x30);
  std::uint8_t value = 0;
  ASSERT_TRUE(link->ReadConfigByte(0x2F, value));
  const auto start = Clock::now();
  EXPECT_FALSE(link->ReadConfigByte(0x30, value));
  EXPECT_FALSE(link->WriteConfigByte(0x31, 0));
  EXPECT_LT(msSince(start), 900);  // not the 1000 ms reply time-out
}

// The record memory uses the same routine with its own style.
TEST_F(ConfigLinkTest, RecordStyleHasFourDigitsOneEchoLineNoGaugeAndRaises) {
  RecordingHost records;
  ByteExchange exchange(*PortHandle, records, kRecordExchange);
  device->setMemory(0x3FF, 0x09);
  std::uint8_t value = 0;
  ASSERT_TRUE(exchange.readByte(0x3FF, value));
  EXPECT_EQ(value, 0x09);
  ASSERT_TRUE(exchange.writeByte(0x400, 0x41));
  EXPECT_EQ(device->memory(0x400), 0x41);
  EXPECT_EQ(wire(), (std::vector<std::string>{"$RLE,03FF*74", "$REE,0400,41*53"}));
  EXPECT_EQ(records.memo,
            (std::vector<std::string>{"==>$RLE,03FF*74", "<==$RLE,09*7e\r\n",
                                      "==>$REE,0400,41*53\r\n", "<==$REE,OK*7a\r\n"}));
  EXPECT_TRUE(records.gaugePositions.empty());

  addFault("RLE", devsim::Fault::WrongChecksum, -1, 0, 1);
  try {
    exchange.readByte(0x3FF, value);
    FAIL() << "a failed record read must raise";
  } catch (const ExchangeError& error) {
    EXPECT_STREQ(error.what(), "Not answer!");
  }
}

TEST(ReadReplyParsing, PartialValueIsStoredOnlyWhenDigitsLead) {
  std::uint8_t value = 0;
  EXPECT_FALSE(parseReadReply(frameSentence("RLE,1A2B,"), value));
  EXPECT_EQ(value, 0x2B);
  value = 7;
  EXPECT_FALSE(parseReadReply(frameSentence("RLE,-1"), value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(parseReadReply(frameSentence("WHATEVER,fe"), value));
  EXPECT_EQ(value, 0xFE);
  EXPECT_TRUE(parseReadReply("$RLE,4A*02", value));  // no line end needed
}

}  // namespace
}  // namespace tovral::test
