#include "core/action/LineOwner.h"

#include <thread>

#include "core/serial/Event.h"

namespace tovral {

std::string lineUseText(LineUse use) {
  switch (use) {
    case LineUse::LogDownload:
      return "the running log download";
    case LineUse::Terminal:
      return "the terminal";
    case LineUse::Configuration:
      return "the configuration action";
    case LineUse::Records:
      return "the record editor";
  }
  return "another action";
}

// The keep-alive's own thread: it waits on its stop and the interval in one
// wait, and writes the keep-alive each time the interval passes.
class LineLease::KeepAlive {
 public:
  KeepAlive(std::shared_ptr<SerialPort> port, int intervalMs)
      : port_(std::move(port)), thread_([this, intervalMs] {
          while (waitForAny({&stop_}, intervalMs) < 0) port_->write(kKeepAliveText, 100);
        }) {}
  ~KeepAlive() {
    stop_.set();
    thread_.join();
  }

 private:
  std::shared_ptr<SerialPort> port_;
  Event stop_{Event::Reset::Manual};
  std::thread thread_;  // last: it starts once the rest is there
};

LineLease::LineLease() = default;

LineLease::~LineLease() {
  end();
}

LineLease::LineLease(LineLease&& other) noexcept {
  *this = std::move(other);
}

LineLease& LineLease::operator=(LineLease&& other) noexcept {
  if (this == &other) return *this;
  end();
  owner_ = other.owner_;
  use_ = other.use_;
  port_ = std::move(other.port_);
  refusal_ = std::move(other.refusal_);
  keepAlive_ = std::move(other.keepAlive_);
  other.owner_ = nullptr;
  return *this;
}

void LineLease::startKeepAlive(int intervalMs) {
  if (port_ && !keepAlive_) keepAlive_ = std::make_unique<KeepAlive>(port_, intervalMs);
}

void LineLease::stopKeepAlive() {
  keepAlive_.reset();
}

void LineLease::end() {
  stopKeepAlive();
  port_.reset();  // our hold on the port goes before the line is given back
  if (owner_) owner_->release(use_);
  owner_ = nullptr;
}

LineLease LineOwner::acquire(LineUse use, const PortSource& source, bool force9600) {
  LineLease lease;
  {
    std::lock_guard lock(mutex_);
    if (holder_) {
      // A holder keeps the line even when the settings meanwhile name another port.
      lease.refusal_.off = portIsOff(source);
      lease.refusal_.portName = chosenPortName(source);
      lease.refusal_.detail = "The port is held by " + lineUseText(*holder_) + ".";
      return lease;
    }
    holder_ = use;
  }
  lease.port_ = OpenPort(source, force9600, lease.refusal_);
  if (!lease.port_) {
    release(use);
    return lease;
  }
  lease.owner_ = this;
  lease.use_ = use;
  return lease;
}

std::optional<LineUse> LineOwner::holder() const {
  std::lock_guard lock(mutex_);
  return holder_;
}

void LineOwner::release(LineUse use) {
  std::lock_guard lock(mutex_);
  if (holder_ == use) holder_.reset();
}

}  // namespace tovral
