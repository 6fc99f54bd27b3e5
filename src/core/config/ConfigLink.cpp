/*
 * Moves configuration bytes one exchange at a time through a ByteExchange, singly or in batches.
 * Both batch functions call startBatch first, so that progress runs against the number of bytes in
 * the list.
 */
#include "core/config/ConfigLink.h"

#include <utility>

#include "core/action/WriteSelection.h"

namespace tovral {

// The port must not be null. exchange_ is built from *port_, since the argument has been moved
// from by then; this needs port_ declared before exchange_.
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

void ConfigLink::startBatch(int total, const std::string& label) {
  exchange_.startBatch(total, label);
}

// Bytes sent before the failing one stay written; nothing is rolled back.
bool writeConfigBytes(ConfigLink& link, const MemoryWrites& writes, const std::string& label) {
  link.startBatch(static_cast<int>(writes.size()), label);
  for (const auto& [address, value] : writes)
    if (!link.WriteConfigByte(address, value)) return false;
  return true;
}

void readBackConfig(ConfigLink& link, const MemoryWrites& written, ActionResult::Verify& verify) {
  link.startBatch(static_cast<int>(written.size()), "Checking byte");
  readBack(
      written,
      [&](int address, std::uint8_t& value) { return link.ReadConfigByte(address, value); },
      verify);
}

}  // namespace tovral
