// Where the system shows its devices and processes. Everything that looks at
// sysfs, /dev or /proc takes these roots, so that a test can put a small fake
// tree in their place.
#pragma once

#include <string>

namespace tovral {

struct SystemRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
  std::string proc = "/proc";
};

}  // namespace tovral
