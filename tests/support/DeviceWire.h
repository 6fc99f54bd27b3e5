// What went over the simulated device's line and what its memory holds, in
// the shapes tests compare, and a reply of the test's own in place of the
// device's.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/protocol/ByteExchange.h"
#include "devsim/Device.h"

namespace tovral::test {

// A sentence as the device frames it, without its CR LF: "$RDM,2*76".
inline std::string framed(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02x", sum);
  return "$" + body + "*" + digits;
}

// A request as the device's transcript holds it: without its CR LF.
inline std::string wireLine(const std::string& sentence) {
  std::string line = sentence;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The read requests of the addresses in order, as the transcript holds them.
inline std::vector<std::string> readLines(const std::vector<int>& addresses, int digits) {
  std::vector<std::string> lines;
  for (int address : addresses) lines.push_back(wireLine(readRequest(address, digits)));
  return lines;
}

// The addresses of every request of one command ("RLE", "REE") among the
// lines, in order.
inline std::vector<int> addressesSent(const std::vector<std::string>& lines,
                                      const std::string& command) {
  std::vector<int> out;
  const std::string head = "$" + command + ",";
  for (const std::string& line : lines) {
    if (line.rfind(head, 0) != 0) continue;
    const std::size_t end = line.find_first_of(",*", head.size());
    out.push_back(std::stoi(line.substr(head.size(), end - head.size()), nullptr, 16));
  }
  return out;
}
inline std::vector<int> addressesSent(const devsim::Device& device, const std::string& command) {
  return addressesSent(device.receivedLines(), command);
}

// The lines the device received that were sentences: keep-alives left out.
inline std::vector<std::string> requestsReceived(const devsim::Device& device) {
  std::vector<std::string> out;
  for (const std::string& line : device.receivedLines())
    if (line != "1") out.push_back(line);
  return out;
}

// Whole keep-alive lines in what the device received.
inline int keepAliveCount(const std::string& received) {
  int seen = 0;
  for (std::size_t at = received.find("1\r\n"); at != std::string::npos;
       at = received.find("1\r\n", at + 1))
    if (at == 0 || received[at - 1] == '\n') ++seen;
  return seen;
}

// Bytes of the device's memory as a text.
inline std::string memoryText(const devsim::Device& device, int address, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(device.memory(address + i));
  return text;
}

inline void addDeviceFault(devsim::Device& device, const std::string& command, devsim::Fault fault,
                           int address = -1, int skipFirst = 0, int times = -1) {
  devsim::FaultRule rule;
  rule.command = command;
  rule.fault = fault;
  rule.address = address;
  rule.skipFirst = skipFirst;
  rule.times = times;
  device.addFault(rule);
}

// The next request of `command` gets `reply` on the line, as it is, in place
// of the device's answer; the device does nothing else with that request (a
// write is not stored, an erase not done). One replacement at a time: a later
// call takes the place of one not yet used.
inline void replaceNextReply(devsim::Device& device, const std::string& command,
                             std::string reply) {
  auto used = std::make_shared<std::atomic<bool>>(false);
  device.setReplier([head = "$" + command + ",", reply = std::move(reply),
                     used](const std::string& line) -> std::optional<std::string> {
    if (line.rfind(head, 0) != 0 || used->exchange(true)) return std::nullopt;
    return reply;
  });
}

// Every request of `command` gets `reply` in place of the device's answer.
inline void replaceEveryReply(devsim::Device& device, const std::string& command,
                              std::string reply) {
  device.setReplier([head = "$" + command + ",", reply = std::move(reply)](
                        const std::string& line) -> std::optional<std::string> {
    if (line.rfind(head, 0) != 0) return std::nullopt;
    return reply;
  });
}

}  // namespace tovral::test
