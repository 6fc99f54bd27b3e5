// Which bytes a write batch sends. The full batch writes every byte of its
// plan, changed or not, as the device has always been written. The
// changed-only batch leaves out a byte only when this same action read it and
// the device holds what would be written: a byte whose read failed, or that
// the read never asked for, is written. Order stays the full batch's.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/protocol/ByteExchange.h"

namespace tovral {

// The plan less the bytes the device already holds; `always` are kept
// whatever was read (the record count).
MemoryWrites changedWrites(const MemoryWrites& plan, const MemoryBytes& read,
                           const std::set<int>& always = {});

// The plan the batch sends: the whole plan, or changedWrites() of it.
MemoryWrites writesToSend(const MemoryWrites& plan, const MemoryBytes& read, bool changedOnly,
                          const std::set<int>& always = {});

// Addresses as short ranges: "0x4A-0x4C, 0x100"; "none" for none.
std::string addressRanges(std::vector<int> addresses);

// Reads back each byte of `written` with `read` (false: the exchange failed,
// and the reading back stops there) and compares it with what was written.
// The result's verify part says what was checked and what differs.
void readBack(const MemoryWrites& written, const std::function<bool(int, std::uint8_t&)>& read,
              ActionResult::Verify& verify);

// The memo lines after the reading back: "Read back 12 bytes: all as
// written." or one line per differing byte and a count.
std::vector<std::string> readBackLines(const ActionResult::Verify& verify);

// The memo lines before a write batch in changed-only mode: how many of the
// full batch's bytes it sends, or that nothing needs writing.
std::string changedOnlyLine(std::size_t sending, std::size_t full);

// After a write batch that failed: which bytes the device took.
std::string writtenBeforeFaultLine(const ActionResult& result, std::size_t planned);

}  // namespace tovral
