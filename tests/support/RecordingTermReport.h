// A terminal report that records what the session shows, for the test thread
// to read and to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/terminal/TermSession.h"

namespace tovral::test {

class RecordingTermReport : public TermReport {
 public:
  // Only ever reached when something is broken.
  static constexpr int kSafetyMs = 10000;

  void showPiece(const std::string& bytes) override {
    std::lock_guard lock(mutex_);
    pieces_.push_back(bytes);
    changed_.notify_all();
  }
  void showLine(const std::string& text) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
    changed_.notify_all();
  }

  std::vector<std::string> pieces() const {
    std::lock_guard lock(mutex_);
    return pieces_;
  }
  std::string received() const {
    std::lock_guard lock(mutex_);
    return receivedLocked();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits until all bytes shown so far satisfy done.
  bool waitForReceived(const std::function<bool(const std::string&)>& done,
                       int timeoutMs = kSafetyMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return done(receivedLocked()); });
  }
  bool waitForLines(std::size_t count, int timeoutMs = kSafetyMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return lines_.size() >= count; });
  }

 private:
  std::string receivedLocked() const {
    std::string all;
    for (const std::string& piece : pieces_) all += piece;
    return all;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> pieces_;
  std::vector<std::string> lines_;
};

}  // namespace tovral::test
