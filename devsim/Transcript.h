// Every byte the device received and sent, so that tests can assert what went
// on the wire, and waits on them. Safe from any thread; the waits' predicates
// run under its lock and must not call back into it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

class Transcript {
 public:
  void addReceived(const char* bytes, std::size_t size);
  // The device has answered every line received so far: waiters may see them.
  void markAnswered();
  // Writes what `write` takes of the bytes (a count, or -1 as write(2)
  // returns) and keeps that part, as one step for whoever looks: bytes the
  // program can read are in the transcript already.
  long writeSent(const std::string& bytes, const std::function<long(const std::string&)>& write);

  std::string received() const;
  // The complete lines received, without CR LF.
  std::vector<std::string> receivedLines() const;
  std::string sent() const;
  void clear();

  // False after timeoutMs. The predicate sees received bytes only once their
  // lines are answered, so that a fault added on seeing a request cannot be
  // taken by that same request.
  bool waitForReceived(const std::function<bool(const std::string&)>& predicate,
                       int timeoutMs) const;
  bool waitForSent(const std::function<bool(const std::string&)>& predicate, int timeoutMs) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string received_;
  std::size_t answered_ = 0;  // the part of received_ whose lines have been answered
  std::string sent_;
};

}  // namespace devsim
