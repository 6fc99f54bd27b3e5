// How fast the terminal types received bytes into the memo, against a device
// that sends without pause at 115200 bit/s: 11520 bytes a second. A
// line_ratio above 1 means the terminal keeps up with such a device.
//
// ShowReceived/*: line time of the given seconds, 255-byte pieces typed into a
// shown memo (offscreen), the event loop run after each piece as between two
// hand-overs. EndToEnd: the same minute sent by the simulated device at once,
// through the pseudo-terminal, the terminal thread and its hand-overs; the
// longest gap between two ticks of a 5 ms timer shows whether the window stays
// responsive meanwhile. The */HexStamps cases show the same bytes in hex view
// with a time stamp at the start of each line (and wrong checksums marked).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PeakMemory.h"
#include "core/action/ActionContext.h"
#include "core/action/ActionHost.h"
#include "core/action/LineOwner.h"
#include "core/action/Prompts.h"
#include "core/files/InstalledFiles.h"
#include "core/terminal/TermAnnotate.h"
#include "devsim/Device.h"
#include "gui/TermMemo.h"
#include "gui/TermThread.h"

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;  // 8 data bits, start and stop bit
constexpr std::size_t kSecond = static_cast<std::size_t>(kLineBytesPerSecond);
constexpr std::size_t kOneMinute = kSecond * 60;

// What a tracker sends: sentences of 60 to 70 characters, CR LF ended.
std::string sentences(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i)
    out += "$LOG," + std::to_string(100000 + i) +
           ",150311,123456,A,5230.1234,N,01323.5678,E,0.0,93,1,12.5*3c\r\n";
  out.resize(size);
  return out;
}

// The same bytes without a line break: one line that only grows.
std::string unbrokenText(std::size_t size) {
  std::string out;
  while (out.size() < size) out += "0123456789ABCDEF:=*$,.";
  out.resize(size);
  return out;
}

void report(benchmark::State& state, std::size_t bytes, double seconds) {
  const double rate = static_cast<double>(bytes) / seconds;
  state.counters["bytes_per_s"] = rate;
  state.counters["line_ratio"] = rate / kLineBytesPerSecond;
  bench::reportPeakMemory(state);
}

constexpr tovral::ReceivedViewOptions kHexStamps{true, true, true};

void showReceived(benchmark::State& state, const std::string& stream,
                  const tovral::ReceivedViewOptions& options = {}) {
  constexpr std::size_t kPiece = tovral::TTermThread::kPieceSize;
  bench::resetPeakMemory();
  for (auto _ : state) {
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.resize(605, 330);
    memo.show();
    QStringList memoBuffer;
    tovral::TermTyping typing;
    tovral::ReceivedView view;
    QApplication::processEvents();
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < stream.size(); at += kPiece) {
      const std::string piece = stream.substr(at, kPiece);
      // As the terminal thread does: the view only when a switch is on.
      tovral::typeIntoMemo(
          memo, memoBuffer,
          typing.type(options.any() ? view.show(piece, options, tovral::localTimeOfDayMs())
                                    : piece));
      QApplication::processEvents();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(took.count());
    report(state, stream.size(), took.count());
    benchmark::DoNotOptimize(memo.document()->characterCount());
  }
}

// The argument is the line time sent, in seconds.
void BM_ShowReceived_Sentences(benchmark::State& state) {
  showReceived(state, sentences(kSecond * static_cast<std::size_t>(state.range(0))));
}
void BM_ShowReceived_HexStamps(benchmark::State& state) {
  showReceived(state, sentences(kSecond * static_cast<std::size_t>(state.range(0))), kHexStamps);
}
void BM_ShowReceived_NoLineBreaks(benchmark::State& state) {
  showReceived(state, unbrokenText(kSecond * static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ShowReceived_Sentences)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowReceived_HexStamps)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Without line breaks the memo is never cut and one line only grows; every
// insert lays that line out anew, so the rate falls as the line grows.
BENCHMARK(BM_ShowReceived_NoLineBreaks)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

class QuietHost : public tovral::ActionHost, public tovral::TermView {
 public:
  QuietHost(QPlainTextEdit& memo, QStringList& memoBuffer) : memo_(memo), memoBuffer_(memoBuffer) {}
  void addMemoLine(const std::string& bytes) override {
    memo_.appendPlainText(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  void setGaugeMaximum(int) override {}
  void setGaugePosition(int) override {}
  void clearMemo() override { memo_.clear(); }
  void setStatusText(const std::string&) override {}
  void SetActionsEnabled(bool) override {}
  void setTerminalButtonEnabled(bool) override {}
  void pause(int) override {}
  void ShowReceived(const tovral::TypedPiece& piece) override {
    tovral::typeIntoMemo(memo_, memoBuffer_, piece);
  }

 private:
  QPlainTextEdit& memo_;
  QStringList& memoBuffer_;
};

// Any question means the set-up failed; answer it without a window.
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

void endToEnd(benchmark::State& state, const tovral::ReceivedViewOptions& options) {
  const std::string stream = sentences(kOneMinute);
  // One per process, so that two benchmark programs may run side by side.
  const auto work = std::filesystem::temp_directory_path() /
                    ("tovral-bench-terminal-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  const std::string settingsFile = (work / tovral::kSettingsFile).string();
  NoPrompts prompts;

  bench::resetPeakMemory();
  for (auto _ : state) {
    devsim::Device device;
    device.start();
    // Com1 is the simulated device, as a user would set it in Settings.
    std::ofstream(settingsFile, std::ios::trunc)
        << "[Port]\r\nCom=1\r\n[Devices]\r\nCom1=" << device.linePath() << "\r\n";
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.resize(605, 330);
    memo.show();
    QStringList memoBuffer;
    QuietHost host(memo, memoBuffer);
    tovral::LineOwner lineOwner;
    tovral::ActionContext context(lineOwner, host, &prompts);
    context.port.settingsFile = settingsFile;
    if (!tovral::startTerminal(context, host, options)) {
      state.SkipWithError(("the terminal did not start: " + prompts.failure).c_str());
      break;
    }
    std::size_t shown = 0;
    QEventLoop loop;
    QObject::connect(tovral::TermThread, &tovral::TTermThread::pieceShown, &loop, [&](int bytes) {
      shown += static_cast<std::size_t>(bytes);
      if (shown >= stream.size()) loop.quit();
    });
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    QTimer safety;  // only fires when the terminal has stalled
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);

    const auto started = std::chrono::steady_clock::now();
    sinceTick.start();
    ticker.start();
    safety.start(120000);
    device.sendRaw(stream);
    loop.exec();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    ticker.stop();
    tovral::stopTerminal();
    if (shown < stream.size()) {
      state.SkipWithError("the terminal stalled");
      break;
    }
    state.SetIterationTime(took.count());
    report(state, stream.size(), took.count());
    state.counters["longest_ui_gap_ms"] = static_cast<double>(longestGapMs);
  }

  std::filesystem::remove_all(work);
}
void BM_EndToEnd(benchmark::State& state) {
  endToEnd(state, {});
}
void BM_EndToEnd_HexStamps(benchmark::State& state) {
  endToEnd(state, kHexStamps);
}
BENCHMARK(BM_EndToEnd)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd_HexStamps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
