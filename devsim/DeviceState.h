// What the simulated device remembers: one byte-addressed memory of 8 KiB
// that the configuration and the record commands both address, and a log of
// text records with the position the next RGO reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

inline constexpr int kMemorySize = 0x2000;

struct DeviceState {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemorySize, 0);
  std::vector<std::string> log;
  int readPosition = 0;
};

}  // namespace devsim
