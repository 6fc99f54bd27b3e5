// The check of a device path that the user typed or chose in Settings, before
// it goes into the section "Devices" of Tovral.ini. What would not read back
// as written (line breaks, blanks at either end) or can never be a serial
// device (a file, a folder) is refused; a path that does not exist now (an
// adapter unplugged since the scan) may be kept once the user has agreed.
#pragma once

#include <string>

namespace tovral {

enum class DevicePathVerdict {
  Fine,     // a character device, or a link to one
  Ask,      // nothing there now: keep it only if the user says so
  Refused,  // would break the entry or can never work
};

struct DevicePathCheck {
  DevicePathVerdict verdict = DevicePathVerdict::Fine;
  std::string message;  // for the user; empty when fine
  std::string summary;  // a few words for beside the field: "not present now"
};

// path is bytes as the file system takes them; portName "Com1".."Com4".
DevicePathCheck checkDevicePath(const std::string& path, const std::string& portName);

}  // namespace tovral
