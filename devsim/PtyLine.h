// The device's end of the line: the master side of a pseudo-terminal, served
// by a thread of its own. The thread waits in one poll() on the master, a wake
// pipe and the due time of the next delayed or paced piece, collects what
// arrives into lines and hands each to the device; what goes out passes
// through an outbox, so that a program that does not read never blocks the
// device.
//
// At a pace, the line stands for a wire of that speed: what is sent crosses it
// one piece after the other, in the order sent, and reaches the program as the
// wire would deliver it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devsim/Transcript.h"

namespace devsim {

// The line as the device sees it. On a pseudo-terminal the kernel keeps eight
// data bits and no parity whatever the program sets; speed and stop bits show.
struct LineState {
  int baudRate = 0;
  int dataBits = 0;
  int parity = 0;    // 0 none, 1 odd, 2 even
  int stopBits = 0;  // 0 one, 2 two
  bool flowControl = false;
};

class PtyLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the pseudo-terminal; throws std::runtime_error on failure. Every
  // byte received and sent goes into the transcript.
  explicit PtyLine(Transcript& transcript);
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // The path the program opens, e.g. /dev/pts/7.
  const std::string& path() const { return path_; }

  // A received line without its LF, and when its last byte was read, on the
  // serving thread. The line's lock is not held: the handler may send, or
  // close the line.
  using LineHandler = std::function<void(const std::string& line, Clock::time_point arrived)>;
  // Serving until stop(); a second start() while serving does nothing.
  void start(LineHandler handler);
  void stop();

  // The wire's speed in bit/s, for what is sent from now on; 0 (the
  // default): none, everything goes out as soon as it may. Throws
  // std::invalid_argument when negative.
  void setPace(int bitsPerSecond);
  int pace() const;

  // Queued behind earlier output; what the line cannot take yet goes out as
  // the program reads. Nothing goes out once the line is closed. At a pace,
  // byte by byte as each crosses the wire, behind what is on it already.
  void send(const std::string& bytes);
  // The same once start has come (at once when it has), without holding up
  // anything else meanwhile. At a pace, onto the wire at start or once it is
  // free, whichever is later, and all at once when its last byte has crossed.
  void sendAt(Clock::time_point start, const std::string& bytes);

  // Closes the line at once: from the serving thread (a fault), or while it
  // is not serving.
  void close();
  // Closes the line from another thread: the serving thread, which owns the
  // descriptors while it runs, closes it, and this waits for that.
  void hangUp();
  // True once the line was closed.
  bool hungUp() const;

  LineState state() const;

 private:
  // Bytes on the paced wire: each byte has crossed wireTime(n) after start,
  // and goes out then (byByte) or with the last one.
  struct WirePiece {
    Clock::time_point start;
    int bitsPerSecond;
    bool byByte;
    std::string bytes;
    std::size_t released = 0;
  };

  void serve();
  void receive();
  void wake() const;
  // The rest are called with the lock held.
  void putOnWire(Clock::time_point start, const std::string& bytes, bool byByte);
  void releaseDueBytes();
  void flushOutbox();
  void closeLine();

  Transcript& transcript_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the line survives the program closing it
  int wake_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  LineHandler handler_;  // used by the serving thread alone

  mutable std::mutex mutex_;
  std::condition_variable closed_;
  std::string pending_;  // received bytes of a line not yet complete
  std::string outbox_;   // bytes for the line that it has not taken yet
  std::vector<std::pair<Clock::time_point, std::string>> scheduled_;
  int pace_ = 0;
  std::deque<WirePiece> wire_;  // in the order sent, so each one's due time is later
  Clock::time_point wireFree_;  // when the last piece on the wire has crossed it
  bool hangUpRequested_ = false;
  bool hungUp_ = false;
};

}  // namespace devsim
