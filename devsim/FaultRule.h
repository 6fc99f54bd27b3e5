// The faults the simulated device injects on request, and the rule that says
// which exchanges a fault spoils.
#pragma once

#include <string>

namespace devsim {

enum class Fault {
  NoReply,        // the command is taken but not answered
  WrongChecksum,  // the reply carries a checksum off by one
  NoLineFeed,     // the reply ends in CR alone
  Garbage,        // bytes of garbage before the "$"
  Delay,          // the reply comes after delayMs
  OverLong,       // the reply is padded past 255 bytes before its "*"
  HangUp,         // the device closes its side of the line instead of answering
  NulBytes,       // two NUL bytes after the first character of the value; the
                  // exclusive-or checksum cannot see them
  Split,          // the reply goes out in three pieces, delayMs apart
  ErrorSentence,  // "$ERR*cs" in place of the reply; its checksum holds
  TrailingBytes,  // bytes after the reply's line feed
  Late,           // the reply comes delayMs after the program's time-out (timeoutMs)
  DropWrite,      // REE is answered OK but the memory keeps its old value
  Change,         // once the exchange is answered, the byte at changeAddress becomes
                  // changeValue: the device (or someone at its keys) changed its own
                  // memory between two of the program's exchanges; the reply is untouched; last
};

struct FaultRule {
  std::string command;  // "RLE", "RGO", ...; empty for every command
  Fault fault = Fault::NoReply;
  int everyNth = 1;      // applies to every Nth counted exchange: the Nth, 2Nth, ... (1: each one)
  int skipFirst = 0;     // matching exchanges to let through before counting starts
  int times = -1;        // how often it applies at most; -1 without limit
  int delayMs = 0;       // for Delay, and between the pieces of Split; for Late, past timeoutMs
  int address = -1;      // for RLE/REE: only this address; -1 any
  int timeoutMs = 5000;  // for Late: the reply time-out of the program (the log download's)
  int changeAddress = -1;  // for Change: the byte that changes, 0 to 0x1FFF
  int changeValue = 0;     // for Change: what it becomes
};

}  // namespace devsim
