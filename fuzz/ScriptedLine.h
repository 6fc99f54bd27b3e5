// The simulated device's line answered from a script, for flows driven by
// arbitrary replies: each line the program sends takes the next reply of the
// script, bytes as they are, in one write.
//
// Script bytes: fields parted by the byte 0x1E. The first field holds the
// user's answers, one byte each (odd: Yes or OK, even: No or Cancel). Every
// further field is the reply to the next line the program sends: empty for
// no reply, without a line feed for a reply that never ends. Where the line is
// made so, a field of the one byte 0x1F leaves its line to the simulated
// device, which answers from its memory and stores what it is told to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/serial/SerialPort.h"
#include "devsim/Device.h"

namespace tovral::fuzz {

inline constexpr char kFieldSeparator = '\x1e';
// Replies past this many are left out: each one may cost a time-out.
inline constexpr std::size_t kMaxReplies = 32;
inline constexpr char kDeviceAnswers = '\x1f';

struct Script {
  std::string answers;
  std::vector<std::string> replies;
};

Script parseScript(const std::uint8_t* data, std::size_t size,
                   std::size_t maxReplies = kMaxReplies);

// The user's answers in turn; No once they are used up.
class ScriptedAnswers {
 public:
  explicit ScriptedAnswers(std::string answers) : answers_(std::move(answers)) {}
  bool next() {
    if (used_ >= answers_.size()) return false;
    return (static_cast<unsigned char>(answers_[used_++]) & 1) != 0;
  }

 private:
  std::string answers_;
  std::size_t used_ = 0;
};

// One line the program sent and what the script answered; no reply when the
// script was used up or the device answered.
struct ScriptedExchange {
  std::string request;  // without its line end
  std::optional<std::string> reply;
  bool deviceAnswered = false;
};

class ScriptedLine {
 public:
  // Once the replies are used up, the next line sets `stop` (when given) and
  // goes unanswered, and so does every line after it. With deviceMayAnswer, a
  // reply of kDeviceAnswers alone leaves the line to the device.
  ScriptedLine(std::vector<std::string> replies, Event* stop, bool deviceMayAnswer = false);
  ~ScriptedLine();
  ScriptedLine(const ScriptedLine&) = delete;
  ScriptedLine& operator=(const ScriptedLine&) = delete;

  devsim::Device& device() { return device_; }
  // True when the program's serial layer can open the line now, so that no
  // port holds it open any more (the lock it takes holds against root too).
  bool canOpen();

  std::vector<ScriptedExchange> exchanges() const;

  // The keep-alive lines ("1") the device has heard so far; they take no
  // reply of the script.
  std::size_t keepAlivesHeard() const;
  // Waits until the device has heard more than `heard` keep-alive lines;
  // false after timeoutMs.
  bool waitForKeepAlive(std::size_t heard, int timeoutMs) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> replies_;
  Event* stop_;
  bool deviceMayAnswer_;
  std::vector<ScriptedExchange> exchanges_;
  devsim::Device device_;
};

// What the program holds of a reply once its line feed has come: the first
// 255 bytes of what arrived.
inline constexpr std::size_t kReplyCapacity = 255;
inline bool endsLine(const std::string& reply) {
  return reply.find('\n') != std::string::npos;
}

}  // namespace tovral::fuzz
