// The simulated device: speaks the device protocol on a pseudo-terminal so the
// program uses its real serial path. One byte-addressed memory of 8 KiB that
// the configuration commands (two or more address digits) and the record
// commands (four digits) both address, and a log of text records with a read
// position.
//
// On the wire (every reply ends in CR LF, checksum as the program's sentences):
//   $RDM,<log>*cs         -> $RDM,<count>*cs
//   $RSA,<log>,<n>*cs     -> $RSA,OK*cs            (read position := n)
//   $RGO,<log>*cs         -> $LOG,<text>*cs        (record at the read position, then +1)
//   $RNM,<log>*cs         -> $RNM,OK*cs            (log erased)
//   $RLE,<addr>*cs        -> $RLE,<value %02X>*cs
//   $REE,<addr>,<val>*cs  -> $REE,OK*cs            (stored)
//   1                     -> nothing (keep-alive)
//   anything else, a bad checksum, an address past 0x1FFF -> $ERR*cs
// Faults can be injected per command or every Nth exchange, or a replier can
// answer in the device's place; every byte the device receives is kept in a
// transcript.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace devsim {

inline constexpr int kMemorySize = 0x2000;

enum class Fault {
  NoReply,        // the command is taken but not answered
  WrongChecksum,  // the reply carries a checksum off by one
  NoLineFeed,     // the reply ends in CR alone
  Garbage,        // bytes of garbage before the "$"
  Delay,          // the reply comes after delayMs
  OverLong,       // the reply is padded past 255 bytes before its "*"
  HangUp,         // the device closes its side of the line instead of answering
  NulBytes,       // two NUL bytes after the first character of the value; the
                  // exclusive-or checksum cannot see them
  Split,          // the reply goes out in three pieces, delayMs apart
  DropWrite,      // REE is answered OK but the memory keeps its old value
};

struct FaultRule {
  std::string command;  // "RLE", "RGO", ...; empty for every command
  Fault fault = Fault::NoReply;
  int everyNth = 1;   // applies to every Nth counted exchange: the Nth, 2Nth, ... (1: each one)
  int skipFirst = 0;  // matching exchanges to let through before counting starts
  int times = -1;     // how often it applies at most; -1 without limit
  int delayMs = 0;    // for Delay, and between the pieces of Split
  int address = -1;   // for RLE/REE: only this address; -1 any
};

// The line as the device sees it. On a pseudo-terminal the kernel keeps eight
// data bits and no parity whatever the program sets; speed and stop bits show.
struct LineState {
  int baudRate = 0;
  int dataBits = 0;
  int parity = 0;    // 0 none, 1 odd, 2 even
  int stopBits = 0;  // 0 one, 2 two
  bool flowControl = false;
};

class Device {
 public:
  Device();  // opens the pseudo-terminal; throws std::runtime_error on failure
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The path the program opens, e.g. /dev/pts/7.
  const std::string& linePath() const { return linePath_; }

  // Serving runs on a thread of its own; stop() or the destructor ends it.
  void start();
  void stop();

  // Memory.
  std::uint8_t memory(int address) const;
  void setMemory(int address, std::uint8_t value);
  void setMemory(int address, const std::string& bytes);
  std::vector<std::uint8_t> memorySnapshot() const;

  // Log.
  void setLog(std::vector<std::string> records);
  std::vector<std::string> log() const;
  int readPosition() const;

  // Faults.
  void addFault(const FaultRule& rule);
  void clearFaults();
  // How often a fault has spoiled a reply since the device was made.
  int faultsApplied() const;

  // Takes every line the device would answer (not the keep-alive or a blank
  // line), without its line end, before the device does: bytes returned go on
  // the line as they are, in place of the device's answer, and the device does
  // nothing else with the line; nothing returned leaves it to the device. Runs on the serving
  // thread, and must not call back into the device. An empty function removes it.
  using Replier = std::function<std::optional<std::string>(const std::string& line)>;
  void setReplier(Replier replier);

  // Transcript of every byte received, and its complete lines (without CR LF).
  std::string received() const;
  std::vector<std::string> receivedLines() const;
  void clearTranscript();
  // Waits until the transcript satisfies the predicate; false after timeoutMs.
  // The predicate sees bytes only once the device has answered their lines.
  bool waitForReceived(const std::function<bool(const std::string&)>& predicate,
                       int timeoutMs) const;
  // Bytes sent by the device so far.
  std::string sent() const;
  // Waits until what the device has sent satisfies the predicate; false after timeoutMs.
  bool waitForSent(const std::function<bool(const std::string&)>& predicate, int timeoutMs) const;

  // Sends raw bytes down the line (for the terminal). Queued behind earlier
  // output; what the line cannot take yet goes out as the program reads.
  void sendRaw(const std::string& bytes);
  // Closes the device's side of the line at once.
  void hangUp();
  // True once the line was hung up (by hangUp() or a HangUp fault).
  bool hungUp() const;

  LineState lineState() const;

  // Files: memory as a hex dump ("AAAA: XX XX ..." lines; addresses a dump does
  // not name keep their value), log one record a line. False when the file
  // cannot be read or written, or a dump is malformed (memory left unchanged).
  bool loadMemory(const std::string& path);
  bool saveMemory(const std::string& path) const;
  bool loadLog(const std::string& path);
  bool saveLog(const std::string& path) const;
  // A plausible device: settings with APN, server and telephone numbers, a
  // command and an event table, several message records and a few hundred log
  // records.
  void loadDemo();

 private:
  void serve();
  void handleLine(const std::string& line);
  // Queues the reply; true when a DropWrite fault wants the write undone.
  bool reply(const std::string& command, const std::string& body, int address);
  void schedule(int delayMs, const std::string& bytes);
  bool applyFault(const std::string& command, int address, std::string& wire, int& delayMs,
                  int& splitGapMs, bool& hangUp, bool& silent, bool& dropWrite);
  void wake() const;
  void receive();
  void releaseDueReplies();
  void flushOutbox();
  void closeLine();

  int master_ = -1;
  int slave_ = -1;  // kept open so the line survives the program closing it
  int wake_[2] = {-1, -1};
  std::string linePath_;
  std::thread thread_;
  std::atomic<bool> running_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::uint8_t> memory_;
  std::vector<std::string> log_;
  int readPosition_ = 0;
  std::vector<FaultRule> faults_;
  std::vector<int> faultSeen_;
  std::vector<int> faultApplied_;
  int faultsApplied_ = 0;
  Replier replier_;
  std::string received_;
  std::size_t answered_ = 0;  // the part of received_ whose lines have been answered
  std::string sent_;
  std::string pending_;
  std::string outbox_;  // bytes for the line that it has not taken yet
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> scheduled_;
  bool hangUpRequested_ = false;
  bool hungUp_ = false;
};

}  // namespace devsim
