// The program against a bare client, exchange by exchange. The simulated
// device answers on its pseudo-terminal; the main window is the host, shown
// offscreen, so that the memo, gauge and status bar are laid out and painted
// as on a desktop. After the program's action, a bare client sends the very
// lines the device received from the program, one exchange at a time (purge,
// write, wait for the line feed, take, purge), and the counters give per
// exchange program_us, bare_us and difference_us, the goal being a difference
// of at most 300 us. Those are times on the clock, and on a shared machine
// the other workers show in them; cpu_difference_us is the process's CPU time
// per exchange during the program's run less that during the bare client's,
// the program's own work, which they barely touch.
#pragma once

#include <benchmark/benchmark.h>

#include <QObject>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/action/Prompts.h"
#include "devsim/Device.h"
#include "gui/UTovral.h"

class QWidget;
class QEvent;

namespace bench {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d);

// CPU time of the whole process, the simulated device's thread included.
Clock::duration processCpuTime();

// The file dialog names the log file; the erase question is answered No.
// Anything else means the set-up failed.
class BenchPrompts : public tovral::Prompts {
 public:
  tovral::PromptButton message(const tovral::MessageRequest& request) override;
  std::optional<std::string> fileName(const tovral::FileRequest&) override;
  std::optional<std::string> inputText(const std::string&, const std::string&,
                                       const std::string&) override;
  std::string failure;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget);
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override;
};

// The main window, whose pauses are timed: the settling before a write batch
// is silence the device asks for, not the program's cost, and is left out of
// the program's time.
class BenchWindow : public tovral::TFTovral {
 public:
  void pause(int milliseconds) override;
  Clock::duration paused{};
  Clock::duration pausedCpu{};  // of the whole process
};

// A working directory whose Tovral.ini points Com1 at a simulated device, a
// shown main window and scripted prompts.
class Bench {
 public:
  Bench();
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The lines [from, to) as the program sent them, one exchange each, on the
  // same line. Their time, or nothing when an exchange went unanswered.
  std::optional<Clock::duration> bareExchanges(const std::vector<std::string>& lines,
                                               std::size_t from, std::size_t to);

  BenchPrompts prompts;
  devsim::Device device;
  std::unique_ptr<BenchWindow> window;

 private:
  std::filesystem::path home_, work_;
  tovral::Prompts* previous_ = nullptr;
};

// A stretch of the program's exchanges timed on its own, such as the read or
// the write batch of a pass.
struct Phase {
  std::string name;     // prefix of its counters: "read" gives read_program_us, ...
  std::size_t lines{};  // how many of the received lines, in order, are its own
  Clock::duration took{};
};

// One run of the program's action, and what it did on the wire.
struct ProgramRun {
  Clock::duration took{};  // from the start to the end, the window's pauses left out
  std::vector<Phase> phases;
  std::size_t expectedLines{};  // 0: any number but none
  std::string error;            // not empty when the action did not do its work
};

// For each iteration: a fresh Bench, prepare(bench) (the device's content),
// program(bench), then prepare(bench) again and the bare client on the lines
// the device received, phase by phase. Reports the median run of each side
// and the process's peak memory.
void measureAgainstBare(benchmark::State& state, const std::function<void(Bench&)>& prepare,
                        const std::function<ProgramRun(Bench&)>& program);

}  // namespace bench
