// The terminal bar under the memo against the simulated device: what the
// send line puts on the wire, the history and saved commands kept in
// Tovral.ini, and what the memo shows of what arrives with the view switches.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "core/files/IniFile.h"
#include "gui/TermBar.h"
#include "gui/TermMemo.h"
#include "gui/TermThread.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

// The condition is tried before any waiting, and once more after the last round of events, so a
// change made just before the timeout still counts. Events are processed between tries because the
// window can only update when this thread runs them.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class TermBarTest : public test::WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    openWindow();
  }
  // The window is closed before the prompts are checked, so a question raised while closing is
  // caught too.
  void TearDown() override {
    window.reset();
    EXPECT_TRUE(prompts.unexpected().empty());
    WindowDeviceTest::TearDown();
  }

  void openWindow() {
    // Without this reset the new window would be built while the old one still exists, because the
    // assignment destroys the old one last. Closing first also means that the new window reads
    // settings the old one has finished with.
    window.reset();
    window = std::make_unique<TFTovral>();
    window->show();
    // Focus checks and keyboard shortcuts need an active window.
    QApplication::setActiveWindow(window.get());
    // The bar belongs to the window, so this pointer, and any widget taken from it, is dangling
    // after a reopening until it is fetched again.
    bar = window->TermBar;
  }
  // The button toggles: clicked again, it switches the terminal off.
  void terminalOn() {
    window->ui->ToolButton13->click();
    ASSERT_NE(TermThread, nullptr);
  }
  void typeAndEnter(const QString& text) {
    bar->TermLine->setText(text);
    QTest::keyClick(bar->TermLine, Qt::Key_Return);
  }
  // The whole transcript since the last clearTranscript is compared, not just the newest bytes.
  // Tests therefore either clear it or list everything sent so far, and an extra byte makes the
  // check fail.
  bool deviceGot(const std::string& bytes) {
    return device->waitForReceived([&](const std::string& r) { return r == bytes; }, 3000);
  }
  QString memo() const { return window->ui->Memo1->toPlainText(); }

  test::ScriptedPrompts prompts;
  std::unique_ptr<TFTovral> window;
  TTermBar* bar = nullptr;
};

TEST_F(TermBarTest, ShownOnlyWhileTheTerminalIsOn) {
  EXPECT_FALSE(bar->isVisible());
  terminalOn();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->TermLine->hasFocus());
  window->ui->ToolButton13->click();
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(TermBarTest, EachLineEndGoesOnTheWire) {
  EXPECT_EQ(bar->TermLineEnd->currentText(), "CR LF") << "the default";
  terminalOn();
  const struct {
    const char* name;
    std::string wire;
  } cases[] = {{"None", "$RLE"}, {"CR", "$RLE\r"}, {"LF", "$RLE\n"}, {"CR LF", "$RLE\r\n"}};
  for (const auto& c : cases) {
    // Without clearing, the second case would be compared with "$RLE$RLE\r" instead of "$RLE\r".
    device->clearTranscript();
    bar->TermLineEnd->setCurrentText(c.name);
    QTest::keyClicks(bar->TermLine, "$RLE");
    QTest::keyClick(bar->TermLine, Qt::Key_Return);
    EXPECT_TRUE(deviceGot(c.wire)) << c.name << ": " << device->received();
    EXPECT_TRUE(bar->TermLine->text().isEmpty());
  }
  // The last case leaves "CR LF" selected. The fallback differs from it, so a key missing from the
  // file fails the test.
  EXPECT_EQ(IniFile(kSettingsFile).readString("Terminal", "LineEnd", ""), "CR LF");
}

TEST_F(TermBarTest, AddChecksumFramesTheSentenceAndTheReplyIsShown) {
  terminalOn();
  bar->TermChecksum->setChecked(true);
  bar->TermMarks->setChecked(true);
  typeAndEnter("$RDM,1");
  // The sum is the XOR of the characters between "$" and "*": for "RDM,1", 52 ^ 44 ^ 4D ^ 2C ^ 31
  // gives 46 in hex. The line end comes after the checksum and is not part of it.
  ASSERT_TRUE(deviceGot("$RDM,1*46\r\n")) << device->received();
  EXPECT_EQ(device->receivedLines(), std::vector<std::string>{"$RDM,1*46"});
  // The device's answer, "$RDM,<count>*cs", with a sum that holds.
  ASSERT_TRUE(eventually([&] { return memo().startsWith("$RDM,") && memo().endsWith("\n"); }))
      << memo().toStdString();
  // Marks are switched on above, so a missing mark means that the reply's sum was checked and
  // held.
  EXPECT_FALSE(memo().contains("checksum wrong")) << memo().toStdString();

  // A sentence with a "*" of its own goes as written.
  device->clearTranscript();
  typeAndEnter("$RDM,1*00");
  EXPECT_TRUE(deviceGot("$RDM,1*00\r\n")) << device->received();
}

