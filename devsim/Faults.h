// The faults asked of the device, and what they make of a reply. Each rule
// counts the exchanges it matches (by command and address) and spoils those
// its count picks; the faults that fire on one reply combine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devsim/FaultRule.h"

namespace devsim {

// A reply after the faults had their say.
struct ShapedReply {
  struct Piece {
    int delayMs;  // from now
    std::string bytes;
  };
  std::vector<Piece> pieces;  // none: the command goes unanswered
  bool hangUp = false;        // close the line instead of answering
  bool dropWrite = false;     // acknowledge a write but keep the old value
  // Bytes the device changes of its own once it has answered, by address.
  std::vector<std::pair<int, std::uint8_t>> changes;
};

class FaultSet {
 public:
  void add(const FaultRule& rule);
  void clear();
  // How often a fault has spoiled a reply, whatever was cleared since.
  int applied() const { return applied_; }

  // Counts the exchange against every rule that matches it and shapes the
  // reply (a framed sentence) by the rules that fire.
  ShapedReply shape(const std::string& command, int address, const std::string& wire);

 private:
  struct Counted {
    FaultRule rule;
    int seen = 0;     // exchanges matched
    int applied = 0;  // replies spoiled
  };
  std::vector<Counted> rules_;
  int applied_ = 0;
};

}  // namespace devsim
