// The device actions at the wire's pace: the core's own flows (general
// settings, records) with scripted editors against the simulated device on
// its pseudo-terminal, the device keeping the pace of a 9600 bit/s wire
// (TOVRAL_BENCH_PACE says otherwise), so that the figure is what a
// technician waits. Each case runs the full write (every byte of the batch,
// as the device has always been written) and the changed-only write (the
// bytes that differ from what the action read, and those it did not read).
//
//   OneSetting        the demo's settings with one setting changed (test time)
//   OneRecordMessage  twenty records, one message changed
//   FullRecords       a unit with no records given 222 of full width (every
//                     message 23 characters, every id one of six event
//                     characters): nothing is read but the count, so both
//                     modes write all 7105 bytes
//
// Counters:
//   exchanges       what went over the line, as the device's transcript holds it
//   seconds         the session on the clock: from the call of the flow to its end
//   wire_s          the least time the wire allows those exchanges: each
//                   request and its reply at ten bits a byte, from the transcript
//   pause_s         the flow's fixed settling pause before the write batch
//                   (300 ms), which the device asks for: no faster program
//                   could leave it out
//   least_s         wire_s + pause_s
//   ratio_to_least  seconds / least_s (goal: at most 1.05)
//   ratio_to_full   changed-only only: its seconds / the full write's of the
//                   same case measured before it in this run (goal for the
//                   two small edits: at most 0.55)
//   extra_ms        per exchange, what the session took beyond least_s
//   bare_extra_ms   the same for a bare client that sends the session's first
//                   200 requests again, one at a time (purge, write, wait for
//                   the line feed, take): what the device's pace and the
//                   pseudo-terminal add by themselves, the floor under extra_ms
//   memo_lines      what the flow gave the host's memo (counted, not shown:
//                   what a window adds is the exchange benchmark's affair)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/action/ActionHost.h"
#include "core/action/LineOwner.h"
#include "core/action/Prompts.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/files/InstalledFiles.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordTransfer.h"
#include "core/serial/SerialPort.h"
#include "devsim/Device.h"
#include "devsim/WireTime.h"

namespace {

using Clock = std::chrono::steady_clock;

int pace() {
  const char* text = std::getenv("TOVRAL_BENCH_PACE");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 9600;
}

// The window's part, without a window: memo lines counted, the pause kept.
class QuietHost : public tovral::ActionHost {
 public:
  void addMemoLine(const std::string&) override { ++memoLines; }
  void setGaugeMaximum(int) override {}
  void setGaugePosition(int) override {}
  void clearMemo() override {}
  void setStatusText(const std::string&) override {}
  void SetActionsEnabled(bool) override {}
  void setTerminalButtonEnabled(bool) override {}
  void pause(int milliseconds) override {
    pausedMs += milliseconds;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  long memoLines = 0;
  int pausedMs = 0;
};

// No question belongs in these sessions: one asked means the set-up failed.
class NoPrompts : public tovral::Prompts {
 public:
  tovral::PromptButton message(const tovral::MessageRequest& request) override {
    failure = request.text + " " + request.detail;
    return tovral::PromptButton::Cancel;
  }
  std::optional<std::string> fileName(const tovral::FileRequest&) override { return {}; }
  std::optional<std::string> inputText(const std::string&, const std::string&,
                                       const std::string&) override {
    return {};
  }
  std::string failure;
};

class SettingsEditor : public tovral::GeneralSettingsEditor {
 public:
  explicit SettingsEditor(std::function<void(tovral::GeneralSettingsForm&)> change)
      : change_(std::move(change)) {}
  bool edit(tovral::GeneralSettingsForm& form) override {
    change_(form);
    return true;
  }

 private:
  std::function<void(tovral::GeneralSettingsForm&)> change_;
};

class RecordEditor : public tovral::RecordEditor {
 public:
  explicit RecordEditor(std::function<void(tovral::RecordLists&)> change)
      : change_(std::move(change)) {}
  bool edit(tovral::RecordLists& records) override {
    change_(records);
    return true;
  }

