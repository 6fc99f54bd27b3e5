// The line-edit guard on a bare line edit: what each key filter lets through
// by typing, composing and pasting, and the length limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "gui/LineEditGuard.h"

namespace tovral {
namespace {

// A maxLength of 0 means no limit: the rows that use it keep every character their filter accepts.
// start goes in through setText after the guard is installed, then typed goes in key by key.
struct TypingCase {
  const char* legend;
  KeyFilter filter;
  int maxLength;
  const char* start;
  const char* typed;
  bool backspaceAfter;
  const char* result;
};

TEST(LineEditGuard, TypingObeysTheFilterAndTheLimit) {
  const std::vector<TypingCase> cases{
      {"digits", KeyFilter::Digits, 0, "", "1a2.b3-", false, "123"},
      {"digits, backspace passes", KeyFilter::Digits, 0, "", "12", true, "1"},
      {"digits without backspace", KeyFilter::DigitsWithoutBackspace, 0, "", "1a2", true, "12"},
      {"hex keeps the small letter", KeyFilter::HexDigits, 0, "", "1aFgZ", false, "1aF"},
      {"dots anywhere", KeyFilter::DigitsAndDots, 0, "", "1..2x.3 ", false, "1..2.3"},
      {"anything", KeyFilter::None, 0, "", "net.a-B 1", false, "net.a-B 1"},
      {"limit", KeyFilter::None, 4, "", "abcdef", false, "abcd"},
      {"limit counts what the program put in", KeyFilter::Digits, 3, "12345", "6", false, "12345"},
      {"backspace below the limit", KeyFilter::Digits, 3, "12345", "", true, "1234"},
  };
  for (const auto& c : cases) {
    QLineEdit edit;
    LineEditGuard::install(&edit, c.filter, c.maxLength);
    edit.setText(c.start);  // the program's own text is not filtered nor cut
    EXPECT_EQ(edit.text(), c.start) << c.legend;
    // The cursor stands behind the start text with nothing selected, so keys append and Backspace
    // takes the last character: 12345 becomes 1234 although it is still over the limit of 3.
    edit.end(false);
    QTest::keyClicks(&edit, c.typed);
    if (c.backspaceAfter) QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), c.result) << c.legend;
  }
}

TEST(LineEditGuard, ControlKeysAndPastes) {
  QLineEdit edit;
  LineEditGuard::install(&edit, KeyFilter::Digits, 5);
  QApplication::clipboard()->setText("9x8\nsecond line");
  QTest::keyClicks(&edit, "1");
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);  // a control character: discarded
  // Ctrl+A must be discarded too. Had it selected the 1, the paste below would replace it and
  // leave 98 instead of 198.
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "1");
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);  // a paste: the digits of line one
  EXPECT_EQ(edit.text(), "198");
  QApplication::clipboard()->setText("7777");
  // Three of the five places are taken, so two of the four sevens go in and the rest are cut off.
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);  // and no more than fits
  EXPECT_EQ(edit.text(), "19877");
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);  // editing keys pass
  EXPECT_EQ(edit.text(), "9877");

  // Unfiltered, Ctrl+V pastes, within the limit.
  QLineEdit free;
  LineEditGuard::install(&free, KeyFilter::None, 6);
  QApplication::clipboard()->setText("abc-defgh");
  QTest::keyClick(&free, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(free.text(), "abc-de");
  EXPECT_FALSE(free.acceptDrops());
}

TEST(LineEditGuard, ComposedTextObeysTheFilterAndTheLimit) {
  QLineEdit edit;
  LineEditGuard::install(&edit, KeyFilter::Digits, 4);
  auto compose = [&edit](const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&edit, &event);
  };
  compose("12");
  // A commit is taken or refused as a whole: the 3 does not get in without its x, and 345 is
  // dropped because 2 + 3 exceeds 4, where a paste would be cut to fit.
  compose("3x");
  compose("345");
  EXPECT_EQ(edit.text(), "12");
  compose("34");
  EXPECT_EQ(edit.text(), "1234");
}

TEST(LineEditGuard, OneGuardPerEdit) {
  QLineEdit edit;
  EXPECT_EQ(LineEditGuard::of(&edit), nullptr);
  LineEditGuard::install(&edit, KeyFilter::Digits, 3);
  // The second install replaces the first guard at once, as no events run before the children are
  // counted. The keys show whose rules hold: f and a pass as hex digits and 1 exceeds the limit of
  // 2, while the first guard would have kept just the 1.
  LineEditGuard* second = LineEditGuard::install(&edit, KeyFilter::HexDigits, 2);
  EXPECT_EQ(LineEditGuard::of(&edit), second);
  EXPECT_EQ(edit.findChildren<LineEditGuard*>().size(), 1);
  QTest::keyClicks(&edit, "fa1");
  EXPECT_EQ(edit.text(), "fa");
}

}  // namespace
}  // namespace tovral
