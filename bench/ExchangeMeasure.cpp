/*
 * Times a program action against a bare serial client that replays the same lines, and turns both
 * times into benchmark counters. For each iteration measureAgainstBare builds a Bench, runs the
 * program callback, copies the lines the device received and sends them again through
 * bareExchanges. Elapsed times are collected in Samples, which picks the run to report, while
 * BenchWindow adds up its pauses separately. The lines are copied before the replay puts more
 * traffic on the same device.
 */
#include "ExchangeMeasure.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>

#include "PeakMemory.h"
#include "core/files/InstalledFiles.h"
#include "core/serial/SerialPort.h"
#include "ui_UTovral.h"

namespace bench {

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

Clock::duration processCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

tovral::PromptButton BenchPrompts::message(const tovral::MessageRequest& request) {
  if (request.text == "Erase messages?") return tovral::PromptButton::No;
  // Kept for measureAgainstBare, which turns a non-empty failure into the run's error; a later
  // message overwrites an earlier one.
  failure = request.text + " " + request.detail;
  return tovral::PromptButton::Cancel;
}

std::optional<std::string> BenchPrompts::fileName(const tovral::FileRequest&) {
  return std::string("bench-log.txt");
}

std::optional<std::string> BenchPrompts::inputText(const std::string&, const std::string&,
                                                   const std::string&) {
  return {};
}

PaintCounter::PaintCounter(QWidget* widget) {
  widget->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Paint) ++paints;
  // False lets the event go on to the widget, so counting does not suppress the paint.
  return false;
}

void BenchWindow::pause(int milliseconds) {
  const auto started = Clock::now();
  const auto cpuStarted = processCpuTime();
  TFTovral::pause(milliseconds);
  pausedCpu += processCpuTime() - cpuStarted;
  paused += Clock::now() - started;
}

Bench::Bench() {
  home_ = std::filesystem::current_path();
  // One per process, so that two benchmark programs may run side by side.
  work_ = std::filesystem::temp_directory_path() /
          ("tovral-bench-exchange-" + std::to_string(getpid()));
  std::filesystem::remove_all(work_);
  std::filesystem::create_directories(work_);
  // The settings file is written by its relative name below, so the directory must change first;
  // home_ was saved above for the destructor.
  std::filesystem::current_path(work_);
  previous_ = tovral::setPrompts(&prompts);
  // Started before the settings are written, because they contain the device's line path.
  device.start();
  std::ofstream(tovral::kSettingsFile, std::ios::trunc)
      << "[Port]\r\nCom=1\r\nBaudRate=115200\r\n[Devices]\r\nCom1=" << device.linePath() << "\r\n";
  window = std::make_unique<BenchWindow>();
  window->show();
  QApplication::processEvents();
}

Bench::~Bench() {
  // The window goes first, while the prompts, device and working directory it was built on still
  // exist; deferred deletions are then flushed before those are taken away.
  window.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  tovral::setPrompts(previous_);
  std::filesystem::current_path(home_);
  std::filesystem::remove_all(work_);
}

std::optional<Clock::duration> Bench::bareExchanges(const std::vector<std::string>& lines,
                                                    std::size_t from, std::size_t to) {
  tovral::OpenFailure failure;
  std::unique_ptr<tovral::SerialPort> port(tovral::SerialPort::open(device.linePath(), failure));
  if (!port) return {};
  port->configure({115200, 8, 0, 0});
  // Opening and configuring the port stay outside the measured time.
  const auto started = Clock::now();
  for (std::size_t i = from; i < to; ++i) {
    port->purge();
    port->write(lines[i] + "\r\n");
    // One result other than Ready abandons the whole range, so a partial time is never returned.
    if (port->wait('\n', 5000) != tovral::WaitResult::Ready) return {};
    benchmark::DoNotOptimize(port->take(255));
    port->purge();
  }
  return Clock::now() - started;
}

namespace {

// Takes a copy, so the caller's order survives the sort. An even count gives the upper middle
// value: {1, 2, 3, 4} gives 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Per exchange, in microseconds, one entry per iteration. The machine is
// shared: each run measures both sides afresh, and the run whose difference
// is the median one is reported, its program and bare times with it.
struct Samples {
  std::vector<double> program, bare, difference;

