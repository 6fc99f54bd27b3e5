// The configuration memory: one byte per exchange, addresses of at least two
// hexadecimal digits ("$RLE,4A*02", "$RLE,100*46"). Every exchange moves the
// gauge one step; a failure is a false result, never an error raised.
#pragma once

#include <cstdint>
#include <memory>

#include "core/action/ActionResult.h"
#include "core/protocol/ByteExchange.h"
#include "core/serial/SerialPort.h"

namespace tovral {

// The state that the exchanges of one configuration action share.
class ConfigLink {
 public:
  // trace, when given, gets what every exchange did; stop, when set, keeps
  // the next exchange from starting (see ByteExchange).
  ConfigLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output,
             int replyTimeoutMs = kExchangeReplyTimeoutMs, ExchangeTrace* trace = nullptr,
             const Event* stop = nullptr);

  bool ReadConfigByte(int address, std::uint8_t& value);
  bool WriteConfigByte(int address, std::uint8_t value);

  // Batch start: ExchangeCount := 0 and the gauge's maximum.
  void startBatch(int gaugeMaximum);
  // A batch of `total` exchanges shown as "<label> n of <total>, m:ss left".
  void startBatch(int total, const std::string& label);
  int ExchangeCount() const { return exchange_.exchangeCount(); }

  // True when the batch ended because the stop signal was set.
  bool stopped() const { return exchange_.stopped(); }

  ExchangeOutput& output() { return output_; }
  SerialPort& port() { return *port_; }

 private:
  std::shared_ptr<SerialPort> port_;
  ExchangeOutput& output_;
  ByteExchange exchange_;
};

// A write batch: each byte in order, stopping at the first failed exchange
// (false). Progress counts the bytes under `label`.
bool writeConfigBytes(ConfigLink& link, const MemoryWrites& writes, const std::string& label);

// Reads back each byte written, for the action's verify: progress counts
// them as "Checking byte n of N".
void readBackConfig(ConfigLink& link, const MemoryWrites& written, ActionResult::Verify& verify);

}  // namespace tovral