TEST_F(TermBarTest, HistoryWalksUpAndDownAndOutlivesTheWindow) {
  terminalOn();
  for (const char* c : {"$RLE", "$RDM,1", "$RGO"}) typeAndEnter(c);
  ASSERT_TRUE(deviceGot("$RLE\r\n$RDM,1\r\n$RGO\r\n")) << device->received();
  window->ui->ToolButton13->click();

  openWindow();  // a second run reads it back
  terminalOn();
  // Taken after openWindow, since the first window's line edit no longer exists.
  QLineEdit* line = bar->TermLine;
  // This unsent text must survive the walk through the history and come back when Down passes the
  // newest entry.
  QTest::keyClicks(line, "dra");
  const auto key = [&](Qt::Key k) {
    QTest::keyClick(line, k);
    return line->text().toStdString();
  };
  EXPECT_EQ(key(Qt::Key_Up), "$RGO");
  EXPECT_EQ(key(Qt::Key_Up), "$RDM,1");
  EXPECT_EQ(key(Qt::Key_Up), "$RLE");
  EXPECT_EQ(key(Qt::Key_Up), "$RLE") << "the oldest stays";
  EXPECT_EQ(key(Qt::Key_Down), "$RDM,1");
  EXPECT_EQ(key(Qt::Key_Down), "$RGO");
  EXPECT_EQ(key(Qt::Key_Down), "dra") << "back to what was typed";

  // What Up brought back is sent like anything typed.
  device->clearTranscript();
  // The walk ended on the typed text, so one Up reaches the newest entry, "$RGO", again.
  key(Qt::Key_Up);
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_TRUE(deviceGot("$RGO\r\n")) << device->received();
  EXPECT_EQ(IniFile(kSettingsFile).readInteger("TermHistory", "Count", 0), 3)
      << "the same command again is kept once";
}

TEST_F(TermBarTest, TooLongOrForeignTextIsRefusedAndLatin1GoesAsItsBytes) {
  terminalOn();
  prompts.answerMessage(PromptButton::Ok);
  // One character above the limit; 255 are accepted further down.
  typeAndEnter(QString(256, QChar('A')));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.icon, PromptIcon::Warning);
  EXPECT_NE(prompts.messages()[0].request.text.find("at most 255"), std::string::npos);
  EXPECT_EQ(bar->TermLine->text().size(), 256) << "kept for mending";

  prompts.answerMessage(PromptButton::Ok);
  typeAndEnter(QString::fromUtf8("price 5\xe2\x82\xac"));  // the euro sign is not Latin-1
  ASSERT_EQ(prompts.messages().size(), 2u);

  // 255 characters go; the refused ones never reached the device.
  typeAndEnter(QString(255, QChar('B')));
  // Each pair of UTF-8 bytes is one character below U+0100: C3 A9 becomes the single byte E9 on
  // the wire and C2 B0 becomes B0.
  typeAndEnter(QString::fromUtf8("$T,\xc3\xa9\xc2\xb0"));
  // The transcript is not cleared in this test, so an exact match also shows that neither refused
  // text sent anything.
  ASSERT_TRUE(deviceGot(std::string(255, 'B') + "\r\n$T,\xe9\xb0\r\n")) << device->received();
  EXPECT_NE(bar->TermLine->placeholderText().indexOf("Latin-1"), -1);
}

