#include "devsim/Device.h"
// Stub until the simulated device lands.
