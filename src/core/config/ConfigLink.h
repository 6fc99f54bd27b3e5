// The configuration memory: one byte per exchange, addresses of at least two
// hexadecimal digits ("$RLE,4A*02", "$RLE,100*46"). Every exchange moves the
// gauge one step; a failure is a false result, never an error raised.
#pragma once

#include <cstdint>
#include <memory>

#include "core/link/ActionHost.h"
#include "core/link/ByteExchange.h"
#include "core/link/ModalAction.h"
#include "core/link/SerialPort.h"

namespace tovral {

// The state that the exchanges of one configuration action share.
class ConfigLink {
 public:
  ConfigLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output,
             int replyTimeoutMs = kExchangeReplyTimeoutMs);

  bool ReadConfigByte(int address, std::uint8_t& value);
  bool WriteConfigByte(int address, std::uint8_t value);

  // Batch start: ExchangeCount := 0 and the gauge's maximum.
  void startBatch(int gaugeMaximum);
  int ExchangeCount() const { return exchange_.exchangeCount(); }

  ExchangeOutput& output() { return output_; }
  SerialPort& port() { return *port_; }

 private:
  std::shared_ptr<SerialPort> port_;
  ExchangeOutput& output_;
  ByteExchange exchange_;
};

// One configuration action from its start to its end: the modal action's
// scope (memo cleared, line taken; at the end keep-alive off, line given back)
// with a configuration link on its port.
class ConfigActionScope {
 public:
  explicit ConfigActionScope(ActionHost& host, int replyTimeoutMs = kExchangeReplyTimeoutMs);
  ~ConfigActionScope();
  ConfigActionScope(const ConfigActionScope&) = delete;
  ConfigActionScope& operator=(const ConfigActionScope&) = delete;

  // False when the port could not be opened; the action then does nothing more.
  bool opened() const { return link_ != nullptr; }
  ConfigLink& link() { return *link_; }

 private:
  ModalActionScope scope_;
  std::unique_ptr<ConfigLink> link_;
};

}  // namespace tovral
