/*
 * Grants the serial line to one action at a time, tying the opening and closing of the port to a
 * single recorded holder.
 */
#include "core/link/LineOwner.h"

#include "core/link/OpenPort.h"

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

// The same use asking twice is refused as well, so acquisitions do not nest and one release frees
// the line.
bool LineOwner::acquire(LineUse use, bool force9600) {
  // A worker keeps the line even when the settings meanwhile name another port.
  if (holder_) return OpenPortRefused("The port is held by " + lineUseText(*holder_) + ".");
  if (!OpenPort(force9600)) return false;
  // Recorded only after the port has opened, so a failed attempt leaves the line free.
  holder_ = use;
  return true;
}

void LineOwner::release(LineUse use) {
  if (holder_ != use) return;
  holder_.reset();
  ClosePort();
}

LineOwner& lineOwner() {
  static LineOwner owner;
  return owner;
}

}  // namespace tovral