  // exchanges must not be zero; measureAgainstBare rejects a run without lines and skips empty
  // phases.
  void add(Clock::duration programTook, Clock::duration bareTook, std::size_t exchanges) {
    const double n = static_cast<double>(exchanges);
    program.push_back(microseconds(programTook) / n);
    bare.push_back(microseconds(bareTook) / n);
    difference.push_back(program.back() - bare.back());
  }
  void report(benchmark::State& state, const std::string& prefix) const {
    if (difference.empty()) return;
    // Indices are sorted instead of values, so the three counters come from one run. Differences
    // 30, 10, 20 give the order 1, 2, 0, and run 2 is reported.
    std::vector<std::size_t> order(difference.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return difference[a] < difference[b]; });
    const std::size_t run = order[order.size() / 2];
    state.counters[prefix + "program_us"] = program[run];
    state.counters[prefix + "bare_us"] = bare[run];
    state.counters[prefix + "difference_us"] = difference[run];
  }
};

}  // namespace

void measureAgainstBare(benchmark::State& state, const std::function<void(Bench&)>& prepare,
                        const std::function<ProgramRun(Bench&)>& program) {
  resetPeakMemory();
  Samples whole;
  std::vector<std::string> phaseOrder;
  std::map<std::string, Samples> phases;
  std::vector<double> paused, cpuDifference;
  double paints = 0, seconds = 0;
  std::size_t exchanges = 0;
  for (auto _ : state) {
    Bench bench;
    prepare(bench);
    PaintCounter paintCounter(bench.window->ui->Memo1->viewport());
    const Clock::duration programCpuStarted = processCpuTime();
    ProgramRun run = program(bench);
    const Clock::duration programCpu =
        processCpuTime() - programCpuStarted - bench.window->pausedCpu;
    // An error set by the callback takes precedence over one from a prompt.
    if (run.error.empty() && !bench.prompts.failure.empty()) run.error = bench.prompts.failure;
    const std::vector<std::string> lines = bench.device.receivedLines();
    if (run.error.empty() && lines.empty()) run.error = "nothing went on the line";
    if (run.error.empty() && run.expectedLines != 0 && lines.size() != run.expectedLines)
      run.error = "the line carried " + std::to_string(lines.size()) + " exchanges, not " +
                  std::to_string(run.expectedLines);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      break;
    }
    // The unnamed phase makes the replay cover every line without adding phase counters, which
    // would only repeat the whole.
    if (run.phases.empty()) run.phases.push_back({"", lines.size(), run.took});

    // The action may have changed the device's content, so it is prepared again for the replay.
    prepare(bench);
    const Clock::duration bareCpuStarted = processCpuTime();
    Clock::duration bareTook{};
    std::size_t from = 0;
    bool answered = true;
    for (const Phase& phase : run.phases) {
      // Clamped to the lines received: with 10 lines, from 8 and a phase of 5, to is 10.
      const std::size_t to = std::min(lines.size(), from + phase.lines);
      const std::optional<Clock::duration> took = bench.bareExchanges(lines, from, to);
      if (!took) {
        answered = false;
        break;
      }
      bareTook += *took;
      if (!phase.name.empty() && to > from) {
        // The map sorts by name; phaseOrder keeps the order of first appearance for the report.
        if (!phases.count(phase.name)) phaseOrder.push_back(phase.name);
        phases[phase.name].add(phase.took, *took, to - from);
      }
      from = to;
    }
    if (!answered) {
      state.SkipWithError("the bare client went unanswered");
      break;
    }
    const Clock::duration bareCpu = processCpuTime() - bareCpuStarted;
    // Program CPU of 50 ms against 20 ms for the bare client over 1000 exchanges gives 30 us.
    cpuDifference.push_back(microseconds(programCpu - bareCpu) / static_cast<double>(lines.size()));
    state.SetIterationTime(std::chrono::duration<double>(run.took).count());
    whole.add(run.took, bareTook, lines.size());
    paused.push_back(std::chrono::duration<double, std::milli>(bench.window->paused).count());
    paints += paintCounter.paints;
    // Paints are counted during pauses too, so the paused time is added back here.
    seconds += std::chrono::duration<double>(run.took + bench.window->paused).count();
    exchanges = lines.size();
  }
  state.counters["exchanges"] = static_cast<double>(exchanges);
  whole.report(state, "");
  state.counters["cpu_difference_us"] = median(cpuDifference);
  // After an error these reports still cover the iterations completed before it, and add nothing
  // if there were none.
  for (const std::string& name : phaseOrder) phases[name].report(state, name + "_");
  // The settling before a write batch, left out of program_us.
  if (median(paused) > 0) state.counters["paused_ms"] = median(paused);
  // Paints of the memo against the frames of a 60 Hz display in that time.
  state.counters["memo_paints"] = paints;
  state.counters["frames_60Hz"] = seconds * 60;
  reportPeakMemory(state);
}

}  // namespace bench
