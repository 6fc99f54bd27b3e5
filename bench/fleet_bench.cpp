// A fleet run: tovral-cli writing the general settings to 1 and to 8
// simulated devices at once, each device keeping the wire's pace (9600 bit/s
// unless TOVRAL_BENCH_PACE says otherwise), so that the figure is what a
// technician waits. Eight units should take little more than one: the units
// wait on their own lines, not on each other.
//
// Counters: seconds (the whole run of tovral-cli), wire_s (the least time the
// wire allows one unit's exchanges), per_unit_s and, for the fleet, the
// ratio to the one-unit run measured in the same program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devsim/Device.h"
#include "devsim/WireTime.h"

extern char** environ;

namespace {

int pace() {
  const char* text = std::getenv("TOVRAL_BENCH_PACE");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 9600;
}

struct Folder {
  Folder() {
    char name[] = "/tmp/tovral-fleet-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

int runCli(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> all = {TOVRAL_CLI_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "/err.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The folder holds Tovral.ini and the .gcf; the program looks there.
  const std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  pid_t pid = -1;
  const bool started =
      posix_spawn(&pid, TOVRAL_CLI_PROGRAM, &actions, nullptr, argv.data(), environ) == 0;
  std::filesystem::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (!started || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double oneUnitSeconds = 0;

void FleetSettingsWrite(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  Folder folder;
  std::vector<std::unique_ptr<devsim::Device>> devices;
  std::vector<std::string> args;
  for (int i = 0; i < units; ++i) {
    devices.push_back(std::make_unique<devsim::Device>());
    devices.back()->loadDemo();
    devices.back()->start();
    args.push_back("--port");
    args.push_back(devices.back()->linePath());
  }
  // The settings the first device holds, with a new APN, go to every unit.
  devices[0]->setPace(0);
  std::vector<std::string> read = {"--quiet",  "--port", devices[0]->linePath(),
                                   "settings", "read",   "fleet.gcf"};
  if (runCli(read, folder.path) != 0) {
    state.SkipWithError("reading the settings failed");
    return;
  }
  for (auto& d : devices) d->setPace(pace());
  args.insert(args.end(), {"--quiet", "settings", "write", "fleet.gcf"});
  // One RLE exchange: "$RLE,4A*02" CR LF out, "$RLE,90*7e" CR LF back; one
  // REE: "$REE,4A,90*2e" CR LF out, "$REE,OK*7a" CR LF back.
  const double wire =
      255 * devsim::wireSeconds(12 + 12, pace()) + 238 * devsim::wireSeconds(15 + 12, pace());
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = runCli(args, folder.path);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (status != 0) state.SkipWithError("the fleet run failed");
  }
  if (units == 1) oneUnitSeconds = seconds;
  state.counters["units"] = units;
  state.counters["seconds"] = seconds;
  state.counters["wire_s"] = wire;
  state.counters["per_unit_s"] = seconds / units;
  if (units > 1 && oneUnitSeconds > 0) state.counters["ratio_to_one"] = seconds / oneUnitSeconds;
}

BENCHMARK(FleetSettingsWrite)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
