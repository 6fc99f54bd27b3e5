// What the user is told when a serial device cannot be opened: the reason in
// their terms and what to do about it. It looks at the device as the user
// sees it (owner, group and mode, the user's groups, links that lead nowhere,
// the processes that hold it, a UART the kernel does not know), so that the
// advice fits this machine: "join the group dialout" only where that group
// may use the device, never "join the group root".
#pragma once

#include <string>
#include <vector>

#include "core/serial/SerialPort.h"
#include "core/serial/SystemRoots.h"

namespace tovral {

// Sets failure.reason and failure.fix from failure.path and failure.error.
void adviseOpenFailure(OpenFailure& failure, const SystemRoots& roots = {});
// Sets failure.reason and failure.fix for the terminal this program runs in,
// chosen as the port.
void adviseOwnTerminal(OpenFailure& failure, const SystemRoots& roots = {});

struct PortHolder {
  int pid = 0;
  std::string name;  // the process's command name
};
// The processes that have path open, as far as /proc lets this user see.
std::vector<PortHolder> findPortHolders(const std::string& path, const SystemRoots& roots = {});

// "crw-rw----" for a mode.
std::string modeText(unsigned mode);

}  // namespace tovral
