/*
 * Turns one line of fault text into a FaultRule, or into an error message that says what was wrong
 * with it. The kind before the colon is looked up in a table, then the settings after it are taken
 * off one at a time, each range-checked as it is stored in the rule. The first bad setting ends
 * the parse, so a caller gets a whole rule or none. Settings left out keep the defaults of
 * FaultRule.
 */
#include "devsim/FaultRuleText.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "devsim/DeviceState.h"

namespace devsim {

namespace {

// A new kind needs its name here and in faultKindNames(), which is a separate literal; the parser
// accepts only what this table holds.
constexpr std::pair<std::string_view, Fault> kKinds[] = {
    {"no-reply", Fault::NoReply},
    {"wrong-checksum", Fault::WrongChecksum},
    {"no-line-feed", Fault::NoLineFeed},
    {"garbage", Fault::Garbage},
    {"delay", Fault::Delay},
    {"over-long", Fault::OverLong},
    {"hang-up", Fault::HangUp},
    {"nul-bytes", Fault::NulBytes},
    {"split", Fault::Split},
    {"error-sentence", Fault::ErrorSentence},
    {"trailing-bytes", Fault::TrailingBytes},
    {"late", Fault::Late},
    {"drop-write", Fault::DropWrite},
    {"change", Fault::Change},
};

// A whole number within [low, high], decimal or 0x-hexadecimal.
bool parseNumber(std::string_view text, int low, int high, int& into) {
  int base = 10;
  // "0x55" becomes "55" in base 16, giving 85. A bare "0x" is too short for this branch, stays
  // decimal and fails at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up: "12ms" stops at the "m" and is refused, as is a number too big
  // for long. The target is written only on success.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  into = static_cast<int>(value);
  return true;
}

}  // namespace

const char* faultKindNames() {
  return "no-reply, wrong-checksum, no-line-feed, garbage, delay, over-long, hang-up, "
         "nul-bytes, split, error-sentence, trailing-bytes, late, drop-write, change";
}

std::optional<FaultRule> parseFaultRule(std::string_view text, std::string& error) {
  const std::size_t colon = text.find(':');
  // Without a colon, find gives npos and substr takes the whole text, so a bare "no-reply" is a
  // kind with no settings.
  const std::string_view kind = text.substr(0, colon);
  FaultRule rule;
  bool known = false;
  for (const auto& [name, fault] : kKinds) {
    if (name == kind) {
      rule.fault = fault;
      known = true;
    }
  }
  if (!known) {
    error = "unknown fault \"" + std::string(kind) + "\" (one of " + faultKindNames() + ")";
    return std::nullopt;
  }
  std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // A comma at the very end leaves nothing and is accepted, but an empty item between two commas
    // has no "=" and is refused.
    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    const std::size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    bool ok = equals != std::string_view::npos;
    if (ok && key == "command") {
      // A command is three letters; anything else would never match.
      ok = value.size() == 3;
      for (char c : value) ok = ok && std::isupper(static_cast<unsigned char>(c));
      if (ok) rule.command = std::string(value);
    } else if (ok && key == "every") {
      ok = parseNumber(value, 1, 1000000, rule.everyNth);
    } else if (ok && key == "skip") {
      ok = parseNumber(value, 0, 1000000, rule.skipFirst);
    } else if (ok && key == "times") {
      // Zero and negatives are refused, so no limit (-1) comes only from leaving the key out.
      ok = parseNumber(value, 1, 1000000, rule.times);
    } else if (ok && key == "delay") {
      ok = parseNumber(value, 0, 600000, rule.delayMs);
    } else if (ok && key == "timeout") {
      ok = parseNumber(value, 0, 600000, rule.timeoutMs);
    } else if (ok && key == "address") {
      ok = parseNumber(value, 0, 0xFFFF, rule.address);
    } else if (ok && key == "at") {
      ok = parseNumber(value, 0, kMemorySize - 1, rule.changeAddress);
    } else if (ok && key == "value") {
      ok = parseNumber(value, 0, 0xFF, rule.changeValue);
    } else {
      // Reached by an unknown key and also by an item without "=", since each branch above
      // requires ok.
      ok = false;
    }
    if (!ok) {
      error = "bad setting \"" + std::string(item) +
              "\" (command=ABC, every=N, skip=N, times=N, delay=MS, timeout=MS, address=N, "
              "at=N, value=N)";
      return std::nullopt;
    }
  }
  // A change that names no byte would change nothing, silently.
  if (rule.fault == Fault::Change && rule.changeAddress < 0) {
    error = "change needs at=ADDRESS, the byte that changes (and value=N, 0 unless given)";
    return std::nullopt;
  }
  return rule;
}

}  // namespace devsim
