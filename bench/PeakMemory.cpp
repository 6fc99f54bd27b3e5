/*
 * Resets and reads the process's peak resident memory through Linux's /proc, with getrusage as
 * fallback, for a benchmark counter.
 */
#include "PeakMemory.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace bench {

bool resetPeakMemory() {
  // 5 resets the peak resident size to the present one.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Pushes the buffered write out now, so that a refusal shows in the returned stream state.
  clear.flush();
  return static_cast<bool>(clear);
}

double peakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kibibytes = 0;
      if (status >> kibibytes) return kibibytes / 1024.0;
      break;
    }
    std::getline(status, key);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
}

void reportPeakMemory(benchmark::State& state) {
  state.counters["peak_rss_MiB"] = peakMemoryMiB();
}

}  // namespace bench