 private:
  std::function<void(tovral::RecordLists&)> change_;
};

// A folder of its own whose Tovral.ini points Com1 at the device.
struct Unit {
  Unit() {
    char name[] = "/tmp/tovral-wire-pace-XXXXXX";
    folder = ::mkdtemp(name);
    device.start();
    std::ofstream(folder + "/" + tovral::kSettingsFile, std::ios::trunc)
        << "[Port]\r\nCom=1\r\nBaudRate=9600\r\n[Devices]\r\nCom1=" << device.linePath() << "\r\n";
  }
  ~Unit() {
    device.stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  tovral::ActionContext context(bool changedOnly) {
    tovral::ActionContext c(line, host, &prompts);
    c.port.settingsFile = folder + "/" + tovral::kSettingsFile;
    c.captionsFile = folder + "/" + tovral::kLocalisationFile;
    c.changedOnly = changedOnly;
    return c;
  }

  std::string folder;
  devsim::Device device;
  tovral::LineOwner line;
  QuietHost host;
  NoPrompts prompts;
};

// Twenty records as a unit in use holds them: the ids of the demo's kinds,
// so that some records own two, some four and some six event characters.
tovral::RecordLists twentyRecords() {
  const char* ids[] = {"01", "01", "02", "03", "04", "ff", "05", "06", "07", "08"};
  const char* messages[] = {"Alarm zone 1", "Alarm zone 2",   "Power failure", "Power restored",
                            "Battery low",  "Armed by user",  "Disarmed",      "Speed over 90",
                            "Door open",    "Door closed",    "Alarm zone 3",  "Alarm zone 4",
                            "Tamper",       "Tamper cleared", "GPRS lost",     "GPRS back",
                            "Test call",    "Panic button",   "Engine on",     "Engine off"};
  tovral::RecordLists records;
  for (int n = 0; n < 20; ++n) {
    const std::string id = ids[n % 10];
    std::string events;
    for (int e = 0; e < tovral::eventsWidth(id); e += 2) {
      events.push_back(static_cast<char>('A' + n));
      events.push_back(static_cast<char>('1' + e / 2));
    }
    records.append({id, events, messages[n]});
  }
  return records;
}

// 222 records of full width: ids that own six event characters, messages of
// 23 characters.
tovral::RecordLists fullRecords() {
  tovral::RecordLists records;
  for (int n = 0; n < tovral::MaxRecords; ++n) {
    char id[3], message[32];
    std::snprintf(id, sizeof id, "%02d", 4 + n % 90);
    std::snprintf(message, sizeof message, "Zone %03d alarm, call U1", n + 1);
    records.append({id, "A1B2C3", message});
  }
  return records;
}

void putRecords(devsim::Device& device, const tovral::RecordLists& records) {
  for (const tovral::RecordWrite& w : tovral::recordsWritePlan(records))
    device.setMemory(w.address, w.value);
}

void emptyRecordMemory(devsim::Device& device) {
  device.setMemory(tovral::kRecordCountAddress, std::uint8_t{0});
  device.setMemory(tovral::kFirstRecordAddress,
                   std::string(tovral::kRecordSize * tovral::MaxRecords, '\0'));
}

struct Session {
  double seconds = 0;
  int exchanges = 0;
  double wire = 0;
  double pause = 0;
  long memoLines = 0;
  double bareExtra = 0;  // seconds per exchange
  std::string error;
};

constexpr std::size_t kBareExchanges = 200;

// The first requests again from a bare client on the same line, at the same
// pace: seconds per exchange beyond their wire time, or below zero when one
// went unanswered.
double bareExtraSeconds(const devsim::Device& device, const std::vector<std::string>& requests) {
  tovral::OpenFailure failure;
  std::unique_ptr<tovral::SerialPort> port(tovral::SerialPort::open(device.linePath(), failure));
  if (!port) return -1;
  port->configure({9600, 8, 0, 0});
  const std::size_t n = std::min(requests.size(), kBareExchanges);
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    port->purge();
    port->write(requests[i] + "\r\n");
    if (port->wait('\n', 5000) != tovral::WaitResult::Ready) return -1;
    bytes += requests[i].size() + 2 + port->take(tovral::kLineCapacity).size();
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  return n ? (took - devsim::wireSeconds(bytes, pace())) / static_cast<double>(n) : 0;
}

// One session of the flow at the wire's pace, on a device that prepare()
// has just given its content.
Session measure(bool changedOnly, const std::function<void(devsim::Device&)>& prepare,
                const std::function<tovral::ActionResult(const tovral::ActionContext&)>& run) {
  Unit unit;
  prepare(unit.device);
  unit.device.setPace(pace());
  const tovral::ActionContext context = unit.context(changedOnly);
  const auto start = Clock::now();
  const tovral::ActionResult result = run(context);
  Session s;
  s.seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::size_t bytes = unit.device.sent().size();
  std::vector<std::string> requests;
  for (const std::string& line : unit.device.receivedLines()) {
    if (line == "1") continue;  // the keep-alive takes no reply and waits for none
    bytes += line.size() + 2;   // with its CR LF
    requests.push_back(line);
  }
  s.exchanges = static_cast<int>(requests.size());
  s.wire = devsim::wireSeconds(bytes, pace());
  s.pause = unit.host.pausedMs / 1000.0;
  s.memoLines = unit.host.memoLines;
  if (!result.done())
    s.error = "the action ended " + tovral::actionEndName(result.end);
  else if (!unit.prompts.failure.empty())
    s.error = "asked: " + unit.prompts.failure;
  else if (s.exchanges != result.exchanges)
    s.error = "the line carried " + std::to_string(s.exchanges) + " exchanges, the result says " +
              std::to_string(result.exchanges);
  if (!s.error.empty()) return s;
  s.bareExtra = bareExtraSeconds(unit.device, requests);
  if (s.bareExtra < 0) s.error = "the bare client went unanswered";
  return s;
}

std::map<std::string, double> fullSeconds;

void report(benchmark::State& state, const std::string& name, bool changedOnly,
            const std::function<void(devsim::Device&)>& prepare,
            const std::function<tovral::ActionResult(const tovral::ActionContext&)>& run) {
  Session s;
  for (auto _ : state) {
    s = measure(changedOnly, prepare, run);
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      return;
    }
    state.SetIterationTime(s.seconds);
  }
  if (!changedOnly) fullSeconds[name] = s.seconds;
  state.counters["exchanges"] = s.exchanges;
  state.counters["seconds"] = s.seconds;
  state.counters["wire_s"] = s.wire;
  state.counters["pause_s"] = s.pause;
  state.counters["least_s"] = s.wire + s.pause;
  state.counters["ratio_to_least"] = s.seconds / (s.wire + s.pause);
  state.counters["extra_ms"] = (s.seconds - s.wire - s.pause) / s.exchanges * 1000;
  state.counters["bare_extra_ms"] = s.bareExtra * 1000;
  state.counters["memo_lines"] = static_cast<double>(s.memoLines);
  if (changedOnly && fullSeconds.count(name))
    state.counters["ratio_to_full"] = s.seconds / fullSeconds[name];
}

void OneSetting(benchmark::State& state, bool changedOnly) {
  report(
      state, "OneSetting", changedOnly, [](devsim::Device& d) { d.loadDemo(); },
      [](const tovral::ActionContext& context) {
        SettingsEditor editor([](tovral::GeneralSettingsForm& form) { form.text("e_TT") = "200"; });
        return tovral::runGeneralSettings(context, editor);
      });
}

void OneRecordMessage(benchmark::State& state, bool changedOnly) {
  report(
      state, "OneRecordMessage", changedOnly,
      [](devsim::Device& d) {
        d.loadDemo();
        emptyRecordMemory(d);
        putRecords(d, twentyRecords());
      },
      [](const tovral::ActionContext& context) {
        RecordEditor editor([](tovral::RecordLists& r) { r.setMessage(9, "Door shut"); });
        return tovral::runRecordEditor(context, editor);
      });
}

void FullRecords(benchmark::State& state, bool changedOnly) {
  report(
      state, "FullRecords", changedOnly,
      [](devsim::Device& d) {
        d.loadDemo();
        emptyRecordMemory(d);
      },
      [](const tovral::ActionContext& context) {
        RecordEditor editor([](tovral::RecordLists& r) { r = fullRecords(); });
        return tovral::runRecordEditor(context, editor);
      });
}

// Full first: the changed-only run of a case is measured against it.
BENCHMARK_CAPTURE(OneSetting, full, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OneSetting, changed_only, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OneRecordMessage, full, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(OneRecordMessage, changed_only, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullRecords, full, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullRecords, changed_only, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
