// What the program adds to each device exchange, against a bare client doing
// the same exchanges on the same line (ExchangeMeasure.h).
//
// LogDownload: the real download (worker thread, hand-overs, output file) of
// a log of records, erase question answered No. GeneralSettingsRead: the real
// general-settings action on the user-interface thread, with an editor that
// cancels, so only its read batch runs.
//
// MemoAppend: 100,000 memo lines added to the shown window, one by one as the
// modal batches add them and in flushes of 100 as the worker hand-over adds
// them; first_us_per_line and last_us_per_line are the cost per line of the
// first and the last 10,000 lines.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "ExchangeMeasure.h"
#include "PeakMemory.h"
#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/config/GeneralSettingsFlow.h"
#include "gui/CommThread.h"
#include "gui/UTovral.h"
#include "ui_UTovral.h"

namespace {

using bench::Bench;
using bench::Clock;
using bench::ProgramRun;

class CancellingEditor : public tovral::GeneralSettingsEditor {
 public:
  bool edit(tovral::GeneralSettingsForm&) override { return false; }
};

std::vector<std::string> logRecords(int count) {
  std::vector<std::string> log;
  for (int i = 0; i < count; ++i)
    log.push_back(std::to_string(100000 + i) +
                  ",150311,123456,A,5230.1234,N,01323.5678,E,0.0,93,1,12.5");
  return log;
}

void BM_LogDownload(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::vector<std::string> log = logRecords(records);
  bench::measureAgainstBare(
      state, [&](Bench& bench) { bench.device.setLog(log); },
      [&](Bench& bench) {
        ProgramRun run;
        run.expectedLines = static_cast<std::size_t>(records) + 2;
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
          run.error = "the download did not start: " + bench.prompts.failure;
          return run;
        }
        loop.exec();
        run.took = Clock::now() - started;
        if (tovral::CommThread) run.error = "the download did not end";
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return run;
      });
}
BENCHMARK(BM_LogDownload)->Arg(1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GeneralSettingsRead(benchmark::State& state) {
  bench::measureAgainstBare(
      state, [](Bench& bench) { bench.device.loadDemo(); },
      [](Bench& bench) {
        ProgramRun run;
        run.expectedLines = 255;
        CancellingEditor editor;
        // As CfgCMNDClick runs it: on the user-interface thread, with the
        // window's context, the window the host.
        const tovral::ActionContext context = bench.window->actionContext();
        const auto started = Clock::now();
        const tovral::ActionResult result = tovral::runGeneralSettings(context, editor);
        bench.window->showOutput();
        run.took = Clock::now() - started - bench.window->paused;
        if (result.end != tovral::ActionEnd::Cancelled)
          run.error = "the action ended " + tovral::actionEndName(result.end) + ", not cancelled";
        return run;
      });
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
  bench::resetPeakMemory();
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
    state.counters["first_us_per_line"] = bench::microseconds(first) / kMeasured;
    state.counters["last_us_per_line"] = bench::microseconds(last) / kMeasured;
    state.counters["lines"] = window.ui->Memo1->document()->blockCount();
  }
  bench::reportPeakMemory(state);
}
BENCHMARK(BM_MemoAppend)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
