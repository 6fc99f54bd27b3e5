#include "core/config/ConfigLink.h"

#include <utility>

#include "core/link/OpenPort.h"

namespace tovral {

ConfigLink::ConfigLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output)
    : port_(std::move(port)), output_(output), exchange_(*port_, output, kConfigExchange) {}

bool ConfigLink::ReadConfigByte(int address, std::uint8_t& value) {
  return exchange_.readByte(address, value);
}

bool ConfigLink::WriteConfigByte(int address, std::uint8_t value) {
  return exchange_.writeByte(address, value);
}

void ConfigLink::startBatch(int gaugeMaximum) { exchange_.startBatch(gaugeMaximum); }

ConfigActionScope::ConfigActionScope(ActionHost& host) : host_(host) {
  host_.clearMemo();
  if (OpenPort(false) && PortHandle) link_ = std::make_unique<ConfigLink>(PortHandle, host_);
}

ConfigActionScope::~ConfigActionScope() {
  if (!link_) return;
  host_.setKeepAliveEnabled(false);
  link_.reset();  // drops the link's hold on the port before it is closed
  ClosePort();
}

}  // namespace tovral
