// What the program adds to each device exchange, against a bare client doing
// the same exchanges on the same line. The simulated device answers on its
// pseudo-terminal; the main window is the host, shown offscreen, so that the
// memo, gauge and status bar are laid out and painted as on a desktop.
//
// LogDownload: the real download (worker thread, hand-overs, output file) of
// a log of records, erase question answered No. GeneralSettingsRead: the real
// general-settings action on the user-interface thread, with an editor that
// cancels, so only its read batch runs. For both, the bare client then sends
// the very lines the device received from the program, one exchange at a time
// (purge, write, wait for the line feed, take, purge), and the counters give
// per exchange: program_us, bare_us and difference_us (goal: at most 300).
//
// MemoAppend: 100,000 memo lines added to the shown window, one by one as the
// modal batches add them and in flushes of 100 as the worker hand-over adds
// them; first_us_per_line and last_us_per_line are the cost per line of the
// first and the last 10,000 lines.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/GeneralSettingsFlow.h"
#include "core/link/OpenPort.h"
#include "core/link/Prompts.h"
#include "core/link/SerialPort.h"
#include "devsim/Device.h"
#include "gui/CommThread.h"
#include "gui/UTovral.h"
#include "ui_UTovral.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The file dialog names the log file; the erase question is answered No.
// Anything else means the set-up failed.
class BenchPrompts : public tovral::Prompts {
 public:
  tovral::PromptButton message(const tovral::MessageRequest& request) override {
    if (request.text == "Erase messages?") return tovral::PromptButton::No;
    failure = request.text + " " + request.detail;
    return tovral::PromptButton::Cancel;
  }
  std::optional<std::string> fileName(const tovral::FileRequest&) override {
    return std::string("bench-log.txt");
  }
  std::optional<std::string> inputText(const std::string&, const std::string&,
                                       const std::string&) override {
    return {};
  }
  std::string failure;
};

class CancellingEditor : public tovral::GeneralSettingsEditor {
 public:
  bool edit(tovral::GeneralSettingsForm&) override { return false; }
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A working directory whose Tovral.ini points Com1 at a simulated device, a
// shown main window and scripted prompts.
class Bench {
 public:
  Bench() {
    home_ = std::filesystem::current_path();
    work_ = std::filesystem::temp_directory_path() / "tovral-bench-exchange";
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    std::filesystem::current_path(work_);
    previous_ = tovral::setPrompts(&prompts);
    device.start();
    std::ofstream(tovral::kSettingsFile, std::ios::trunc)
        << "[Port]\r\nCom=1\r\nBaudRate=115200\r\n[Devices]\r\nCom1=" << device.linePath()
        << "\r\n";
    window = std::make_unique<tovral::TFTovral>();
    window->show();
    QApplication::processEvents();
  }
  ~Bench() {
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tovral::setPrompts(previous_);
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(work_);
  }

  // The same lines as the program sent, one exchange each, on the same line.
  // Returns the time per exchange in microseconds, or a negative value when
  // an exchange went unanswered.
  double bareExchanges(const std::vector<std::string>& lines) {
    tovral::OpenFailure failure;
    std::unique_ptr<tovral::SerialPort> port(tovral::SerialPort::open(device.linePath(), failure));
    if (!port) return -1;
    port->configure({115200, 8, 0, 0});
    const auto started = Clock::now();
    for (const std::string& line : lines) {
      port->purge();
      port->write(line + "\r\n");
      if (port->wait('\n', 5000) != tovral::WaitResult::Ready) return -1;
      benchmark::DoNotOptimize(port->take(255));
      port->purge();
    }
    return microseconds(Clock::now() - started) / static_cast<double>(lines.size());
  }

  BenchPrompts prompts;
  devsim::Device device;
  std::unique_ptr<tovral::TFTovral> window;

 private:
  std::filesystem::path home_, work_;
  tovral::Prompts* previous_ = nullptr;
};

// The machine is shared: each run measures both sides afresh, and the median
// run of each is reported.
struct Runs {
  std::vector<double> program, bare, difference;
  double paints = 0, seconds = 0;

