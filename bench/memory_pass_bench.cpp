// The long passes over device memory, against a bare client doing the same
// exchanges on the same line (ExchangeMeasure.h). Each runs the program's
// action on the user-interface thread with the main window as host, as the
// menu items run it, with an editor that confirms what it was shown unchanged,
// so that the read batch and the write batch both run in full; read_* and
// write_* give the two batches on their own.
//
// RecordsReadWrite: 222 records of full width (an id that takes six event
// characters, six of them, a message of 23 characters) in the record memory:
// 1 + 222 * 31 reads and 1 + 222 * 32 writes.
// CommandTable, EventTable: every row of the table (35 and 25, all captioned),
// one read and one write each.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ExchangeMeasure.h"
#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/config/ConfigTables.h"
#include "core/config/TableConfigFlow.h"
#include "core/files/InstalledFiles.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordLists.h"

namespace {

using bench::Bench;
using bench::Clock;
using bench::ProgramRun;

constexpr int kCountAddress = 0x03FF;
constexpr int kFirstRecord = 0x0400;
constexpr int kRecordSize = 32;

// The moment the editor gets the records or rows, and what the device had
// received by then: where the read batch ends and the write batch begins.
struct EditorCall {
  explicit EditorCall(Bench& bench) : bench_(bench) {}

  void happened() {
    at = Clock::now();
    linesRead = bench_.device.receivedLines().size();
    pausedBefore = bench_.window->paused;
    resumed = Clock::now();
  }

  Clock::time_point at, resumed;
  std::size_t linesRead = 0;
  Clock::duration pausedBefore{};

 private:
  Bench& bench_;
};

// The two batches of one pass; the time between them (the editor, and
// counting what the device received) belongs to neither.
ProgramRun passRun(Bench& bench, const EditorCall& call, Clock::time_point started,
                   Clock::time_point ended) {
  ProgramRun run;
  const Clock::duration writePaused = bench.window->paused - call.pausedBefore;
  const Clock::duration read = call.at - started - call.pausedBefore;
  const Clock::duration write = ended - call.resumed - writePaused;
  run.took = read + write;
  const std::size_t lines = bench.device.receivedLines().size();
  run.phases = {{"read", call.linesRead, read}, {"write", lines - call.linesRead, write}};
  return run;
}

class ConfirmingRecordEditor : public tovral::RecordEditor {
 public:
  explicit ConfirmingRecordEditor(EditorCall& call) : call_(call) {}
  bool edit(tovral::RecordLists& records) override {
    call_.happened();
    shown = records.count();
    return true;
  }
  int shown = 0;

 private:
  EditorCall& call_;
};

class ConfirmingTableEditor : public tovral::TableEditor {
 public:
  explicit ConfirmingTableEditor(EditorCall& call) : call_(call) {}
  bool edit(tovral::TableRows& rows) override {
    call_.happened();
    shown = rows.rowCount();
    return true;
  }
  int shown = 0;

 private:
  EditorCall& call_;
};

// Record n: an id of two characters that is none of "01", "02", "03", "ff",
// six event characters and a message of 23, its zero byte at offset 31.
std::string fullRecord(int n) {
  char text[kRecordSize + 1];
  std::snprintf(text, sizeof text, "%c%cEV%04dMessage %03d of 222 full", 'A' + n % 26,
                'A' + n / 26 % 26, n % 10000, n % 1000);
  std::string record(text, kRecordSize - 1);
  record.push_back('\0');
  return record;
}

void fillRecordMemory(Bench& bench) {
  bench.device.setMemory(kCountAddress, static_cast<std::uint8_t>(tovral::MaxRecords));
  for (int n = 0; n < tovral::MaxRecords; ++n)
    bench.device.setMemory(kFirstRecord + kRecordSize * n, fullRecord(n));
}

void BM_RecordsReadWrite(benchmark::State& state) {
  constexpr int kReads = 1 + tovral::MaxRecords * (2 + 6 + 23);
  constexpr int kWrites = 1 + tovral::MaxRecords * (2 + 6 + 23 + 1);
  bench::measureAgainstBare(state, fillRecordMemory, [](Bench& bench) {
    const std::vector<std::uint8_t> before = bench.device.memorySnapshot();
    EditorCall call(bench);
    ConfirmingRecordEditor editor(call);
    // As Edit1Click runs it, with the window's context.
    const tovral::ActionContext context = bench.window->actionContext();
    const auto started = Clock::now();
    const tovral::ActionResult result = tovral::runRecordEditor(context, editor);
    bench.window->showOutput();
    const auto ended = Clock::now();
    ProgramRun run = passRun(bench, call, started, ended);
    run.expectedLines = kReads + kWrites;
    if (!result.done())
      run.error = "the action ended " + tovral::actionEndName(result.end);
    else if (editor.shown != tovral::MaxRecords)
      run.error = "the editor got " + std::to_string(editor.shown) + " records";
    else if (call.linesRead != kReads)
      run.error = "the read batch took " + std::to_string(call.linesRead) + " exchanges";
    else if (bench.device.memorySnapshot() != before)
      run.error = "the records written differ from those read";
    return run;
  });
}
BENCHMARK(BM_RecordsReadWrite)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void captionEveryRow() {
  std::ofstream file(tovral::kLocalisationFile, std::ios::trunc);
  for (const char* section : {"Commands", "Events"}) {
    file << "[" << section << "]\r\n";
    for (int row = 1; row <= tovral::kRowSlots; ++row)
      file << "L" << row << "=Row " << row << "\r\n";
  }
}

void measureTable(benchmark::State& state, int mode) {
  const int rows = tovral::tableCapacity(mode);
  bench::measureAgainstBare(
      state,
      [](Bench& bench) {
        captionEveryRow();
        bench.device.loadDemo();
      },
      [mode, rows](Bench& bench) {
        const std::vector<std::uint8_t> before = bench.device.memorySnapshot();
        EditorCall call(bench);
        ConfirmingTableEditor editor(call);
        // As CfgCMNDClick runs it, with the window's context.
        const tovral::ActionContext context = bench.window->actionContext();
        const auto started = Clock::now();
        const tovral::ActionResult result = tovral::runTableConfig(context, editor, mode);
        bench.window->showOutput();
        const auto ended = Clock::now();
        ProgramRun run = passRun(bench, call, started, ended);
        run.expectedLines = static_cast<std::size_t>(2 * rows);
        if (!result.done())
          run.error = "the action ended " + tovral::actionEndName(result.end);
        else if (editor.shown != rows)
          run.error = "the editor got " + std::to_string(editor.shown) + " rows";
        else if (bench.device.memorySnapshot() != before)
          run.error = "the rows written differ from those read";
        return run;
      });
}

void BM_CommandTable(benchmark::State& state) {
  measureTable(state, tovral::kCommandMode);
}
BENCHMARK(BM_CommandTable)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EventTable(benchmark::State& state) {
  measureTable(state, tovral::kEventMode);
}
BENCHMARK(BM_EventTable)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
