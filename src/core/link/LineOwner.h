// Who holds the serial line. Every device action takes the line here and
// gives it back here, so that one place knows whether it is free and refuses
// a second action while another holds it. The port itself is PortHandle,
// published by OpenPort. User-interface thread only.
#pragma once

#include <optional>
#include <string>

namespace tovral {

enum class LineUse { LogDownload, Terminal, Configuration, Records };

// "the running log download", "the terminal", ...: for the refusal's detail.
std::string lineUseText(LineUse use);

class LineOwner {
 public:
  // Opens the port of Tovral.ini for use and publishes PortHandle. False when
  // another action holds the line (the port warning is shown with the reason),
  // when the port is "Off" (silently) or when it cannot be opened (OpenPort
  // has shown why).
  bool acquire(LineUse use, bool force9600 = false);
  // Closes the port when use holds the line; otherwise nothing.
  void release(LineUse use);

  std::optional<LineUse> holder() const { return holder_; }
  bool isFree() const { return !holder_; }
  bool holds(LineUse use) const { return holder_ == use; }

 private:
  std::optional<LineUse> holder_;
};

// The one line of the process.
LineOwner& lineOwner();

}  // namespace tovral
