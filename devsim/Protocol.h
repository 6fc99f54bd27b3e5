// The device's side of the protocol: what it answers to each line.
//
//   $RDM,<log>*cs         -> $RDM,<count>*cs
//   $RSA,<log>,<n>*cs     -> $RSA,OK*cs            (read position := n)
//   $RGO,<log>*cs         -> $LOG,<text>*cs        (record at the read position, then +1)
//   $RNM,<log>*cs         -> $RNM,OK*cs            (log erased)
//   $RLE,<addr>*cs        -> $RLE,<value %02X>*cs
//   $REE,<addr>,<val>*cs  -> $REE,OK*cs            (stored)
//   1                     -> nothing (keep-alive)
//   anything else, a bad checksum, an address past 0x1FFF -> $ERR*cs
//
// Addresses are two or more hexadecimal digits (configuration commands send
// two or three, record commands four), values two, counts and positions
// decimal; a request's checksum digits may be of either case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devsim/DeviceState.h"

namespace devsim {

struct Answer {
  std::string command;  // as the faults match it: "RLE", ...; "" for a line without a sentence
  std::string body;     // of the reply sentence, to be framed
  int address = -1;     // the address an RLE or REE names, for the faults; -1 otherwise
  // REE: the byte to store, which the device keeps from the memory when a
  // fault drops the write.
  struct Write {
    int address;
    std::uint8_t value;
  };
  std::optional<Write> write = std::nullopt;
};

// The received line (without its LF) with its CRs cut off; nothing for a line
// that gets no answer at all: the keep-alive and a blank line.
std::optional<std::string> lineToAnswer(const std::string& received);

// The answer to a line from lineToAnswer. Moves the read position and erases
// the log as the commands say; the memory changes only by the answer's write.
Answer answerLine(const std::string& line, DeviceState& state);

}  // namespace devsim
