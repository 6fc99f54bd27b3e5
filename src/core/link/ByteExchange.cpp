/*
 * Reads and writes single bytes of a device over a serial port, one request sentence and one reply
 * line at a time. readByte and writeByte step the gauge, show the request in the memo and hand it
 * to transact, which fetches the raw reply; parseReadReply or isWriteAcknowledged then judges it.
 * A timeout and a rejected reply both end in fail(), so the style alone decides whether the caller
 * gets false or an exception. startBatch resets the gauge count before a run of exchanges.
 */
#include "core/link/ByteExchange.h"

#include <cstdio>

#include "core/link/Hex.h"
#include "core/link/Sentence.h"

namespace tovral {

namespace {

std::string hexField(unsigned value, int digits) {
  char text[16];
  // The width is a minimum: with four digits 0x1F gives 001F, while 0x12345 keeps all five.
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string withoutLineEnd(const std::string& sentence) {
  std::string out = sentence;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

std::string readRequest(int address, int addressDigits) {
  return frameSentence("RLE," + hexField(static_cast<unsigned>(address), addressDigits));
}

std::string writeRequest(int address, std::uint8_t value, int addressDigits) {
  return frameSentence("REE," + hexField(static_cast<unsigned>(address), addressDigits) + "," +
                       hexField(value, 2));
}

bool parseReadReply(const std::string& reply, std::uint8_t& value) {
  if (!VerifyChecksum(reply)) return false;
  const std::size_t comma = reply.find(',');
  const std::size_t star = reply.find('*');
  // The star must follow the comma, or the length taken below would wrap around.
  if (comma == std::string::npos || star == std::string::npos || star < comma) return false;
  const std::string text = reply.substr(comma + 1, star - comma - 1);
  std::uint64_t number = 0;
  std::size_t digits = 0;
  for (; digits < text.size(); ++digits) {
    const int d = hexDigitValue(text[digits]);
    if (d < 0) break;
    number = number * 16 + static_cast<unsigned>(d);
    // Tested after each digit, so number cannot overflow its 64 bits however long the field is.
    if (number > 0xFFFFFFFFu) return false;  // too wide for any value the device holds
  }
  if (digits == 0) return false;
  // Only the low byte is kept: 01A5 gives A5. value is set before the test for trailing
  // characters, so it counts only when the result is true.
  value = static_cast<std::uint8_t>(number & 0xFF);
  return digits == text.size();
}

bool isWriteAcknowledged(const std::string& reply) {
  return reply.find("OK") != std::string::npos;
}

ByteExchange::ByteExchange(SerialPort& port, ExchangeOutput& output, const ExchangeStyle& style)
    : port_(port), output_(output), style_(style) {}

void ByteExchange::startBatch(int gaugeMaximum) {
  exchangeCount_ = 0;
  output_.setGaugeMaximum(gaugeMaximum);
}

void ByteExchange::stepGauge() {
  // The step comes before the request is sent, so a failed exchange moves the gauge too.
  if (!style_.stepsGauge) return;
  ++exchangeCount_;
  output_.setGaugePosition(exchangeCount_);
}

bool ByteExchange::fail() {
  if (style_.failure == FailureStyle::Raise) throw ExchangeError();
  return false;
}

bool ByteExchange::transact(const std::string& request, std::string& reply) {
  // What is left of an earlier exchange (a reply that came too late, the
  // device's answer to a keep-alive) must not pass for this one's reply.
  port_.purge();
  port_.write(request, style_.replyTimeoutMs);
  // Without a complete line in time, reply stays as it was and the memo gets no answer line.
  if (port_.wait('\n', style_.replyTimeoutMs) != WaitResult::Ready) return false;
  reply = port_.take(kLineCapacity);
  output_.addMemoLine("<==" + reply);
  return true;
}

bool ByteExchange::readByte(int address, std::uint8_t& value) {
  stepGauge();
  const std::string request = readRequest(address, style_.addressDigits);
  output_.addMemoLine("==>" + withoutLineEnd(request));
  std::string reply;
  if (!transact(request, reply)) return fail();
  if (!parseReadReply(reply, value)) return fail();
  return true;
}

bool ByteExchange::writeByte(int address, std::uint8_t value) {
  stepGauge();
  const std::string request = writeRequest(address, value, style_.addressDigits);
  if (style_.writeEcho == WriteEcho::BareThenMarked) output_.addMemoLine(request);
  output_.addMemoLine("==>" + request);
  std::string reply;
  if (!transact(request, reply)) return fail();
  if (!isWriteAcknowledged(reply)) return fail();
  return true;
}

}  // namespace tovral
