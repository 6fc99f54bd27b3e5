// The demo device: what a plausible device in service holds. Its addresses
// come from the program's own memory maps, so that the demo sits where the
// program reads.
#pragma once

#include "devsim/DeviceState.h"

namespace devsim {

// Settings with APN, server and telephone numbers, a command and an event
// table, several message records and a few hundred log records; the read
// position at the start.
DeviceState demoDevice();

}  // namespace devsim
