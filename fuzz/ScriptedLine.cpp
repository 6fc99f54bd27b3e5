/*
 * Splits the fuzz bytes into answers and replies, and plays the replies back through the simulated
 * device. The replier uses the number of recorded exchanges as its position in the script, so each
 * of its paths must record the line or the next one would get the same reply again. Keep-alives
 * are counted from the device's received text instead.
 */
#include "fuzz/ScriptedLine.h"

#include <memory>
#include <string>

namespace tovral::fuzz {

Script parseScript(const std::uint8_t* data, std::size_t size, std::size_t maxReplies) {
  Script script;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t end = bytes.find(kFieldSeparator, start);
    // The last field runs to the end of the bytes. A closing separator still yields a field: a,
    // 0x1E, b, 0x1E gives the answers "a" and the replies "b" and "".
    std::string field = bytes.substr(start, end == std::string::npos ? end : end - start);
    if (first)
      script.answers = std::move(field);
    else if (script.replies.size() < maxReplies)
      script.replies.push_back(std::move(field));
    first = false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return script;
}

ScriptedLine::ScriptedLine(std::vector<std::string> replies, Event* stop, bool deviceMayAnswer)
    : replies_(std::move(replies)), stop_(stop), deviceMayAnswer_(deviceMayAnswer) {
  device_.setReplier([this](const std::string& line) -> std::optional<std::string> {
    std::lock_guard lock(mutex_);
    ScriptedExchange exchange{line, std::nullopt};
    if (exchanges_.size() < replies_.size()) {
      const std::string& reply = replies_[exchanges_.size()];
      if (deviceMayAnswer_ && reply.size() == 1 && reply[0] == kDeviceAnswers) {
        exchange.deviceAnswered = true;
        exchanges_.push_back(exchange);
        return std::nullopt;
      }
      exchange.reply = reply;
    } else if (stop_) {
      stop_->set();
    }
    exchanges_.push_back(exchange);
    // An empty string means silence here, whereas nullopt would hand the line to the device.
    return exchange.reply.value_or(std::string());
  });
  // Started only after the replier is in place, so that no line is answered without the script.
  device_.start();
}

ScriptedLine::~ScriptedLine() {
  // The replier reaches this object's members through its captured pointer, so the device stops
  // while they still exist.
  device_.stop();
}

bool ScriptedLine::canOpen() {
  OpenFailure failure;
  const std::unique_ptr<SerialPort> port(SerialPort::open(device_.linePath(), failure));
  return port != nullptr;
}

std::vector<ScriptedExchange> ScriptedLine::exchanges() const {
  std::lock_guard lock(mutex_);
  return exchanges_;
}

namespace {

// Counts finished lines only: "1\r\n1" gives 1, as the second has no line feed yet.
std::size_t keepAlivesIn(const std::string& received) {
  std::size_t count = 0, start = 0;
  for (std::size_t lf = received.find('\n'); lf != std::string::npos;
       start = lf + 1, lf = received.find('\n', start)) {
    std::string line = received.substr(start, lf - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "1") ++count;
  }
  return count;
}

}  // namespace

std::size_t ScriptedLine::keepAlivesHeard() const {
  return keepAlivesIn(device_.received());
}

bool ScriptedLine::waitForKeepAlive(std::size_t heard, int timeoutMs) const {
  return device_.waitForReceived(
      [heard](const std::string& received) { return keepAlivesIn(received) > heard; }, timeoutMs);
}

}  // namespace tovral::fuzz
