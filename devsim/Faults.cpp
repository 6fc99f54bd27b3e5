#include "devsim/Faults.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "devsim/Sentence.h"

namespace devsim {

namespace {

constexpr char kGarbage[] = "\x01#@!";
constexpr char kTrailing[] = "#@!\r\n";
constexpr std::size_t kOverLongBody = 300;  // well past the program's 255-byte reply buffer

}  // namespace

void FaultSet::add(const FaultRule& rule) {
  rules_.push_back(Counted{rule, 0, 0});
}

void FaultSet::clear() {
  rules_.clear();
}

ShapedReply FaultSet::shape(const std::string& command, int address, const std::string& wire) {
  std::array<bool, static_cast<std::size_t>(Fault::Change) + 1> fired{};
  ShapedReply reply;
  bool any = false;
  int delayMs = 0, splitGapMs = -1;
  for (Counted& counted : rules_) {
    const FaultRule& rule = counted.rule;
    if (!rule.command.empty() && rule.command != command) continue;
    if (rule.address >= 0 && rule.address != address) continue;
    const int count = ++counted.seen - rule.skipFirst;
    if (count <= 0) continue;
    if (count % std::max(rule.everyNth, 1) != 0) continue;
    if (rule.times >= 0 && counted.applied >= rule.times) continue;
    ++counted.applied;
    ++applied_;
    // A change of the memory leaves the reply as it is.
    if (rule.fault == Fault::Change) {
      reply.changes.emplace_back(rule.changeAddress, static_cast<std::uint8_t>(rule.changeValue));
      continue;
    }
    fired[static_cast<std::size_t>(rule.fault)] = true;
    if (rule.fault == Fault::Delay) delayMs = std::max(delayMs, rule.delayMs);
    if (rule.fault == Fault::Late) delayMs = std::max(delayMs, rule.timeoutMs + rule.delayMs);
    // At least a millisecond apart, or the pieces would go out as one.
    if (rule.fault == Fault::Split) splitGapMs = std::max({splitGapMs, rule.delayMs, 1});
    any = true;
  }
  if (!any) {
    reply.pieces.push_back({0, wire});
    return reply;
  }

  auto has = [&](Fault f) { return fired[static_cast<std::size_t>(f)]; };
  reply.dropWrite = has(Fault::DropWrite);
  if (has(Fault::HangUp)) {
    reply.hangUp = true;
    return reply;
  }
  if (has(Fault::NoReply)) return reply;

  // The reply is rebuilt in a fixed order, so that faults combine sensibly.
  const std::size_t star = wire.rfind('*');
  std::string body = has(Fault::ErrorSentence) ? std::string("ERR") : wire.substr(1, star - 1);
  if (has(Fault::OverLong) && body.size() < kOverLongBody) {
    // Leading zeros keep the value what it was: only the length is wrong.
    const std::size_t comma = body.find(',');
    const std::size_t at = comma == std::string::npos ? body.size() : comma + 1;
    body.insert(at, kOverLongBody - body.size(), '0');
  }
  if (has(Fault::NulBytes)) {
    const std::size_t comma = body.find(',');
    const std::size_t at = comma == std::string::npos ? 1 : comma + 2;
    body.insert(std::min(at, body.size()), 2, '\0');
  }
  std::uint8_t sum = checksumOf(body);
  if (has(Fault::WrongChecksum)) ++sum;
  std::string spoiled = frame(body, sum, has(Fault::NoLineFeed) ? "\r" : "\r\n");
  if (has(Fault::Garbage)) spoiled.insert(0, kGarbage);
  if (has(Fault::TrailingBytes)) spoiled += kTrailing;

  if (splitGapMs < 0) {
    reply.pieces.push_back({delayMs, spoiled});
    return reply;
  }
  // Cut at a third and at two thirds, so the line end comes only with the last.
  const std::size_t first = spoiled.size() / 3, second = spoiled.size() * 2 / 3;
  reply.pieces.push_back({delayMs, spoiled.substr(0, first)});
  reply.pieces.push_back({delayMs + splitGapMs, spoiled.substr(first, second - first)});
  reply.pieces.push_back({delayMs + 2 * splitGapMs, spoiled.substr(second)});
  return reply;
}

}  // namespace devsim
