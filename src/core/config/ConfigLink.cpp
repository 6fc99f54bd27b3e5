/*
 * Moves single bytes of the configuration memory by handing each call to one ByteExchange, so the
 * exchange count and the stop state cover the whole batch.
 */
#include "core/config/ConfigLink.h"

#include <utility>

namespace tovral {

// exchange_ is built from *port_, so port_ has to be declared before it and must not be null.
ConfigLink::ConfigLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output, int replyTimeoutMs,
                       ExchangeTrace* trace, const Event* stop)
    : port_(std::move(port)),
      output_(output),
      exchange_(*port_, output, withReplyTimeout(kConfigExchange, replyTimeoutMs), trace, stop) {}

bool ConfigLink::ReadConfigByte(int address, std::uint8_t& value) {
  return exchange_.readByte(address, value);
}

bool ConfigLink::WriteConfigByte(int address, std::uint8_t value) {
  return exchange_.writeByte(address, value);
}

void ConfigLink::startBatch(int gaugeMaximum) {
  exchange_.startBatch(gaugeMaximum);
}

}  // namespace tovral
