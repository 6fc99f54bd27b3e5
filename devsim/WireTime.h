// How long bytes take on a serial wire: ten bits a byte (start bit, eight data
// bits, stop bit) at the line's speed. The simulated device's pace and the
// benchmarks' ratios against the wire both count this way.
#pragma once

#include <chrono>
#include <cstddef>

namespace devsim {

// Seconds for the bytes at bitsPerSecond; 0 without a speed (0 or less).
inline double wireSeconds(std::size_t bytes, int bitsPerSecond) {
  if (bitsPerSecond <= 0) return 0.0;
  return static_cast<double>(bytes) * 10.0 / bitsPerSecond;
}

// The same on the steady clock, rounded up: a wait of this long is never
// shorter than the wire's.
inline std::chrono::steady_clock::duration wireTime(std::size_t bytes, int bitsPerSecond) {
  return std::chrono::ceil<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(wireSeconds(bytes, bitsPerSecond)));
}

}  // namespace devsim
