// The record memory: one byte per exchange, four-digit addresses.
//   read   ==> $RLE,03FF*cs CR LF        <== $<word>,<value hex>*cs CR LF
//   write  ==> $REE,0400,41*cs CR LF     <== any line holding "OK"
// A failed exchange raises ExchangeError ("Not answer!"); the record passes
// catch it around a whole pass. The gauge is the passes' business: it moves
// once per record, not per exchange.
#pragma once

#include <cstdint>
#include <memory>

#include "core/protocol/ByteExchange.h"
#include "core/serial/SerialPort.h"

namespace tovral {

// A byte of an id or events field as the editor shows it: control bytes and
// bytes above 0x7F become spaces (0x7F stays).
char recordChar(std::uint8_t byte);
// As recordChar, but a zero byte stays zero: it ends a message.
char recordTextChar(std::uint8_t byte);

// The state that the exchanges of one record transfer share.
class RecordLink {
 public:
  // trace, when given, gets what every exchange did; stop, when set, keeps
  // the next exchange from starting (see ByteExchange).
  RecordLink(std::shared_ptr<SerialPort> port, ExchangeOutput& output,
             int replyTimeoutMs = kExchangeReplyTimeoutMs, ExchangeTrace* trace = nullptr,
             const Event* stop = nullptr);

  // Both raise ExchangeError on any failure.
  std::uint8_t ReadRecordByte(std::uint16_t address);
  void WriteRecordByte(std::uint16_t address, std::uint8_t value);

  // Cursor operations at RecordAddress; the cursor moves on only after a
  // successful exchange, so after a failure it still names the failing byte.
  char ReadNextChar();
  char ReadNextTextChar();
  void WriteNextByte(std::uint8_t value);

  // The cursor; 0xFFFF advances to 0x0000.
  std::uint16_t RecordAddress = 0;

  // True when the batch ended because the stop signal was set.
  bool stopped() const { return exchange_.stopped(); }

  ExchangeOutput& output() { return output_; }
  SerialPort& port() { return *port_; }

 private:
  std::shared_ptr<SerialPort> port_;
  ExchangeOutput& output_;
  ByteExchange exchange_;
};

}  // namespace tovral
