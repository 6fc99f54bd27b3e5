// The terminal against the simulated device on a pseudo-terminal, typing into
// a real memo.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "gui/DisplayText.h"
#include "gui/TermMemo.h"
#include "gui/TermThread.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"

// Readable failure messages for memo texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  constexpr qsizetype kShown = 200;
  *out << text.size() << " characters \"" << text.left(kShown).toStdString()
       << (text.size() > kShown ? "...\"" : "\"");
}
QT_END_NAMESPACE

namespace tovral {
namespace {

constexpr int kSafetyMs = 10000;  // only ever reached when something is broken

// Serves events until done() holds. Short slices, because while the device
// streams there is always another hand-over waiting to be served.
bool waitFor(const std::function<bool()>& done, int timeoutMs = kSafetyMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    (void)QTest::qWaitFor(done, 5);
  }
  return true;
}

// Lines as a device might send them without pause.
std::string streamOfLines(std::size_t size) {
  std::string stream;
  for (int i = 0; stream.size() < size; ++i)
    stream += "$LOG," + std::to_string(i) + ",A,12.5*3c\r\n";
  stream.resize(size);
  return stream;
}

// The main window as the terminal sees it: memo lines and pieces go into the
// real memo.
class TermHost : public ActionHost, public TermView {
 public:
  TermHost(QPlainTextEdit& memo, QStringList& memoBuffer) : memo_(memo), memoBuffer_(memoBuffer) {}
  void addMemoLine(const std::string& bytes) override {
    lines.push_back(bytes);
    memo_.appendPlainText(displayText(bytes));
  }
  void setGaugeMaximum(int) override {}
  void setGaugePosition(int) override {}
  void clearMemo() override {
    memo_.clear();
    ++memoClears;
  }
  void setStatusText(const std::string&) override {}
  void SetActionsEnabled(bool enabled) override { actionsEnabledCalls.push_back(enabled); }
  void setTerminalButtonEnabled(bool) override {}
  void pause(int) override {}
  void ShowReceived(const TypedPiece& piece) override { typeIntoMemo(memo_, memoBuffer_, piece); }

  std::vector<std::string> lines;
  int memoClears = 0;
  std::vector<bool> actionsEnabledCalls;

 private:
  QPlainTextEdit& memo_;
  QStringList& memoBuffer_;
};

class TerminalTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  void TearDown() override {
    stopTerminal();
    EXPECT_TRUE(line.isFree()) << "the terminal gives the line back";
    // A line the device hung up cannot be opened again to look.
    if (!device->hungUp()) {
      EXPECT_TRUE(portClosed()) << "the terminal closes the port";
    }
    DeviceTest::TearDown();
  }

  void start() {
    ASSERT_TRUE(startTerminal(actionContext(host, &prompts), host));
    ASSERT_NE(TermThread, nullptr);
    shown = std::make_unique<QSignalSpy>(TermThread, &TTermThread::pieceShown);
  }
  int bytesShown() const {
    int total = 0;
    for (const auto& call : *shown) total += call.at(0).toInt();
    return total;
  }
  // Sends bytes from the device and waits until the terminal has shown them.
  void receive(const std::string& bytes) {
    const int before = bytesShown();
    device->sendRaw(bytes);
    ASSERT_TRUE(waitFor([&] { return bytesShown() == before + static_cast<int>(bytes.size()); }))
        << "shown " << bytesShown() - before << " of " << bytes.size() << " bytes";
  }
  QString text() const { return memo.toPlainText(); }

  test::ScriptedPrompts prompts;
  QPlainTextEdit memo;
  QStringList memoBuffer;
  TermHost host{memo, memoBuffer};
  std::unique_ptr<QSignalSpy> shown;
};

QString numberedLines(int from, int to) {
  QStringList lines;
  for (int i = from; i <= to; ++i) lines << QString("line %1").arg(i);
  return lines.join('\n');
}

