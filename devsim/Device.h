// The simulated device: speaks the device protocol on a pseudo-terminal so the
// program uses its real serial path. One byte-addressed memory of 8 KiB that
// the configuration commands (two or more address digits) and the record
// commands (four digits) both address, and a log of text records with a read
// position; Protocol.h has what goes on the wire.
//
// Faults can be injected per command or every Nth exchange, or a replier can
// answer in the device's place; at a pace, replies take as long as on a real
// wire; every byte the device receives is kept in a transcript.
//
// The device is made of parts: the line it serves (PtyLine), the protocol
// (Protocol), the faults (Faults), the transcript (Transcript), its files
// (DeviceFiles) and the demo content (DemoDevice). It keeps the memory, the
// log, the faults and the replier under its lock (the line and the transcript
// have their own) and passes each received line from the line through the
// protocol and the faults back to the line.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devsim/DeviceState.h"
#include "devsim/FaultRule.h"
#include "devsim/Faults.h"
#include "devsim/PtyLine.h"
#include "devsim/Transcript.h"

namespace devsim {

class Device {
 public:
  Device();  // opens the pseudo-terminal; throws std::runtime_error on failure
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The path the program opens, e.g. /dev/pts/7.
  const std::string& linePath() const { return line_.path(); }

  // Serving runs on a thread of its own; stop() or the destructor ends it.
  void start();
  void stop();

  // The speed of the wire the device stands at the end of, in bit/s; 0 (the
  // default): none. At a pace, a reply (the replier's too) goes out once the
  // request line, its line end included, and the reply would have crossed
  // such a wire at ten bits a byte, counted from the request's last byte; a
  // delay fault adds to that; replies and raw bytes cross it one after the
  // other. The keep-alive and other lines that get no reply wait for
  // nothing. Applies to what is sent from then on; negative speeds throw
  // std::invalid_argument.
  void setPace(int bitsPerSecond);
  int pace() const;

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
  // The predicate sees bytes only once the device has answered their lines
  // (at a pace: has the reply on its way).
  bool waitForReceived(const std::function<bool(const std::string&)>& predicate,
                       int timeoutMs) const;
  // Bytes sent by the device so far.
  std::string sent() const;
  // Waits until what the device has sent satisfies the predicate; false after timeoutMs.
  bool waitForSent(const std::function<bool(const std::string&)>& predicate, int timeoutMs) const;

  // Sends raw bytes down the line (for the terminal). Queued behind earlier
  // output; what the line cannot take yet goes out as the program reads. At a
  // pace, byte by byte as each crosses the wire.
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
  // A received line, on the serving thread: the replier's, or answered by the
  // protocol and shaped by the faults.
  void handleLine(const std::string& received, PtyLine::Clock::time_point arrived);

  Transcript transcript_;
  mutable std::mutex mutex_;  // guards what follows but the line, which has its own
  DeviceState state_;
  FaultSet faults_;
  Replier replier_;
  // Last, so that it goes first: its serving thread ends before what it uses.
  PtyLine line_;
};

}  // namespace devsim
