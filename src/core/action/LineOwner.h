// Who holds the serial line. Every device action takes the line here and gives
// it back here, so that one place knows whether it is free and refuses a
// second action while another holds it. Taking the line gives a lease: it
// holds the open port, runs the keep-alive while an editor is shown, and when
// it ends the port closes and the line is free again.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/action/OpenPort.h"
#include "core/serial/SerialPort.h"

namespace tovral {

enum class LineUse { LogDownload, Terminal, Configuration, Records };

// "the running log download", "the terminal", ...: for the refusal's detail.
std::string lineUseText(LineUse use);

// What the device gets while an editor is shown, so that it stays with us.
inline constexpr const char* kKeepAliveText = "1\r\n";
inline constexpr int kKeepAliveIntervalMs = 3000;

class LineOwner;

class LineLease {
 public:
  LineLease();
  ~LineLease();
  LineLease(LineLease&& other) noexcept;
  LineLease& operator=(LineLease&& other) noexcept;
  LineLease(const LineLease&) = delete;
  LineLease& operator=(const LineLease&) = delete;

  // False when the line was refused; refusal() then says why.
  bool held() const { return port_ != nullptr; }
  explicit operator bool() const { return held(); }
  SerialPort& port() { return *port_; }
  const std::shared_ptr<SerialPort>& sharedPort() const { return port_; }
  // "Com1" or the device path: the port as the warning and the result name it.
  const std::string& portName() const { return refusal_.portName; }
  const PortRefusal& refusal() const { return refusal_; }

  // Writes the keep-alive every intervalMs on a thread of its own until
  // stopKeepAlive(); nothing else may use the port meanwhile. Both are for
  // the thread that holds the lease.
  void startKeepAlive(int intervalMs = kKeepAliveIntervalMs);
  // Returns once the keep-alive thread has ended: the port is ours again.
  void stopKeepAlive();
  bool keepAliveRunning() const { return keepAlive_ != nullptr; }

  // Keep-alive off, port closed (once every other holder of it has let go),
  // the line free. Runs once; the destructor does it too.
  void end();

 private:
  friend class LineOwner;
  class KeepAlive;

  LineOwner* owner_ = nullptr;
  LineUse use_ = LineUse::Configuration;
  std::shared_ptr<SerialPort> port_;
  PortRefusal refusal_;
  std::unique_ptr<KeepAlive> keepAlive_;
};

class LineOwner {
 public:
  LineOwner() = default;
  LineOwner(const LineOwner&) = delete;
  LineOwner& operator=(const LineOwner&) = delete;

  // Takes the line for use and opens the port the source chooses (at 9600
  // bit/s with force9600). Refused when another use holds the line (the
  // detail names it), when the port is "Off" or when it cannot be opened: the
  // lease is then empty and says why. Shows nothing.
  LineLease acquire(LineUse use, const PortSource& source, bool force9600 = false);

  std::optional<LineUse> holder() const;
  bool isFree() const { return !holder(); }
  bool holds(LineUse use) const { return holder() == use; }

 private:
  friend class LineLease;
  void release(LineUse use);

  mutable std::mutex mutex_;
  std::optional<LineUse> holder_;
};

}  // namespace tovral
