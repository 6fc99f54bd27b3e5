/*
 * Decides which planned bytes a write batch sends, compares the bytes read back afterwards, and
 * words the memo lines for both. writesToSend filters the plan against what was read; after the
 * batch, readBack fills a Verify record that readBackLines turns into text. The functions keep no
 * state between calls, and reading goes through the callback the caller passes in.
 */
#include "core/action/WriteSelection.h"

#include <algorithm>
#include <cstdio>

namespace tovral {

namespace {

// Two digits at least, more when needed: 5 gives "0x05", 256 gives "0x100".
std::string hexAddress(int address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(address));
  return text;
}

std::string hexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

std::string bytesWord(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

MemoryWrites changedWrites(const MemoryWrites& plan, const MemoryBytes& read,
                           const std::set<int>& always) {
  MemoryWrites kept;
  for (const auto& [address, value] : plan) {
    const auto found = read.find(address);
    // The end test must come before found->second, which an address never read does not have. With
    // plan 4A=05, 4B=07 and read 4A=05, only 4B is kept, unless `always` holds 4A.
    if (always.count(address) || found == read.end() || found->second != value)
      kept.emplace_back(address, value);
  }
  return kept;
}

MemoryWrites writesToSend(const MemoryWrites& plan, const MemoryBytes& read, bool changedOnly,
                          const std::set<int>& always) {
  return changedOnly ? changedWrites(plan, read, always) : plan;
}

std::string addressRanges(std::vector<int> addresses) {
  if (addresses.empty()) return "none";
  // Runs are found by comparing neighbours, so the list must be sorted and free of duplicates: 4C,
  // 4A, 4B, 4A becomes the single run 0x4A-0x4C.
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  // A memo line, not a dump: a write that took every other byte of 222
  // records would otherwise name hundreds of ranges.
  constexpr int kRangesShown = 12;
  std::string text;
  int ranges = 0;
  std::size_t rest = 0;
  for (std::size_t i = 0; i < addresses.size();) {
    std::size_t j = i;
    while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) ++j;
    if (ranges == kRangesShown) {
      // Past the twelfth range only bytes are counted, not ranges: fourteen lone addresses end in
      // "and 2 bytes more".
      rest += j - i + 1;
    } else {
      if (!text.empty()) text += ", ";
      text += hexAddress(addresses[i]);
      if (j > i) text += "-" + hexAddress(addresses[j]);
      ++ranges;
    }
    i = j + 1;
  }
  if (rest > 0) text += " and " + bytesWord(rest) + " more";
  return text;
}

void readBack(const MemoryWrites& written, const std::function<bool(int, std::uint8_t&)>& read,
              ActionResult::Verify& verify) {
  verify.asked = true;
  verify.complete = false;
  verify.checked = 0;
  verify.differing.clear();
  verify.device.clear();
  verify.expected.clear();
  for (const auto& [address, value] : written) {
    std::uint8_t got = 0;
    // Leaves complete false, with checked and the maps holding just the bytes read so far.
    if (!read(address, got)) return;
    ++verify.checked;
    verify.device[address] = got;
    verify.expected[address] = value;
    if (got != value) verify.differing.push_back(address);
  }
  verify.complete = true;
}

std::vector<std::string> readBackLines(const ActionResult::Verify& verify) {
  std::vector<std::string> lines;
  // Nothing was written: nothing to say of reading it back.
  if (verify.complete && verify.checked == 0) return lines;
  if (!verify.complete) {
    lines.push_back("Reading back stopped after " + bytesWord(verify.checked) +
                    ": the write is not verified.");
    return lines;
  }
  if (verify.differing.empty()) {
    lines.push_back("Read back " + bytesWord(verify.checked) + ": all as written.");
    return lines;
  }
  for (int address : verify.differing) {
    // at() relies on readBack having entered each differing address in both maps.
    lines.push_back("Read back " + hexAddress(address) + ": the device holds " +
                    hexByte(verify.device.at(address)) + " where " +
                    hexByte(verify.expected.at(address)) + " was written.");
  }
  lines.push_back("Read back " + bytesWord(verify.checked) + ": " +
                  std::to_string(verify.differing.size()) + " differ from what was written.");
  return lines;
}

std::string changedOnlyLine(std::size_t sending, std::size_t full) {
  if (sending == 0) return "Nothing to write: the device holds these values already.";
  return "Writing only what changed: " + bytesWord(sending) + " of " + std::to_string(full) + ".";
}

std::string writtenBeforeFaultLine(const ActionResult& result, std::size_t planned) {
  // The ranges come out sorted, not in the order sent.
  return "Written before the fault: " + bytesWord(result.written.size()) + " of " +
         std::to_string(planned) + " (" + addressRanges(result.written) + ").";
}

}  // namespace tovral
