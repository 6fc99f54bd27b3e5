// One byte of device memory read or written per exchange:
//   read   ==> $RLE,<address>*cs CR LF       <== $<word>,<value hex>*cs CR LF
//   write  ==> $REE,<address>,<value>*cs CR LF  <== any line holding "OK"
// Addresses are upper-case hexadecimal with a minimum width (two digits for
// the configuration memory, four for the record memory), values two digits.
// A reply ends with its LF; one that has not arrived within 1000 ms, or a line
// that hangs up, fails the exchange. Nothing is retried. A stop signal is
// looked at only between exchanges: the one under way always ends with its
// reply, so that no sentence is cut and the caller knows what the device took.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/protocol/ExchangeOutput.h"
#include "core/protocol/ProgressMeter.h"
#include "core/serial/SerialPort.h"

namespace tovral {

// How a failed exchange reaches its caller.
enum class FailureStyle {
  ReturnFalse,  // the exchange returns false
  Raise,        // the exchange raises ExchangeError ("Not answer!")
};

// How a write request is echoed to the memo.
enum class WriteEcho {
  BareThenMarked,  // the sentence as sent, then "==>" + sentence
  MarkedOnly,      // "==>" + sentence
};

inline constexpr int kExchangeReplyTimeoutMs = 1000;
// Why an exchange failed when the line hung up: callers that must stop
// rather than try the next action look for it.
inline constexpr const char* kLineClosed = "the line was closed";

// What distinguishes the configuration memory from the record memory.
struct ExchangeStyle {
  int addressDigits = 2;
  FailureStyle failure = FailureStyle::ReturnFalse;
  bool stepsGauge = true;  // ExchangeCount += 1 and the gauge shows it, per exchange
  WriteEcho writeEcho = WriteEcho::BareThenMarked;
  // The device's time; shorter only where a test drives the line with
  // replies that may never end.
  int replyTimeoutMs = kExchangeReplyTimeoutMs;
};

inline constexpr ExchangeStyle kConfigExchange{2, FailureStyle::ReturnFalse, true,
                                               WriteEcho::BareThenMarked};
inline constexpr ExchangeStyle kRecordExchange{4, FailureStyle::Raise, false,
                                               WriteEcho::MarkedOnly};

// The style with another reply time-out.
constexpr ExchangeStyle withReplyTimeout(ExchangeStyle style, int replyTimeoutMs) {
  style.replyTimeoutMs = replyTimeoutMs;
  return style;
}
inline constexpr std::size_t kLineCapacity = 255;

// One failed exchange: where and why.
struct ExchangeFault {
  int address = -1;  // the memory address of the failing byte; -1 when none
  int record = -1;   // the record (of the log or the record memory), from 1; -1 when none
  std::string why;   // "no reply within 1000 ms", "checksum wrong", ...
};
// "address 0x4A: no reply within 1000 ms", "record 3: checksum wrong".
std::string faultText(const ExchangeFault& fault);

// What the exchanges of one action did, for the action's result: every byte
// read, every write acknowledged, every failure, and how many sentences went
// out.
// Bytes to write or written, by address, in the order of the batch.
using MemoryWrites = std::vector<std::pair<int, std::uint8_t>>;

struct ExchangeTrace {
  int exchanges = 0;
  std::map<int, std::uint8_t> read;
  MemoryWrites written;
  std::vector<ExchangeFault> faults;
  // The address of the exchange a stop signal kept from starting; -1 when
  // no stop came.
  int stoppedBefore = -1;
};

// Raised by exchanges of the Raise style.
class ExchangeError : public std::runtime_error {
 public:
  ExchangeError() : std::runtime_error("Not answer!") {}
};

// The request sentences, framed: "$RLE,4A*02\r\n", "$REE,4A,05*22\r\n".
std::string readRequest(int address, int addressDigits);
std::string writeRequest(int address, std::uint8_t value, int addressDigits);

// The value of a read reply: the checksum must hold and the text between the
// first "," and the first "*" must be a hexadecimal number (either case, any
// leading zeros, within 32 bits); value gets its low byte. When that text
// starts with hexadecimal digits and then holds something else, value gets
// the low byte of those digits and the result is still false; on every other
// failure value is left as it was.
bool parseReadReply(const std::string& reply, std::uint8_t& value);
// A write is acknowledged by "OK" anywhere in the reply; no checksum check.
bool isWriteAcknowledged(const std::string& reply);

class ByteExchange {
 public:
  // trace, when given, gets what every exchange did; it must outlive the
  // exchange. stop, when given and set, keeps the next exchange from starting:
  // it fails as any failed exchange does (false, or ExchangeError), and
  // stopped() tells it from a fault.
  ByteExchange(SerialPort& port, ExchangeOutput& output, const ExchangeStyle& style,
               ExchangeTrace* trace = nullptr, const Event* stop = nullptr);

  bool readByte(int address, std::uint8_t& value);
  bool writeByte(int address, std::uint8_t value);

  // ExchangeCount := 0 and the gauge's maximum.
  void startBatch(int gaugeMaximum);
  // The same for a batch of `total` exchanges whose progress is shown as
  // "<label> n of <total>" with the time left.
  void startBatch(int total, const std::string& label);
  int exchangeCount() const { return exchangeCount_; }
  // True once an exchange was kept from starting by the stop signal.
  bool stopped() const { return stopped_; }

  SerialPort& port() { return port_; }
  ExchangeOutput& output() { return output_; }

 private:
  // Sends the request and takes its reply line; false when none came in time.
  bool transact(const std::string& request, std::string& reply);
  bool fail(int address, const std::string& why);
  // Before an exchange: true (and the exchange fails) when the stop is set.
  bool stopRequested(int address);
  void stepGauge();

  SerialPort& port_;
  ExchangeOutput& output_;
  ExchangeStyle style_;
  int exchangeCount_ = 0;
  ExchangeTrace* trace_;
  const Event* stop_;
  bool stopped_ = false;
  ProgressMeter meter_;
  std::string lastFailure_;  // why transact() failed
};

}  // namespace tovral
