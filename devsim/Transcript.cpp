/*
 * Keeps the traffic of both directions in two growing strings under one mutex. Whoever adds bytes
 * or marks them answered does so under the lock, and the waits test their predicate again after
 * each notification. Received bytes are shown to waitForReceived only up to answered_, whereas
 * received() gives them all.
 */
#include "devsim/Transcript.h"

#include <chrono>

namespace devsim {

void Transcript::addReceived(const char* bytes, std::size_t size) {
  std::lock_guard lock(mutex_);
  received_.append(bytes, size);
}

void Transcript::markAnswered() {
  std::lock_guard lock(mutex_);
  answered_ = received_.size();
  changed_.notify_all();
}

long Transcript::writeSent(const std::string& bytes,
                           const std::function<long(const std::string&)>& write) {
  // The callback runs under the lock, so it must neither block for long nor call the transcript.
  std::lock_guard lock(mutex_);
  const long taken = write(bytes);
  if (taken > 0) {
    sent_.append(bytes, 0, static_cast<std::size_t>(taken));
    changed_.notify_all();
  }
  return taken;
}

std::string Transcript::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> Transcript::receivedLines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  std::size_t start = 0, lf;
  while ((lf = received_.find('\n', start)) != std::string::npos) {
    std::string line = received_.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

std::string Transcript::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void Transcript::clear() {
  std::lock_guard lock(mutex_);
  received_.clear();
  // Goes back together with received_; an old count would show bytes arriving later as answered
  // too early.
  answered_ = 0;
  sent_.clear();
}

bool Transcript::waitForReceived(const std::function<bool(const std::string&)>& predicate,
                                 int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before the first wait and once more at the time-out, so a condition
  // already met returns true at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return predicate(received_.substr(0, answered_)); });
}

bool Transcript::waitForSent(const std::function<bool(const std::string&)>& predicate,
                             int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return predicate(sent_); });
}

}  // namespace devsim
