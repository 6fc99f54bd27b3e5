/*
 * Turns one memory address into one request sentence, sends it over the port and judges the single
 * reply line. A read or write checks the stop signal, steps the gauge, echoes the request, then
 * hands it to transact(), which purges, writes, waits and takes the reply. Failures pass through
 * fail(), which records them in the trace before returning false or throwing, as the style says. A
 * batch start resets the counter that the gauge and the meter share.
 */
#include "core/protocol/ByteExchange.h"

#include <cstdio>

#include "core/protocol/Hex.h"
#include "core/protocol/Sentence.h"

namespace tovral {

namespace {

// The width is a minimum: 0x5 with two digits gives "05", while 0x123 stays "123" rather than
// being cut. Eight digits, the most a 32-bit value needs, fit the buffer.
std::string hexField(unsigned value, int digits) {
  char text[16];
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
  if (comma == std::string::npos || star == std::string::npos || star < comma) return false;
  const std::string text = reply.substr(comma + 1, star - comma - 1);
  std::uint64_t number = 0;
  std::size_t digits = 0;
  // Each digit shifts the number by four bits: "4A" gives 4, then 4 * 16 + 10 = 74. The 64-bit
  // accumulator lets the range check see the excess before anything wraps.
  for (; digits < text.size(); ++digits) {
    const int d = hexDigitValue(text[digits]);
    if (d < 0) break;
    number = number * 16 + static_cast<unsigned>(d);
    if (number > 0xFFFFFFFFu) return false;  // too wide for any value the device holds
  }
  if (digits == 0) return false;
  // Set before the check for trailing text, so "4AZ" leaves 0x4A in value although the result is
  // false.
  value = static_cast<std::uint8_t>(number & 0xFF);
  return digits == text.size();
}

bool isWriteAcknowledged(const std::string& reply) {
  return reply.find("OK") != std::string::npos;
}

// With both places known the text reads "record 3, address 0x4A: checksum wrong"; with neither it
// is the reason alone.
std::string faultText(const ExchangeFault& fault) {
  std::string where;
  if (fault.record >= 0) where = "record " + std::to_string(fault.record);
  if (fault.address >= 0) {
    char address[16];
    std::snprintf(address, sizeof address, "0x%02X", static_cast<unsigned>(fault.address));
    where += (where.empty() ? "address " : ", address ") + std::string(address);
  }
  return where.empty() ? fault.why : where + ": " + fault.why;
}

ByteExchange::ByteExchange(SerialPort& port, ExchangeOutput& output, const ExchangeStyle& style,
                           ExchangeTrace* trace, const Event* stop)
    : port_(port), output_(output), style_(style), trace_(trace), stop_(stop) {}

void ByteExchange::startBatch(int gaugeMaximum) {
  exchangeCount_ = 0;
  // A fresh meter is not running, so stepGauge() moves the gauge directly instead of continuing an
  // earlier batch's label.
  meter_ = {};
  output_.setGaugeMaximum(gaugeMaximum);
}

void ByteExchange::startBatch(int total, const std::string& label) {
  exchangeCount_ = 0;
  meter_.begin(output_, label, total);
}

// Called before the request goes out, so a failed exchange counts too, but one held back by the
// stop does not.
void ByteExchange::stepGauge() {
  if (!style_.stepsGauge) return;
  ++exchangeCount_;
  if (meter_.running())
    meter_.step(exchangeCount_);
  else
    output_.setGaugePosition(exchangeCount_);
}

bool ByteExchange::fail(int address, const std::string& why) {
  // Recorded before the throw, so the trace holds the fault in either failure style.
  if (trace_) trace_->faults.push_back({address, -1, why});
  if (style_.failure == FailureStyle::Raise) throw ExchangeError();
  return false;
}

bool ByteExchange::stopRequested(int address) {
  if (!stop_ || !stop_->isSet()) return false;
  stopped_ = true;
  // Only the first address held back is kept; later calls while the stop is set leave it alone.
  if (trace_ && trace_->stoppedBefore < 0) trace_->stoppedBefore = address;
  return true;
}

bool ByteExchange::transact(const std::string& request, std::string& reply) {
  // What is left of an earlier exchange (a reply that came too late, the
  // device's answer to a keep-alive) must not pass for this one's reply.
  port_.purge();
  // A request the line did not take (it has hung up) is no exchange; the
  // wait below says why it failed.
  if (port_.write(request, style_.replyTimeoutMs) && trace_) ++trace_->exchanges;
  const WaitResult waited = port_.wait('\n', style_.replyTimeoutMs);
  // Reported before the outcome is looked at, so a timeout counts as an exchange that is over.
  output_.exchanged();
  if (waited != WaitResult::Ready) {
    lastFailure_ = waited == WaitResult::HangUp
                       ? kLineClosed
                       : "no reply within " + std::to_string(style_.replyTimeoutMs) + " ms";
    return false;
  }
  reply = port_.take(kLineCapacity);
  output_.addMemoLine("<==" + reply);
  return true;
}

bool ByteExchange::readByte(int address, std::uint8_t& value) {
  if (stopRequested(address)) {
    if (style_.failure == FailureStyle::Raise) throw ExchangeError();
    return false;
  }
  stepGauge();
  const std::string request = readRequest(address, style_.addressDigits);
  output_.addMemoLine("==>" + withoutLineEnd(request));
  std::string reply;
  if (!transact(request, reply)) return fail(address, lastFailure_);
  // The checksum is tested again only to choose the wording, since the parser returns the same
  // false for both causes.
  if (!parseReadReply(reply, value))
    return fail(address, VerifyChecksum(reply) ? "the reply holds no value" : "checksum wrong");
  if (trace_) trace_->read[address] = value;
  return true;
}

bool ByteExchange::writeByte(int address, std::uint8_t value) {
  if (stopRequested(address)) {
    if (style_.failure == FailureStyle::Raise) throw ExchangeError();
    return false;
  }
  stepGauge();
  const std::string request = writeRequest(address, value, style_.addressDigits);
  if (style_.writeEcho == WriteEcho::BareThenMarked) output_.addMemoLine(request);
  // The request keeps its CR LF here, unlike the echo of a read.
  output_.addMemoLine("==>" + request);
  std::string reply;
  if (!transact(request, reply)) return fail(address, lastFailure_);
  if (!isWriteAcknowledged(reply)) return fail(address, "the write was not acknowledged");
  // Reached only after an "OK", so a write that timed out appears among the faults and not here.
  if (trace_) trace_->written.emplace_back(address, value);
  return true;
}

}  // namespace tovral