TEST_F(TerminalTest, RunsAt9600OnAFreshMemoAndGivesThePortBackWhenStopped) {
  writeSettings(1, 38400);
  memo.setPlainText("left from before");
  start();
  EXPECT_EQ(device->lineState().baudRate, 9600);
  EXPECT_EQ(host.memoClears, 1);
  EXPECT_EQ(host.actionsEnabledCalls, std::vector<bool>{false});
  EXPECT_TRUE(line.holds(LineUse::Terminal));
  EXPECT_FALSE(portClosed());

  receive("hello");
  EXPECT_EQ(text(), "hello");
  sendTerminalCommand("$RLE");
  ASSERT_TRUE(device->waitForReceived([](const std::string& r) { return r == "$RLE"; }, kSafetyMs));

  stopTerminal();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(line.isFree());
  EXPECT_EQ((host.actionsEnabledCalls), (std::vector<bool>{false, true}));
  EXPECT_EQ(text(), "hello") << "the memo is kept when the terminal stops";
  const ActionResult& result = lastTerminalResult();
  EXPECT_EQ(result.kind, ActionKind::Terminal);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.port, "Com1");
  EXPECT_EQ(result.terminal.bytesReceived, 5u);
  EXPECT_EQ(result.terminal.commandsSent, 1);
  // Every reference is gone: the port can be opened again at once.
  EXPECT_TRUE(portClosed());
  LineLease again = takeLine(LineUse::Configuration);
  EXPECT_TRUE(again.held());
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(TerminalTest, TypesCrAndBackspaceAsKeys) {
  start();
  receive("abc\rde\bf\r\nxy");
  EXPECT_EQ(text(), "abc\ndf\nxy");
  // A backspace in a later piece erases what is already in the memo, across
  // a line break too.
  receive("\b\b\b");
  EXPECT_EQ(text(), "abc\ndf");
  receive("\tz\x01");
  EXPECT_EQ(text(), QString("abc\ndf\tz\\x01"));
  EXPECT_FALSE(memo.textCursor().hasSelection());
  // Other control bytes show escaped, C1 bytes too, and a backspace takes
  // back what one byte put there.
  receive("\x1B[2J\x9B");
  EXPECT_EQ(text(), QString("abc\ndf\tz\\x01\\x1B[2J\\x9B"));
  receive("\b\b!");
  EXPECT_EQ(text(), QString("abc\ndf\tz\\x01\\x1B[2!"));
}

TEST_F(TerminalTest, LongInputIsShownInPiecesOfAtMost255Bytes) {
  start();
  std::string burst;
  for (int i = 0; burst.size() < 1000; ++i) burst += "$LOG," + std::to_string(i) + "*00\r\n";
  burst.resize(1000);
  receive(burst);
  EXPECT_GE(shown->count(), 4);
  for (const auto& call : *shown) EXPECT_LE(call.at(0).toInt(), 255);
  TermTyping typing;
  EXPECT_EQ(text(), displayText(typing.type(burst).text));
}

