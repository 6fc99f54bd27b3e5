/*
 * Carries record memory bytes one exchange at a time and turns a false result into ExchangeError,
 * so that a whole pass needs only one catch. The Next methods share the cursor RecordAddress,
 * which the caller sets first.
 */
#include "core/records/RecordLink.h"

#include <utility>

namespace tovral {

char recordChar(std::uint8_t byte) {
  return byte < 0x20 || byte > 0x7F ? ' ' : static_cast<char>(byte);
}

// Zero is tested first because recordChar would make it a space, and ReadRecords would then miss
// the end of a message.
char recordTextChar(std::uint8_t byte) {
  return byte == 0 ? '\0' : recordChar(byte);
}

// exchange_ is built from *port_, so port_ must stay declared before it.
RecordLink::RecordLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output, int replyTimeoutMs,
                       ExchangeTrace* trace, const Event* stop)
    : port_(std::move(port)),
      output_(output),
      exchange_(*port_, output, withReplyTimeout(kRecordExchange, replyTimeoutMs), trace, stop) {}

std::uint8_t RecordLink::ReadRecordByte(std::uint16_t address) {
  std::uint8_t value = 0;
  // The record style raises; a false result would mean the style was changed.
  if (!exchange_.readByte(address, value)) throw ExchangeError();
  return value;
}

void RecordLink::WriteRecordByte(std::uint16_t address, std::uint8_t value) {
  if (!exchange_.writeByte(address, value)) throw ExchangeError();
}

char RecordLink::ReadNextChar() {
  const char c = recordChar(ReadRecordByte(RecordAddress));
  ++RecordAddress;
  return c;
}

char RecordLink::ReadNextTextChar() {
  const char c = recordTextChar(ReadRecordByte(RecordAddress));
  ++RecordAddress;
  return c;
}

void RecordLink::WriteNextByte(std::uint8_t value) {
  WriteRecordByte(RecordAddress, value);
  ++RecordAddress;
}

}  // namespace tovral
