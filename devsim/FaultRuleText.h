// Fault rules written as text, for tovral-devsim's --fault option:
//   KIND[:KEY=VALUE,...]
// KIND is one of no-reply, wrong-checksum, no-line-feed, garbage, delay,
// over-long, hang-up, nul-bytes, split, error-sentence, trailing-bytes, late,
// drop-write, change; the keys are command (RLE, REE, RGO, ...), every, skip,
// times, delay (milliseconds; for late, past the time-out), timeout (for late:
// the program's reply time-out in milliseconds, 5000 unless given), address,
// and for change at (the byte that changes) and value (what it becomes), all
// numbers decimal, or hexadecimal after 0x. Examples:
// no-reply:command=RLE,every=5  late:command=RGO,delay=20,timeout=5000
// change:command=REE,times=1,at=0x55,value=0x63
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devsim/FaultRule.h"

namespace devsim {

// The rule the text stands for; nothing, and error saying why, when the text
// is not a rule.
std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& error);

// The kinds, as --help lists them.
const char* faultKindNames();

}  // namespace devsim
