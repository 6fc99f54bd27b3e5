// The serial devices present on this machine, as a technician looks for them:
// the stable names under /dev/serial/by-id first (they survive unplugging and
// the order of plugging), then the USB adapters (ttyUSB, ttyACM), then the
// on-board ports (ttyS) that have a UART behind them. The kernel makes ttyS
// nodes for ports that may not exist; those whose UART type is unknown are
// left out.
#pragma once

#include <string>
#include <vector>

#include "core/serial/SystemRoots.h"

namespace tovral {

struct SerialDevice {
  std::string path;  // what Tovral.ini names: /dev/serial/by-id/..., /dev/ttyUSB0
  std::string name;  // the kernel's name of the device behind it: ttyUSB0
  // Of the USB device behind it, where sysfs tells; empty otherwise.
  std::string maker;
  std::string product;
  std::string serial;
  bool onBoard = false;  // a ttyS port with a UART

  // One line for the user, e.g. "FTDI FT232R USB UART, serial A10K3B2C (ttyUSB0)".
  std::string description() const;
};

std::vector<SerialDevice> scanSerialDevices(const SystemRoots& roots = {});

// The kernel's name (ttyUSB0) of the device that path leads to, following
// links; empty when it leads nowhere.
std::string deviceName(const std::string& path);

// True when path is a serial port whose UART type the kernel does not know:
// a node that the kernel made for a port the machine does not have.
bool uartMissing(const std::string& path, const SystemRoots& roots = {});

// "ttyUSB0, ttyACM1" style list of scanSerialDevices' paths, or "none".
std::string presentSerialDevices(const SystemRoots& roots = {});

}  // namespace tovral
