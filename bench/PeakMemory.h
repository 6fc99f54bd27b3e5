// Peak resident memory of the benchmark process, as a counter of each
// benchmark. The kernel's high-water mark is reset when a benchmark starts
// (Linux 4.0 on), so that each reports its own peak; memory the process still
// holds from an earlier benchmark counts in it all the same, so a benchmark
// run alone (--benchmark_filter) gives the cleanest figure.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// Starts a new peak at the present resident size; false where the kernel does
// not allow it, and the peak is then that of the whole process so far.
bool resetPeakMemory();

// VmHWM of /proc/self/status, else getrusage's ru_maxrss; in MiB.
double peakMemoryMiB();

// The counter "peak_rss_MiB".
void reportPeakMemory(benchmark::State& state);

}  // namespace bench
