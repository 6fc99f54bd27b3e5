// The one byte exchange against the simulated device, in both its styles:
// every kind of reply from the table of reply cases, what the caller learns,
// what the memo and the trace show, and that nothing of a spoilt reply passes
// for the answer to the next exchange.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/protocol/ByteExchange.h"
#include "core/protocol/Sentence.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"
#include "support/RecordingHost.h"
#include "support/ReplyCases.h"

namespace tovral::test {
namespace {

using Clock = std::chrono::steady_clock;
using reply::Request;
using reply::Shown;
using reply::Why;

struct StyleCase {
  const char* name;
  ExchangeStyle style;
};

const StyleCase kStyles[] = {{"Config", kConfigExchange}, {"Record", kRecordExchange}};

// The memo lines a request of the style gives before its reply.
std::vector<std::string> requestEcho(const ExchangeStyle& style, Request request) {
  if (request == Request::Read)
    return {"==>" + wireLine(readRequest(reply::kAddress, style.addressDigits))};
  const std::string sentence = writeRequest(reply::kAddress, reply::kStored, style.addressDigits);
  if (style.writeEcho == WriteEcho::BareThenMarked) return {sentence, "==>" + sentence};
  return {"==>" + sentence};
}

class ByteExchangeReplies
    : public DeviceTest,
      public ::testing::WithParamInterface<std::tuple<StyleCase, reply::Case>> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device->setMemory(reply::kAddress, reply::kStored);
    device->setMemory(reply::kAddress + 1, 0x42);
    lease = takeLine();
    ASSERT_TRUE(lease.held());
  }
  void TearDown() override {
    lease.end();
    DeviceTest::TearDown();
  }

  LineLease lease;
};

TEST_P(ByteExchangeReplies, EndAsTheReplyDecides) {
  const auto& [styleCase, c] = GetParam();
  const ExchangeStyle style = withReplyTimeout(styleCase.style, reply::kTimeoutMs);
  const bool read = c.request == Request::Read;
  const std::string command = read ? "RLE" : "REE";
  if (c.replaced) replaceNextReply(*device, command, *c.replaced);
  if (c.fault) {
    devsim::FaultRule rule;
    rule.command = command;
    rule.fault = *c.fault;
    rule.delayMs = c.delayMs;
    rule.times = 1;
    device->addFault(rule);
  }
  RecordingHost host;
  ExchangeTrace trace;
  ByteExchange exchange(lease.port(), host, style, &trace);

  std::uint8_t value = reply::kUntouched;
  bool ok = false;
  bool raised = false;
  const auto start = Clock::now();
  try {
    ok = read ? exchange.readByte(reply::kAddress, value)
              : exchange.writeByte(reply::kAddress, reply::kStored);
  } catch (const ExchangeError& error) {
    raised = true;
    EXPECT_STREQ(error.what(), "Not answer!");
  }
  const auto took = Clock::now() - start;

  // How the caller learns of it: the record style raises, the other returns false.
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(raised, !c.ok && style.failure == FailureStyle::Raise);
  if (read && (c.ok || style.failure == FailureStyle::ReturnFalse)) {
    EXPECT_EQ(value, c.value);
  }
  if (c.why == Why::LineClosed) {
    EXPECT_LT(took, std::chrono::milliseconds(reply::kTimeoutMs)) << "a hang-up fails at once";
  }

  // One request on the wire, as the style writes it.
  const std::string request =
      read ? readRequest(reply::kAddress, style.addressDigits)
           : writeRequest(reply::kAddress, reply::kStored, style.addressDigits);
  EXPECT_EQ(wire(), std::vector<std::string>{wireLine(request)});

  // The memo: the request's lines, then the reply as it came, if it came.
  std::vector<std::string> memo = requestEcho(style, c.request);
  ASSERT_EQ(host.memo.size(), memo.size() + (c.shown == Shown::Nothing ? 0 : 1));
  EXPECT_TRUE(std::equal(memo.begin(), memo.end(), host.memo.begin()));
  switch (c.shown) {
    case Shown::Bytes:
      EXPECT_EQ(host.memo.back(), "<==" + c.bytes);
      break;
    case Shown::BytesFirst:
      EXPECT_EQ(host.memo.back().rfind("<==" + c.bytes, 0), 0u) << host.memo.back();
      break;
    case Shown::Cut:
      EXPECT_EQ(host.memo.back().size(), 3u + kLineCapacity);
      EXPECT_EQ(host.memo.back().rfind("<==$RLE,", 0), 0u);
      break;
    case Shown::Nothing:
      break;
  }
  EXPECT_EQ(host.exchangesEnded, 1);

  // The trace: one exchange, and what it did or why it failed.
  EXPECT_EQ(trace.exchanges, 1);
  if (c.ok) {
    EXPECT_TRUE(trace.faults.empty());
    if (read) {
      EXPECT_EQ(trace.read, (std::map<int, std::uint8_t>{{reply::kAddress, c.value}}));
    } else {
      EXPECT_EQ(trace.written, (MemoryWrites{{reply::kAddress, reply::kStored}}));
    }
  } else {
    ASSERT_EQ(trace.faults.size(), 1u);
    EXPECT_EQ(trace.faults[0].address, reply::kAddress);
    EXPECT_EQ(trace.faults[0].why, reply::whyText(c.why));
    EXPECT_TRUE(trace.read.empty());
    EXPECT_TRUE(trace.written.empty());
  }

  // Whatever the device sent for this exchange, late or not, is on the line
  // by now; the next exchange still gets its own reply, unless the line is gone.
  if (!c.bytes.empty()) {
    ASSERT_TRUE(device->waitForSent(
        [&](const std::string& sent) { return sent.find(c.bytes) != std::string::npos; }, 10000));
  }
  host.memo.clear();
  std::uint8_t next = 0;
  bool nextOk = false;
  try {
    nextOk = exchange.readByte(reply::kAddress + 1, next);
  } catch (const ExchangeError&) {
  }
  if (c.why == Why::LineClosed) {
    EXPECT_FALSE(nextOk);
    EXPECT_EQ(trace.faults.back().why, "the line was closed");
  } else {
    EXPECT_TRUE(nextOk);
    EXPECT_EQ(next, 0x42);
    EXPECT_EQ(host.memo.back(), "<==" + framed("RLE,42") + "\r\n");
  }
}

