#include "core/config/ConfigLink.h"

#include <utility>

namespace tovral {

ConfigLink::ConfigLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output, int replyTimeoutMs)
    : port_(std::move(port)),
      output_(output),
      exchange_(*port_, output, withReplyTimeout(kConfigExchange, replyTimeoutMs)) {}

bool ConfigLink::ReadConfigByte(int address, std::uint8_t& value) {
  return exchange_.readByte(address, value);
}

bool ConfigLink::WriteConfigByte(int address, std::uint8_t value) {
  return exchange_.writeByte(address, value);
}

void ConfigLink::startBatch(int gaugeMaximum) {
  exchange_.startBatch(gaugeMaximum);
}

ConfigActionScope::ConfigActionScope(ActionHost& host, int replyTimeoutMs)
    : scope_(host, LineUse::Configuration) {
  if (scope_.opened())
    link_ = std::make_unique<ConfigLink>(scope_.sharedPort(), host, replyTimeoutMs);
}

ConfigActionScope::~ConfigActionScope() {
  link_.reset();  // the link's hold on the port goes before the line is given back
}

}  // namespace tovral