  void add(double programUs, double bareUs) {
    program.push_back(programUs);
    bare.push_back(bareUs);
    difference.push_back(programUs - bareUs);
  }
  static double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  void report(benchmark::State& state, std::size_t exchanges) const {
    state.counters["exchanges"] = static_cast<double>(exchanges);
    state.counters["program_us"] = median(program);
    state.counters["bare_us"] = median(bare);
    state.counters["difference_us"] = median(difference);
    // Paints of the memo against the frames of a 60 Hz display in that time.
    state.counters["memo_paints"] = paints;
    state.counters["frames_60Hz"] = seconds * 60;
  }
};

void BM_LogDownload(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Runs runs;
  std::size_t exchanges = 0;
  for (auto _ : state) {
    Bench bench;
    std::vector<std::string> log;
    for (int i = 0; i < records; ++i)
      log.push_back(std::to_string(100000 + i) +
                    ",150311,123456,A,5230.1234,N,01323.5678,E,0.0,93,1,12.5");
    bench.device.setLog(log);
    PaintCounter paints(bench.window->ui->Memo1->viewport());

    // From the menu item to the end call, which gives the actions back.
    QEventLoop loop;
    QObject::connect(bench.window->ui->GpsConfig1, &QAction::enabledChanged, &loop,
                     [&](bool enabled) {
                       if (enabled) loop.quit();
                     });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);  // only when it hangs
    const auto started = Clock::now();
    bench.window->Log1->trigger();
    if (!tovral::CommThread) {
      state.SkipWithError(("the download did not start: " + bench.prompts.failure).c_str());
      break;
    }
    loop.exec();
    const auto took = Clock::now() - started;
    if (tovral::CommThread) {
      state.SkipWithError("the download did not end");
      break;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const std::vector<std::string> lines = bench.device.receivedLines();
    if (lines.size() != static_cast<std::size_t>(records) + 2) {
      state.SkipWithError("the download did not fetch every record");
      break;
    }
    const double programUs = microseconds(took) / static_cast<double>(lines.size());
    bench.device.setLog(log);
    const double bareUs = bench.bareExchanges(lines);
    if (bareUs < 0) {
      state.SkipWithError("the bare client went unanswered");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    runs.add(programUs, bareUs);
    runs.paints += paints.paints;
    runs.seconds += std::chrono::duration<double>(took).count();
    exchanges = lines.size();
  }
  runs.report(state, exchanges);
}
BENCHMARK(BM_LogDownload)->Arg(1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GeneralSettingsRead(benchmark::State& state) {
  Runs runs;
  std::size_t exchanges = 0;
  for (auto _ : state) {
    Bench bench;
    bench.device.loadDemo();
    PaintCounter paints(bench.window->ui->Memo1->viewport());
    CancellingEditor editor;
    // As CfgCMNDClick runs it: on the user-interface thread, the window the host.
    const auto started = Clock::now();
    tovral::runGeneralSettings(*bench.window, editor);
    const auto took = Clock::now() - started;
    const std::vector<std::string> lines = bench.device.receivedLines();
    if (lines.empty() || !bench.prompts.failure.empty()) {
      state.SkipWithError(("the settings were not read: " + bench.prompts.failure).c_str());
      break;
    }
    const double programUs = microseconds(took) / static_cast<double>(lines.size());
    const double bareUs = bench.bareExchanges(lines);
    if (bareUs < 0) {
      state.SkipWithError("the bare client went unanswered");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    runs.add(programUs, bareUs);
    runs.paints += paints.paints;
    runs.seconds += std::chrono::duration<double>(took).count();
    exchanges = lines.size();
  }
  runs.report(state, exchanges);
}
BENCHMARK(BM_GeneralSettingsRead)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The argument is how lines come: 1 one by one, as the modal batches add
// them; else flushes of that many, as the worker hand-over adds them. The
// event loop runs after every 100 lines. A measured block of 10,000 lines ends
// with the frame that shows them.
void BM_MemoAppend(benchmark::State& state) {
  constexpr int kLines = 100000;
  constexpr int kMeasured = 10000;
  const int perCall = static_cast<int>(state.range(0));
  for (auto _ : state) {
    tovral::TFTovral window;
    window.show();
    QApplication::processEvents();
    std::vector<std::string> batch;
    auto addLines = [&](int from, int to) {
      for (int i = from; i < to; i += perCall) {
        batch.clear();
        for (int j = i; j < i + perCall; ++j)
          batch.push_back("<== $LOG," + std::to_string(100000 + j) +
                          ",150311,123456,A,5230.1234,N,01323.5678,E,0.0,93,1,12.5*3c");
        if (perCall == 1)
          window.addMemoLine(batch.front());
        else
          window.addMemoLines(batch);
        if ((i + perCall) % 100 == 0) QApplication::processEvents();
      }
      window.showOutput();
    };
    const auto started = Clock::now();
    addLines(0, kMeasured);
    const auto first = Clock::now() - started;
    addLines(kMeasured, kLines - kMeasured);
    const auto lastStarted = Clock::now();
    addLines(kLines - kMeasured, kLines);
    const auto last = Clock::now() - lastStarted;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    state.counters["first_us_per_line"] = microseconds(first) / kMeasured;
    state.counters["last_us_per_line"] = microseconds(last) / kMeasured;
    state.counters["lines"] = window.ui->Memo1->document()->blockCount();
  }
}
BENCHMARK(BM_MemoAppend)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