std::string testName(const ::testing::TestParamInfo<ByteExchangeReplies::ParamType>& info) {
  std::string name = std::get<0>(info.param).name;
  bool upper = true;
  for (const char c : std::string(std::get<1>(info.param).legend)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Replies, ByteExchangeReplies,
                         ::testing::Combine(::testing::ValuesIn(kStyles),
                                            ::testing::ValuesIn(reply::cases())),
                         testName);

// What tells the two memories apart on the wire, in the memo and on the gauge.
class ByteExchangeStyles : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    lease = takeLine();
    ASSERT_TRUE(lease.held());
  }
  void TearDown() override {
    lease.end();
    DeviceTest::TearDown();
  }
  LineLease lease;
  RecordingHost host;
};

TEST_F(ByteExchangeStyles, RecordStyleHasFourDigitsOneEchoLineAndNoGauge) {
  ByteExchange exchange(lease.port(), host, kRecordExchange);
  device->setMemory(0x3FF, 0x09);
  std::uint8_t value = 0;
  ASSERT_TRUE(exchange.readByte(0x3FF, value));
  EXPECT_EQ(value, 0x09);
  ASSERT_TRUE(exchange.writeByte(0x400, 0x41));
  EXPECT_EQ(device->memory(0x400), 0x41);
  EXPECT_EQ(wire(), (std::vector<std::string>{"$RLE,03FF*74", "$REE,0400,41*53"}));
  EXPECT_EQ(host.memo, (std::vector<std::string>{"==>$RLE,03FF*74", "<==$RLE,09*7e\r\n",
                                                 "==>$REE,0400,41*53\r\n", "<==$REE,OK*7a\r\n"}));
  EXPECT_TRUE(host.gaugePositions.empty());
  EXPECT_EQ(exchange.exchangeCount(), 0);
}

TEST_F(ByteExchangeStyles, ConfigStyleHasTwoDigitsTwoWriteEchoLinesAndStepsTheGauge) {
  ByteExchange exchange(lease.port(), host, kConfigExchange);
  device->setMemory(0x0A, 0x09);
  exchange.startBatch(5);
  std::uint8_t value = 0;
  ASSERT_TRUE(exchange.readByte(0x0A, value));
  ASSERT_TRUE(exchange.writeByte(0x0B, 0x41));
  EXPECT_EQ(wire(), (std::vector<std::string>{"$RLE,0A*06", "$REE,0B,41*25"}));
  EXPECT_EQ(host.memo,
            (std::vector<std::string>{"==>$RLE,0A*06", "<==$RLE,09*7e\r\n", "$REE,0B,41*25\r\n",
                                      "==>$REE,0B,41*25\r\n", "<==$REE,OK*7a\r\n"}));
  EXPECT_EQ(host.gaugeMaximum, 5);
  EXPECT_EQ(host.gaugePositions, (std::vector<int>{1, 2}));
  EXPECT_EQ(exchange.exchangeCount(), 2);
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