TEST_F(TerminalTest, AMemoOfMoreThan500LinesIsCutToItsNewest199) {
  struct Case {
    int lines;
    bool finalBreak;
    QString expected;
  };
  const Case cases[] = {
      {500, false, numberedLines(1, 500) + "X"},     {500, true, numberedLines(1, 500) + "\nX"},
      {501, false, numberedLines(303, 501) + "\nX"}, {501, true, numberedLines(303, 501) + "\nX"},
      {900, false, numberedLines(702, 900) + "\nX"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    memo.setPlainText(numberedLines(1, c.lines) + (c.finalBreak ? "\n" : ""));
    receive("X");
    EXPECT_EQ(text(), c.expected);
    if (c.lines > 500) {
      EXPECT_EQ(memoBuffer.size(), 199);
    }
  }
}

TEST_F(TerminalTest, BytesGoAtCharacter65535OrTheEndWhicheverComesFirst) {
  start();
  // The user has put the caret elsewhere and selected something.
  memo.setPlainText("short text");
  QTextCursor elsewhere(memo.document());
  elsewhere.setPosition(2);
  elsewhere.setPosition(5, QTextCursor::KeepAnchor);
  memo.setTextCursor(elsewhere);
  receive("!");
  EXPECT_EQ(text(), "short text!");
  EXPECT_EQ(memo.textCursor().position(), 11);
  EXPECT_FALSE(memo.textCursor().hasSelection());

  // 100 lines of 1000 characters: far longer than 65535, well below 500 lines.
  QString longText;
  for (int i = 0; i < 100; ++i) longText += QString(999, QChar('a' + i % 26)) + "\n";
  memo.setPlainText(longText);
  memo.moveCursor(QTextCursor::Start);
  receive("XYZ");
  EXPECT_EQ(text(), QString(longText).insert(65535, "XYZ"));
  EXPECT_EQ(memo.textCursor().position(), 65538);
  EXPECT_FALSE(memo.textCursor().hasSelection());
}

TEST_F(TerminalTest, ACommandGoesOutExactlyAsTyped) {
  start();
  sendTerminalCommand("$RLE");
  EXPECT_TRUE(
      device->waitForReceived([](const std::string& r) { return r.size() >= 4; }, kSafetyMs));
  EXPECT_EQ(device->received(), "$RLE") << "no CR, LF or checksum is added";

  // Commands handed over in a row are neither lost nor mixed.
  sendTerminalCommand("AB,1");
  sendTerminalCommand("");
  sendTerminalCommand("CD\r\n");
  EXPECT_TRUE(device->waitForReceived(
      [](const std::string& r) { return r.size() >= std::string("$RLEAB,1CD\r\n").size(); },
      kSafetyMs));
  EXPECT_EQ(device->received(), "$RLEAB,1CD\r\n");
}

TEST_F(TerminalTest, CommandsGoOutWhileTheDeviceKeepsSending) {
  start();
  const std::string stream = streamOfLines(400000);
  device->sendRaw(stream);
  ASSERT_TRUE(waitFor([&] { return shown->count() >= 3; }));
  // How much of the stream has been shown when the command reaches the device
  // tells whether the command had to wait for the end of the stream.
  std::atomic<bool> arrived{false}, watched{false};
  std::thread watcher([&] {
    arrived = device->waitForReceived([](const std::string& r) { return r == "$RLE"; }, kSafetyMs);
    watched = true;
  });
  sendTerminalCommand("$RLE");
  EXPECT_TRUE(waitFor([&] { return watched.load(); }));
  const int shownWhenCommandCame = bytesShown();
  watcher.join();
  EXPECT_TRUE(arrived.load());
  EXPECT_LT(shownWhenCommandCame, static_cast<int>(stream.size()));
}

TEST_F(TerminalTest, DoesNotStartWhileAnotherActionHoldsThePort) {
  LineLease holder = takeLine(LineUse::LogDownload);  // as a running log download holds it
  ASSERT_TRUE(holder.held());
  memo.setPlainText("download in progress");
  prompts.answerMessage(PromptButton::Cancel);

  EXPECT_FALSE(startTerminal(actionContext(host, &prompts), host));

  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest warning = prompts.messages()[0].request;
  EXPECT_EQ(warning.text, "Com1 can not be open!");
  EXPECT_EQ(warning.title, "Warning");
  EXPECT_EQ(warning.icon, PromptIcon::Warning);
  EXPECT_EQ(warning.buttons, std::vector<PromptButton>{PromptButton::Cancel});
  EXPECT_TRUE(warning.beep);
  EXPECT_EQ(warning.detail, "The port is held by " + lineUseText(LineUse::LogDownload) + ".");
  EXPECT_EQ(lastTerminalResult().end, ActionEnd::PortUnavailable);
  EXPECT_EQ(lastTerminalResult().advice, warning.detail);
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(line.holds(LineUse::LogDownload));
  EXPECT_EQ(host.memoClears, 0);
  EXPECT_TRUE(host.actionsEnabledCalls.empty());
  EXPECT_EQ(text(), "download in progress");
  // The holder's port still works.
  EXPECT_TRUE(holder.port().write("1\r\n"));
  EXPECT_TRUE(
      device->waitForReceived([](const std::string& r) { return r == "1\r\n"; }, kSafetyMs));
  holder.end();
}

TEST_F(TerminalTest, StoppingWhileAPieceIsStillQueuedShowsIt) {
  start();
  std::mutex mutex;
  std::condition_variable handed;
  bool handing = false;
  QObject::connect(
      TermThread, &TTermThread::handingOver, TermThread,
      [&](int) {
        std::lock_guard lock(mutex);
        handing = true;
        handed.notify_all();
      },
      Qt::DirectConnection);
  device->sendRaw("piece");
  {
    // No events are served here: the window is busy and the piece stays queued.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        handed.wait_for(lock, std::chrono::milliseconds(kSafetyMs), [&] { return handing; }));
  }
  stopTerminal();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(line.isFree());
  EXPECT_EQ(text(), "piece") << "what came before the stop is shown";
  EXPECT_EQ(bytesShown(), 5);
}

TEST_F(TerminalTest, StoppingDuringAnEndlessStreamEndsAtOnce) {
  start();
  const std::string stream = streamOfLines(400000);
  device->sendRaw(stream);
  ASSERT_TRUE(waitFor([&] { return shown->count() >= 5; }));
  stopTerminal();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_LT(bytesShown(), static_cast<int>(stream.size())) << "the stop waited for the stream";
}

TEST_F(TerminalTest, AHangUpIsShownAndTheThreadIdlesUntilStopped) {
  start();
  receive("last words");
  device->hangUp();
  ASSERT_TRUE(waitFor([&] { return !host.lines.empty(); }));
  EXPECT_EQ(host.lines, std::vector<std::string>{"The line was closed."});
  EXPECT_EQ(text(), "last words\nThe line was closed.");

  // Idle means one wake for one event, not a loop going round.
  const int before = TermThread->waitsEnded();
  sendTerminalCommand("$RLE");
  ASSERT_TRUE(waitFor([&] { return host.lines.size() == 2; }));
  EXPECT_EQ(host.lines[1], "The line was closed. The command was not sent.");
  EXPECT_EQ(TermThread->waitsEnded() - before, 1);

  stopTerminal();
  EXPECT_EQ(TermThread, nullptr);
  EXPECT_TRUE(line.isFree());
  EXPECT_EQ(lastTerminalResult().end, ActionEnd::Stopped) << "the line went and did not come back";
  EXPECT_EQ(lastTerminalResult().terminal.bytesReceived, std::string("last words").size());
}

}  // namespace
}  // namespace tovral