TEST_F(TermBarTest, SavedCommandsSendByClickAndByKeyAndAreKept) {
  terminalOn();
  // The arrays count from 0 and the places from 1: index 1 is "Saved command 2", sent with Ctrl+2,
  // and has the key 2 in savedCommands() and in the ini file.
  EXPECT_FALSE(bar->TermSaved[1]->isVisible()) << "an empty place shows no button";
  prompts.answerInput(std::string("$RDM,1"));
  bar->SetSaved[1]->trigger();
  ASSERT_TRUE(bar->TermSaved[1]->isVisible());
  EXPECT_EQ(prompts.inputCaptions(), std::vector<std::string>{"Saved command 2"});

  bar->TermChecksum->setChecked(true);
  // The checksum is added on sending. The saved command itself stays "$RDM,1", as the second
  // window shows below.
  bar->TermSaved[1]->click();
  ASSERT_TRUE(deviceGot("$RDM,1*46\r\n")) << device->received();
  QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(deviceGot("$RDM,1*46\r\n$RDM,1*46\r\n")) << device->received();
  // Nothing is checked right here; bytes sent by this key, or by the one pressed with the terminal
  // off, would spoil the exact comparison after the reopening.
  QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);  // empty: nothing
  window->ui->ToolButton13->click();

  // Off, the keys send nothing; a second window has the command.
  QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
  openWindow();
  EXPECT_EQ(bar->savedCommands().at(2), "$RDM,1");
  EXPECT_TRUE(bar->TermChecksum->isChecked());
  terminalOn();
  bar->TermSaved[1]->click();
  ASSERT_TRUE(deviceGot("$RDM,1*46\r\n$RDM,1*46\r\n$RDM,1*46\r\n")) << device->received();

  // An empty answer clears the place.
  prompts.answerInput(std::string());
  bar->SetSaved[1]->trigger();
  EXPECT_FALSE(bar->TermSaved[1]->isVisible());
  // The fallback "x" tells a stored empty value from a missing key.
  EXPECT_EQ(IniFile(kSettingsFile).readString("TermCommands", "2", "x"), "");
}

TEST_F(TermBarTest, HexViewWithTimeStampsOfAKnownStream) {
  // The switches are set before the terminal starts, so they hold from the first byte on.
  bar->TermHex->setChecked(true);
  bar->TermStamps->setChecked(true);
  terminalOn();
  device->sendRaw("$RDM,1*46\r\nok");
  // The hex view shows CR and LF as 0D 0A and breaks the line after them. "ok" has no line end
  // yet, but is already shown with a stamp of its own.
  const QRegularExpression shown(
      "^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d 24 52 44 4D 2C 31 2A 34 36 0D 0A\n"
      "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d 6F 6B$");
  EXPECT_TRUE(eventually([&] { return shown.match(memo()).hasMatch(); })) << memo().toStdString();

  // Back to text: a new line, stamped, and the text view's rules.
  bar->TermHex->setChecked(false);
  device->sendRaw("x\ty\r\n");
  // The leading line break is the point: "ok" was left unfinished, and the text must not be
  // appended to it.
  const QRegularExpression text("\n\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d x\ty\n$");
  EXPECT_TRUE(eventually([&] { return text.match(memo()).hasMatch(); })) << memo().toStdString();
  EXPECT_EQ(IniFile(kSettingsFile).readInteger("Terminal", "TimeStamps", 0), 1);
  // Both fallbacks are the opposite of the expected value, so neither check can pass on a missing
  // key.
  EXPECT_EQ(IniFile(kSettingsFile).readInteger("Terminal", "HexView", 1), 0);
}

TEST_F(TermBarTest, AWrongChecksumIsMarkedAGoodOneNot) {
  bar->TermMarks->setChecked(true);
  terminalOn();
  // The sum of "RDM,1" is 46, so the first line is marked and the second is not. The third has no
  // "$" and is not judged, whatever follows its star.
  device->sendRaw("$RDM,1*47\r\n$RDM,1*46\r\nno sentence*47\r\n");
  EXPECT_TRUE(eventually([&] {
    return memo() == "$RDM,1*47 [checksum wrong]\n$RDM,1*46\nno sentence*47\n";
  })) << memo().toStdString();
}

TEST_F(TermBarTest, EverythingOffShowsWhatTheMemoAlwaysShowed) {
  // The stream mixes a backspace, an escape sequence, a tab, lone carriage returns and a byte
  // above 7F. Its sentence has a wrong sum, so a mark would show up if marking were on.
  const std::string stream = "ab\bc\x1b[2J\t$RDM,1*47\r\n\r\rz\xe9";
  QPlainTextEdit reference;
  QStringList buffer;
  TermTyping typing;
  // The reference memo gets the stream in one piece straight through the typing code. The window
  // may receive it in several pieces and must still end with the same text.
  typeIntoMemo(reference, buffer, typing.type(stream));

  terminalOn();
  device->sendRaw(stream);
  EXPECT_TRUE(eventually([&] { return memo() == reference.toPlainText(); }))
      << memo().toStdString() << " / " << reference.toPlainText().toStdString();
}

}  // namespace
}  // namespace tovral
