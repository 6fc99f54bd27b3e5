// The General settings dialog as the user meets it: layout, range labels,
// key filters, the check on leaving a field, "Save?" with the commit, and
// .gcf files. Modal questions are answered by script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/config/GeneralSettingsForm.h"
#include "gui/LineEditGuard.h"
#include "gui/UGpsDlg.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;

// Drives a real, visible dialog by mouse, keyboard and public methods, then compares the widgets,
// the recorded prompts and the files written. Widgets are found by object name through w(), e()
// and button(). The check of a field runs from the event queue after the focus has moved, so a
// test calls settle() before it looks at the outcome. Answers to questions are queued in prompts
// before the step that asks. A confirmed OK fills committedForm(); until then it equals a default
// GeneralSettingsForm.
class GpsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  // Also called in the middle of a test to start over with a new dialog; widget pointers taken
  // from the previous one are dangling afterwards. The fatal check returns from open() only, so
  // the calling test goes on after a failure here.
  void open() {
    dlg = std::make_unique<TGpsDlg>(nullptr);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }

  template <class W = QLineEdit>
  W* w(const char* name) const {
    // The search covers all descendants, on hidden pages too. A fatal assertion is not possible in
    // a function that returns a value, so a wrong name is reported and null is returned; a caller
    // that dereferences it crashes right after the report.
    W* widget = dlg->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* e(const char* name) const { return w<QLineEdit>(name); }
  QPushButton* button(const char* name) const { return w<QPushButton>(name); }

  // A widget on a page that is not shown cannot hold the keyboard focus, so enter() calls this
  // before setFocus(). A widget that lies on no page leaves the current page as it is.
  void showPageOf(QWidget* field) {
    auto* pages = w<QTabWidget>("PageControl1");
    for (int i = 0; i < pages->count(); ++i)
      if (pages->widget(i)->isAncestorOf(field)) pages->setCurrentIndex(i);
  }

  // Puts the focus into a field as a click would.
  void enter(QLineEdit* field) {
    showPageOf(field);
    field->setFocus(Qt::MouseFocusReason);
    settle();
  }

  // Lets deferred work (the check after a change of focus) run.
  static void settle() {
    // Handling one deferred event can queue another, for example when a check moves the focus
    // back, so the queue is run several times.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Values within every range, so that OK is not refused for them.
  void fillValidNumbers() {
    // These ten are the rows of kFieldRows with a range other than 0, and 1 lies in each of their
    // ranges, from (0..9) to (1..65535). They start out empty, which the check refuses with
    // "Invalid format!".
    for (const char* name :
         {"e_Rt", "e_Siz", "e_TT", "e_Bl", "e_bn", "e__TfCID", "e_112", "e_113", "e_114", "e_115"})
      e(name)->setText("1");
  }

  // Holds the texts since the start of the test, not since the last open(), because prompts
  // outlives the single dialog.
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : prompts.messages()) out.push_back(m.request.text);
    return out;
  }

  // The order matters on destruction: dlg goes first, while the prompts and the directory it works
  // with still exist.
  TempWorkDir dir;
  ScriptedPrompts prompts;
  std::unique_ptr<TGpsDlg> dlg;
};

// --- layout -------------------------------------------------------------------

TEST_F(GpsDlgTest, WindowPagesAndButtons) {
  EXPECT_EQ(dlg->objectName(), "GpsDlg");
  EXPECT_EQ(dlg->windowTitle(), "General settings");
  EXPECT_EQ(dlg->size(), QSize(587, 574));
  // Equal minimum and maximum mean that the user cannot resize the window, which is why the
  // captions are measured below.
  EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
  auto* pages = w<QTabWidget>("PageControl1");
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->widget(0)->objectName(), "TGeneral");
  EXPECT_EQ(pages->tabText(0), "General settings");
  EXPECT_EQ(pages->widget(1)->objectName(), "TOnLin");
  EXPECT_EQ(pages->tabText(1), "OnLine settings");
  // The second page is the one in front at the start, so tests on fields of TGeneral have to
  // switch pages first, as enter() does.
  EXPECT_EQ(pages->currentIndex(), 1);

  EXPECT_EQ(button("BitBtn1")->text(), "Load");
  EXPECT_EQ(button("BitBtn2")->text(), "Save");
  EXPECT_EQ(button("OKBtn")->text(), "OK");
  EXPECT_EQ(button("CancelBtn")->text(), "Cancel");
  EXPECT_TRUE(button("OKBtn")->isDefault());
  // Tab order: OK, Cancel, Load, Save, then the page control (its tab bar).
  button("OKBtn")->setFocus(Qt::TabFocusReason);
  // Each Tab goes to whatever widget has the focus at that moment, so the loop follows the real
  // chain and a wrong link shows at the first button that differs.
  for (const char* next : {"CancelBtn", "BitBtn1", "BitBtn2"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(next)) << next;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(pages->isAncestorOf(QApplication::focusWidget()) &&
              !w<QWidget>("TOnLin")->isAncestorOf(QApplication::focusWidget()));

  // Everything fits the fixed client area: no caption is cut.
  for (int page = 0; page < pages->count(); ++page) {
    // The layout of a page is settled only once the page is shown, so each page is brought to the
    // front before widths are read.
    pages->setCurrentIndex(page);
    settle();
    for (auto* label : pages->widget(page)->findChildren<QLabel*>())
      EXPECT_GE(label->width(), label->minimumSizeHint().width())
          << label->objectName().toStdString();
    for (auto* box : pages->widget(page)->findChildren<QAbstractButton*>())
      EXPECT_GE(box->width(), box->minimumSizeHint().width()) << box->objectName().toStdString();
  }
}

// One row of label, field, unit and range. A null unitLabel means that no unit is looked for,
// while a null rangeText means that the field must have no range label at all. The range member is
// the number expected in the field's Tag property, where 0 stands for a field without a check.
struct FieldRow {
  const char* label;
  const char* caption;
  const char* field;
  int maxLength;
  int range;
  const char* unitLabel;
  const char* unit;
  const char* rangeText;
};

// Rows with the same range number share the same range text: 8 goes with (1..255), 9 with
// (0..255), 12 with (0..25). The length limit is independent of it: e__TfCID takes ten characters
// although its highest value is 9.
const std::vector<FieldRow> kFieldRows{
    {"n_rt", "Zones response time", "e_Rt", 5, 3, "Label5", "*25 ms", "(1..65535)"},
    {"n_Siz", "Size of tlf number", "e_Siz", 5, 12, nullptr, nullptr, "(0..25)"},
    {"n_TT", "Test time value", "e_TT", 10, 8, "Label13", "*10 min", "(1..255)"},
    {"n_Bl", "Bat low const", "e_Bl", 10, 9, nullptr, nullptr, "(0..255)"},
    {"n_bn", "Bat norm const", "e_bn", 10, 9, nullptr, nullptr, "(0..255)"},
    {"n_tf", "Txt format", "e_tf", 10, 0, nullptr, nullptr, nullptr},
    {"n_pin", "Module pin", "e_pin", 4, 0, nullptr, nullptr, nullptr},
    {"n_sPin", "Sim pin", "e_sPin", 10, 0, nullptr, nullptr, nullptr},
    {"n_ufc", "User for call", "e_ufc", 2, 0, nullptr, nullptr, nullptr},
    {"n_eId", "EEPROM_Id", "e_eId", 3, 0, nullptr, nullptr, nullptr},
    {"n_TfCID", "Tlf for ContactID module", "e__TfCID", 10, 14, nullptr, nullptr, "(0..9)"},
    {"n_U01_Tlf", "U01 Tlf number", "e_U01_Tlf", 17, 0, nullptr, nullptr, nullptr},
    {"n_U02_Tlf", "U02 Tlf number", "e_U02_Tlf", 17, 0, nullptr, nullptr, nullptr},
    {"n_U03_Tlf", "U03 Tlf number", "e_U03_Tlf", 17, 0, nullptr, nullptr, nullptr},
    {"n_U04_Tlf", "U04 Tlf number", "e_U04_Tlf", 17, 0, nullptr, nullptr, nullptr},
    {"n_Op_name", "Operator name", "e_Op_name", 17, 0, nullptr, nullptr, nullptr},
    {"n_112", "Query time in online", "e_112", 3, 8, "Label11", "sec", "(1..255)"},
    {"n_113", "Attempts for activating GPRS", "e_113", 3, 12, nullptr, nullptr, "(0..25)"},
    {"n_114", "Reconnect time for online", "e_114", 3, 8, "Label18", "min", "(1..255)"},
    {"n_115", "Attempts for reconnect online", "e_115", 3, 8, nullptr, nullptr, "(1..255)"},
};

TEST_F(GpsDlgTest, FieldRowsWithLabelsLimitsAndRanges) {
  for (const auto& row : kFieldRows) {
    SCOPED_TRACE(row.field);
    QLineEdit* field = e(row.field);
    auto* label = w<QLabel>(row.label);
    ASSERT_TRUE(field && label);
    EXPECT_EQ(label->text(), row.caption);
    EXPECT_EQ(label->buddy(), field);
    // The limit is read from the guard and not from QLineEdit, whose own maximum length would also
    // cut text set by program; TheLengthLimitBindsTypingNotTheProgram relies on that difference.
    ASSERT_NE(LineEditGuard::of(field), nullptr);
    EXPECT_EQ(LineEditGuard::of(field)->maxLength(), row.maxLength);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->property("Tag").toInt(), row.range);
    if (row.unitLabel) {
      EXPECT_EQ(w<QLabel>(row.unitLabel)->text(), row.unit);
    }
    // The name of the range label is the field's name with the first letter replaced: e_Rt gives
    // c_Rt, and e__TfCID gives c__TfCID.
    const QString rangeLabel = QLatin1Char('c') + QString(row.field).mid(1);
    if (row.rangeText) {
      EXPECT_EQ(w<QLabel>(rangeLabel.toLatin1().constData())->text(), row.rangeText);
    } else {
      // Searched directly and not through w(), which would count the expected null as a failure.
      EXPECT_EQ(dlg->findChild<QLabel*>(rangeLabel), nullptr);
    }
  }
}

TEST_F(GpsDlgTest, OnLineGroupsChecksAndOptionGroups) {
  const std::vector<std::tuple<const char*, const char*, int>> groups{
      {"APN", "e_APN", 26},
      {"Online ID", "e_Sim", 15},
      {"TCP port", "e_Port", 4},
      {"Server IP", "e_IP", 15},
      {"Tlf Number", "e_TlfIp", 15},
      {"Login", "e_Login", 8},
      {"Password", "e_PSW", 8},
      {"Domain Name", "e_Domain_Name", 31},
      {"DNS Server IP", "e_DNS_S_IP", 15}};
  for (const auto& [caption, name, maxLength] : groups) {
    QLineEdit* field = e(name);
    // The group box has to be the direct parent of the field; with a container in between the cast
    // gives null and the test stops here.
    auto* group = qobject_cast<QGroupBox*>(field->parentWidget());
    ASSERT_NE(group, nullptr) << name;
    EXPECT_EQ(group->title(), caption);
    ASSERT_NE(LineEditGuard::of(field), nullptr) << name;
    EXPECT_EQ(LineEditGuard::of(field)->maxLength(), maxLength) << name;
    EXPECT_TRUE(w<QWidget>("TOnLin")->isAncestorOf(field));
  }
  EXPECT_FALSE(e("e_TlfIp")->isEnabled());
  EXPECT_TRUE(e("e_TlfIp")->isReadOnly());

  for (const char* name : {"e_PSW", "e_pin", "e_sPin"}) {
    EXPECT_EQ(e(name)->echoMode(), QLineEdit::Password) << name;
    // Password mode only hides the text. Which character is drawn instead comes from the style, so
    // it is asked for with the field itself as the widget.
    EXPECT_EQ(e(name)->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e(name)),
              '*')
        << name;
  }

  const std::vector<std::pair<const char*, const char*>> checks{
      {"e_CID_ON", "ContactID module ON"},
      {"e_SIA_for", "SIA IP as output format"},
      {"c_M_GFG_Reg_2", "Force offline if bat low"},
      {"c_M_GFG_Reg_4", "Force offline if pwr fail"}};
  for (const auto& [name, caption] : checks) EXPECT_EQ(w<QCheckBox>(name)->text(), caption);

  EXPECT_EQ(w<QGroupBox>("zn_cf")->title(), "24 Hr. zones Config");
  auto* zones = w<QListWidget>("e_z24");
  ASSERT_EQ(zones->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(zones->item(i)->text(), QString("Zone%1").arg(i + 1));
    EXPECT_EQ(zones->item(i)->checkState(), Qt::Unchecked);
  }

  // The trailing spaces belong to the captions, as the comparison is exact. The second group
  // differs in its first item only, "Input 2", which has no trailing space.
  const QStringList items{"Input 1 ",
                          "General Output",
                          "Active if Alarm ",
                          "Active if Arm ",
                          "Active if Gsm error ",
                          "Active if Gprs/Server error ",
                          "Active if Bat/Power error"};
  for (const char* name : {"e_IO3cfg", "e_IO4cfg"}) {
    auto* box = w<QGroupBox>(name);
    // The button group is a separate object named after the box with "_group" added. Its button
    // ids run from 0 to 6 and are the same numbers that itemIndex() and setItemIndex() use.
    auto* group = w<QButtonGroup>((std::string(name) + "_group").c_str());
    EXPECT_EQ(box->title(), name == std::string("e_IO3cfg") ? "IN/OUT3 config" : "IN/OUT4 config");
    ASSERT_EQ(group->buttons().size(), 7);
    for (int i = 0; i < 7; ++i) {
      const QString expected = (i == 0 && name == std::string("e_IO4cfg")) ? "Input 2" : items[i];
      EXPECT_EQ(group->button(i)->text(), expected);
      EXPECT_TRUE(box->isAncestorOf(group->button(i)));
    }
    // A new dialog has no item chosen in either group, which reads as -1 and is distinct from item
    // 0.
    EXPECT_EQ(dlg->itemIndex(box), -1);
  }
}

TEST_F(GpsDlgTest, RadioGroupAndZoneAccessors) {
  auto* io3 = w<QGroupBox>("e_IO3cfg");
  auto* io4 = w<QGroupBox>("e_IO4cfg");
  dlg->setItemIndex(io3, 4);
  EXPECT_EQ(dlg->itemIndex(io3), 4);
  EXPECT_TRUE(w<QButtonGroup>("e_IO3cfg_group")->button(4)->isChecked());
  EXPECT_EQ(dlg->itemIndex(io4), -1);
  // Too high an index is clamped to the last of the seven items, so 9 becomes 6, whereas -1 takes
  // the choice away altogether.
  dlg->setItemIndex(io3, 9);
  EXPECT_EQ(dlg->itemIndex(io3), 6);
  dlg->setItemIndex(io3, -1);
  EXPECT_EQ(dlg->itemIndex(io3), -1);
  dlg->setItemIndex(io4, 0);
  EXPECT_EQ(dlg->itemIndex(io4), 0);

  dlg->setZoneChecked(3, true);
  // Disabling a zone must not lose its tick: zone 3 still reads as checked afterwards.
  dlg->setZoneEnabled(3, false);
  EXPECT_TRUE(dlg->zoneChecked(3));
  EXPECT_FALSE(w<QListWidget>("e_z24")->item(3)->flags() & Qt::ItemIsEnabled);
  EXPECT_FALSE(dlg->zoneChecked(0));
  // There are four zones, 0 to 3; an index past the end reads as not checked.
  EXPECT_FALSE(dlg->zoneChecked(7));
}

TEST(GpsDlgLocalised, CaptionsFromVyxstrAndRangesStillShown) {
  TempWorkDir dir;
  ScriptedPrompts prompts;
  // The captions are in place once the constructor has run, so the file must exist before it. That
  // is why this test does without the fixture, whose SetUp would open a dialog first. The key n_tt
  // reaches the label n_TT, so case does not count, and the text given for c_TT loses to the
  // range.
  dir.write("Vyxstr.ini",
            "[GpsDlg]\r\nGpsDlg=Allgemein\r\nn_tt=Testzeit\r\nc_TT=nothing\r\nTOnLin=Online\r\n");
  TGpsDlg dlg(nullptr);
  EXPECT_EQ(dlg.windowTitle(), "Allgemein");
  EXPECT_EQ(dlg.findChild<QLabel*>("n_TT")->text(), "Testzeit");
  EXPECT_EQ(dlg.findChild<QLabel*>("c_TT")->text(), "(1..255)");

  // The check reports with the caption the label shows.
  QLineEdit* field = dlg.findChild<QLineEdit*>("e_TT");
  field->setText("0");
  // CheckField is called directly, without any change of focus. It both reports and returns false,
  // and the message is put together from the caption, the sign and the limit: "Testzeit", "<",
  // "1".
  EXPECT_FALSE(dlg.CheckField(field));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Testzeit<1.");
}

// --- the check on leaving a field ---------------------------------------------------

struct LeaveCase {
  const char* field;
  const char* text;
  const char* shown;  // nullptr: passes
};

// Takes values at and just past the limits. For e_Rt, 65535 passes silently while 65536 gives
// ">65535."; an empty text is a format error and not a range error. A refusal must bring the focus
// back with the whole text selected and the value untouched.
TEST_F(GpsDlgTest, LeavingARangedFieldChecksIt) {
  const std::vector<LeaveCase> cases{
      {"e_Rt", "", "Invalid format!"},
      {"e_Rt", "65535", nullptr},
      {"e_Rt", "65536", "Zones response time>65535."},
      {"e_Siz", "26", "Size of tlf number>25."},
      {"e__TfCID", "10", "Tlf for ContactID module>9."},
      {"e_Bl", "0", nullptr},
      {"e_TT", "0", "Test time value<1."},
      {"e_113", "26", "Attempts for activating GPRS>25."},
      {"e_115", "0", "Attempts for reconnect online<1."},
  };
  fillValidNumbers();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = '" + c.text + "'");
    QLineEdit* field = e(c.field);
    // Another field of the same page, itself without a check.
    QLineEdit* other = e(w<QWidget>("TGeneral")->isAncestorOf(field) ? "e_U01_Tlf" : "e_APN");
    enter(field);
    field->setText(c.text);
    // Messages of earlier cases stay recorded, so only the growth since this point belongs to the
    // case.
    const auto before = prompts.messages().size();
    QTest::mouseClick(other, Qt::LeftButton);
    settle();
    const auto messages = prompts.messages();
    if (!c.shown) {
      EXPECT_EQ(messages.size(), before);
      EXPECT_TRUE(other->hasFocus());
      continue;
    }
    ASSERT_EQ(messages.size(), before + 1);
    const auto& m = messages.back().request;
    EXPECT_EQ(m.text, c.shown);
    EXPECT_EQ(m.icon, PromptIcon::Error);
    EXPECT_EQ(m.title, applicationTitle());
    EXPECT_EQ(m.buttons, std::vector<PromptButton>{PromptButton::Ok});
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), field->text());
    EXPECT_EQ(field->text(), c.text);
    field->setText("1");  // mended, so that the next case can leave it
  }
}

// Works with key presses alone, so the tab order counts as well: the field after e_TT is e_Bl, and
// it gets the focus only once the value lies in 1..255.
TEST_F(GpsDlgTest, TabbingAwayFromABadValueKeepsTheFocus) {
  QLineEdit* field = e("e_TT");
  enter(field);
  QTest::keyClicks(field, "0");
  QTest::keyClick(field, Qt::Key_Tab);
  settle();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Test time value<1."});
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "0");
  // Typing over the selection mends the value; now the field can be left.
  QTest::keyClicks(field, "7");
  QTest::keyClick(field, Qt::Key_Tab);
  settle();
  EXPECT_EQ(prompts.messages().size(), 1u);
  EXPECT_TRUE(e("e_Bl")->hasFocus());
}

// Hiding the page takes the focus from the field, so the check runs as for a click. Giving the
// focus back is not enough here; the page of the field has to return to the front too.
TEST_F(GpsDlgTest, SwitchingThePageAwayFromABadValueComesBack) {
  QLineEdit* field = e("e_TT");
  enter(field);
  field->setText("0");
  w<QTabWidget>("PageControl1")->setCurrentIndex(1);
  settle();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Test time value<1."});
  EXPECT_EQ(w<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TGeneral");
  EXPECT_TRUE(field->hasFocus());
}

// The value 0 would be refused for e_TT, yet the only message is the question about the changes.
// That one comes because "0" differs from the empty text the dialog opened with.
TEST_F(GpsDlgTest, LeavingForCancelChecksNothingAndCloses) {
  QLineEdit* field = e("e_TT");
  enter(field);
  field->setText("0");
  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  QTest::mouseClick(button("CancelBtn"), Qt::LeftButton);
  settle();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Drop the changes?"});
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(GpsDlgTest, FieldsWithoutARangeAreNeverChecked) {
  // e_Bl is the place the clicks go to, and each further enter() leaves it again. It has a range
  // of its own, so it needs a valid value or its check would add a message.
  e("e_Bl")->setText("5");
  for (const char* name : {"e_tf", "e_pin", "e_sPin", "e_ufc", "e_eId", "e_U01_Tlf"}) {
    enter(e(name));
    QTest::mouseClick(e("e_Bl"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(e("e_Bl")->hasFocus()) << name;
    EXPECT_TRUE(dlg->CheckField(e(name))) << name;
  }
  QLineEdit* disabled = e("e_TT");
  // With 0 this field would fail its range of 1 to 255, but a disabled field cannot be mended by
  // the user and passes the check.
  disabled->setText("0");
  disabled->setEnabled(false);
  EXPECT_TRUE(dlg->CheckField(disabled));
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(GpsDlgTest, AClickThatLeavesABadFieldDoesNotAct) {
  QLineEdit* field = e("e_Siz");
  for (const char* name : {"OKBtn", "BitBtn1", "BitBtn2"}) {
    SCOPED_TRACE(name);
    fillValidNumbers();
    enter(field);
    field->setText("99");
    const auto before = prompts.messages().size();
    // The press and the release arrive with no turn of the event loop between them, so the queued
    // check has not run when the click completes. The button must hold its action back all the
    // same: one range message, no "Save?" and no file request.
    QTest::mouseClick(button(name), Qt::LeftButton);
    settle();
    const auto messages = prompts.messages();
    ASSERT_EQ(messages.size(), before + 1);  // the range error, no "Save?"
    EXPECT_EQ(messages.back().request.text, "Size of tlf number>25.");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(button(name)->isDown());
  }
  EXPECT_TRUE(prompts.files().empty());
}

TEST_F(GpsDlgTest, ASlowClickThatLeavesABadFieldDoesNotAct) {
  // A person's click: the check runs between the press and the release.
  QLineEdit* field = e("e_Rt");
  for (const char* name : {"OKBtn", "BitBtn1", "BitBtn2"}) {
    SCOPED_TRACE(name);
    fillValidNumbers();
    enter(field);
    field->setText("0");
    const auto before = prompts.messages().size();
    QTest::mousePress(button(name), Qt::LeftButton);
    settle();
    // The report has already come with the press. The release that follows lands on a button that
    // has lost the focus again and must add nothing, neither a second report nor the button's own
    // action.
    ASSERT_EQ(prompts.messages().size(), before + 1);
    EXPECT_TRUE(field->hasFocus());
    QTest::mouseRelease(button(name), Qt::LeftButton);
    settle();
    EXPECT_EQ(prompts.messages().size(), before + 1);
    EXPECT_EQ(prompts.messages().back().request.text, "Zones response time<1.");
    EXPECT_TRUE(dlg->isVisible());
  }
  EXPECT_TRUE(prompts.files().empty());
}

// A click on a check box, a radio button or a zone of the check list while
// leaving a field that holds a bad value: reported, and nothing toggles. With
// a good value the same click does toggle, so the click itself is sound.
TEST_F(GpsDlgTest, AClickOnAChoiceThatLeavesABadFieldDoesNotToggleIt) {
  // The members are functions because they are evaluated at the moment of the click: the zone's
  // position is known only when enter() has brought its page to the front, and state() is read
  // before and after.
  struct Target {
    const char* legend;
    std::function<QWidget*()> widget;  // what is clicked
    std::function<QPoint()> at;        // where, in its coordinates
    std::function<bool()> state;       // what the click would change
  };
  auto* zones = w<QListWidget>("e_z24");
  auto zoneBox = [this, zones] {
    // The check indicator of "Zone2", where a click toggles the item.
    QStyleOptionViewItem option;
    // initFrom fills in the state and palette of the list, and the lines after it describe the one
    // item. Without HasCheckIndicator the style has no indicator rectangle to give. The result is
    // in viewport coordinates, which is why the zone is clicked on zones->viewport().
    option.initFrom(zones);
    option.rect = zones->visualItemRect(zones->item(1));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = zones->item(1)->text();
    return zones->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, zones)
        .center();
  };
  auto* io3Item4 = w<QButtonGroup>("e_IO3cfg_group")->button(4);
  const std::vector<Target> targets{
      {"check box", [this] { return w<QCheckBox>("e_CID_ON"); },
       [this] { return QPoint(8, w<QCheckBox>("e_CID_ON")->height() / 2); },  // its box
       [this] { return w<QCheckBox>("e_CID_ON")->isChecked(); }},
      {"radio button", [io3Item4] { return io3Item4; },
       [io3Item4] { return QPoint(8, io3Item4->height() / 2); },
       [this] { return dlg->itemIndex(w<QGroupBox>("e_IO3cfg")) == 4; }},
      {"zone", [zones] { return zones->viewport(); }, zoneBox,
       [this] { return dlg->zoneChecked(1); }},
  };
  QLineEdit* field = e("e_Siz");  // on the same page as all three
  for (const Target& t : targets) {
    for (bool slow : {false, true}) {
      SCOPED_TRACE(std::string(t.legend) + (slow ? ", slow click" : ", click"));
      fillValidNumbers();
      enter(field);
      field->setText("99");
      // False at the start of every round, because the end of the loop undoes the toggle. For the
      // radio button this is essential: a click on an item already chosen changes nothing, and the
      // counter-check below would fail.
      const bool before = t.state();
      const auto asked = prompts.messages().size();
      if (slow) {
        QTest::mousePress(t.widget(), Qt::LeftButton, {}, t.at());
        settle();
        QTest::mouseRelease(t.widget(), Qt::LeftButton, {}, t.at());
      } else {
        QTest::mouseClick(t.widget(), Qt::LeftButton, {}, t.at());
      }
      settle();
      ASSERT_EQ(prompts.messages().size(), asked + 1);
      EXPECT_EQ(prompts.messages().back().request.text, "Size of tlf number>25.");
      EXPECT_EQ(t.state(), before);
      EXPECT_TRUE(field->hasFocus());
      EXPECT_EQ(field->selectedText(), "99");

      // 9 lies within 0..25, so the field may now be left and the same click at the same place has
      // to take effect.
      field->setText("9");
      QTest::mouseClick(t.widget(), Qt::LeftButton, {}, t.at());
      settle();
      EXPECT_EQ(prompts.messages().size(), asked + 1);
      EXPECT_NE(t.state(), before) << "a click with a good value must act";
      if (t.state()) {  // undo it for the next round, by program
        if (std::string(t.legend) == "radio button") dlg->setItemIndex(w<QGroupBox>("e_IO3cfg"), 0);
        if (std::string(t.legend) == "zone") dlg->setZoneChecked(1, false);
        if (std::string(t.legend) == "check box") w<QCheckBox>("e_CID_ON")->setChecked(false);
      }
    }
  }
}

// A label takes no focus on a click, so the field is not left and its bad value stays unreported.
// Cancel does take the focus but is exempt from the check, and the one message is about the
// changes.
TEST_F(GpsDlgTest, AClickOnALabelOrOnCancelIsNoLeaving) {
  QLineEdit* field = e("e_Siz");
  enter(field);
  field->setText("99");
  QTest::mouseClick(w<QLabel>("n_TT"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(field->hasFocus());
  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  QTest::mouseClick(button("CancelBtn"), Qt::LeftButton);
  settle();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Drop the changes?"});
  EXPECT_FALSE(dlg->isVisible());
}

// --- key filters ----------------------------------------------------------------

TEST_F(GpsDlgTest, KeyFiltersDiscardWhatTheyDoNotAccept) {
  struct Case {
    const char* field;
    const char* typed;
    const char* result;
  };
  // The filters look at single characters and not at the whole text. e_TT takes digits only, so
  // "1a2.b3-" leaves "123"; e_tf takes hexadecimal digits in either case; e_DNS_S_IP takes digits
  // and dots, so "1..2.3" stands although it is no address. The last two rows reach the length
  // limits of 2 and 5.
  const std::vector<Case> cases{
      {"e_TT", "1a2.b3-", "123"},
      {"e_eId", "12x", "12"},
      {"e_tf", "1aFgZ", "1aF"},  // "a" stays small
      {"e_pin", "bE7q", "bE7"},
      {"e_DNS_S_IP", "1..2x.3 ", "1..2.3"},
      {"e_APN", "net.a-B 1", "net.a-B 1"},
      {"e_ufc", "ABC", "AB"},  // maximum length
      {"e_Rt", "1234567", "12345"},
  };
  for (const auto& c : cases) {
    QLineEdit* field = e(c.field);
    enter(field);
    QTest::keyClicks(field, c.typed);
    EXPECT_EQ(field->text(), c.result) << c.field;
  }
  // Backspace passes every filter.
  QLineEdit* tt = e("e_TT");
  // e_TT still holds "123" from the first case, so one Backspace leaves "12".
  enter(tt);
  QTest::keyClick(tt, Qt::Key_Backspace);
  EXPECT_EQ(tt->text(), "12");
}

TEST_F(GpsDlgTest, ControlCharactersAreDiscardedInFilteredFields) {
  QGuiApplication::clipboard()->setText("99");
  QLineEdit* field = e("e_Bl");
  enter(field);
  // The result tells the outcomes apart: a paste would have given "5996", and a working Ctrl+A
  // would have let the 6 replace everything, leaving "6".
  QTest::keyClicks(field, "5");
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, "6");
  EXPECT_EQ(field->text(), "56");

  // In an unfiltered field paste works, within the length limit.
  QGuiApplication::clipboard()->setText("0123456789012345678901234567890\nsecond line");
  QLineEdit* apn = e("e_APN");
  enter(apn);
  QTest::keyClicks(apn, "ab");
  QTest::keyClick(apn, Qt::Key_V, Qt::ControlModifier);
  // The limit of e_APN is 26 characters: two typed ones and the first 24 of the clipboard. The
  // second line is past the cut.
  EXPECT_EQ(apn->text(), "ab012345678901234567890123");
}

TEST_F(GpsDlgTest, ContextMenuPasteKeepsTheLimitAndIsNoLeaving) {
  QGuiApplication::clipboard()->setText("12x345");
  // Unlike Ctrl+V, the menu's Paste works in a filtered field, but the text goes through the
  // filter. From "12x345", e_Port has no filter and is cut to its four characters, "12x3", while
  // e_TT drops the x and has room for "12345".
  for (const auto& [name, result] :
       std::vector<std::pair<const char*, const char*>>{{"e_Port", "12x3"}, {"e_TT", "12345"}}) {
    QLineEdit* field = e(name);
    enter(field);
    field->setText("");
    // Queued before the menu is opened, so that it fires both when the menu runs a loop of its own
    // inside sendEvent and when the menu is first served by settle().
    QTimer::singleShot(0, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;  // the text check below fails
      // The text of a standard action can carry its shortcut after the name, hence the comparison
      // of the beginning only.
      for (QAction* action : menu->actions())
        if (action->text().startsWith("&Paste")) action->trigger();
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            field->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(field, &event);
    settle();
    EXPECT_EQ(field->text(), result) << name;
  }
  // The popup took the focus from e_TT (out of range now) without a check.
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(GpsDlgTest, TheLengthLimitBindsTypingNotTheProgram) {
  QLineEdit* field = e("e_U01_Tlf");
  const QString longText = "+49123456789012345678";  // 21 characters, limit 17
  field->setText(longText);
  EXPECT_EQ(field->text(), longText);
  enter(field);
  // Puts the cursor at the end without selecting anything, so that the next key would add a
  // character and not replace one.
  field->end(false);
  QTest::keyClicks(field, "9");
  EXPECT_EQ(field->text(), longText);
  // Removing is allowed although the text is still too long afterwards: it goes from 21 to 20
  // characters with a limit of 17. Only growth past the limit is refused.
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), longText.chopped(1));
  // Replacing a selection is no growth.
  field->selectAll();
  QTest::keyClicks(field, "1");
  EXPECT_EQ(field->text(), "1");
}

// Return is no digit, but the filter of e_TT must let it through to the dialog, where it presses
// the default button. The answer No keeps the dialog open, and a single "Save?" shows that the
// ranges were passed.
TEST_F(GpsDlgTest, EnterStillReachesOkFromAFilteredField) {
  fillValidNumbers();
  prompts.answerMessage(PromptButton::No);
  QLineEdit* field = e("e_TT");
  enter(field);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Save?"});
}

// --- OK, "Save?" and the commit -------------------------------------------------

TEST_F(GpsDlgTest, EnterWithABadRangedValueIsRefused) {
  fillValidNumbers();
  QLineEdit* field = e("e_TT");
  enter(field);
  field->setText("300");
  // Return presses OK without moving the focus, so no check on leaving is involved. The refusal
  // has to come from the acceptance itself, before "Save?" is asked.
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Test time value>255."});
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "300");
  EXPECT_EQ(dlg->committedForm(), GeneralSettingsForm{});
}

TEST_F(GpsDlgTest, OkChecksEveryRangedFieldNotOnlyTheFocusedOne) {
  fillValidNumbers();
  // Emptied by program while the focus is elsewhere, so nothing has checked it before OK. The
  // field lies on the other page from e_tf, and the refusal has to bring that page to the front as
  // well.
  e("e_114")->setText("");
  enter(e("e_tf"));
  dlg->accept();
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Invalid format!"});
  EXPECT_TRUE(e("e_114")->hasFocus());
  EXPECT_EQ(w<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TOnLin");
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(GpsDlgTest, SaveQuestionNoKeepsTheDialogOpenAndAsksAgain) {
  fillValidNumbers();
  e("e_TT")->setText("9");
  // Answers are used up in the order they were queued: No goes to the first click on OK and Yes to
  // the second.
  prompts.answerMessage(PromptButton::No);
  prompts.answerMessage(PromptButton::Yes);
  QTest::mouseClick(button("OKBtn"), Qt::LeftButton);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->committedForm(), GeneralSettingsForm{});
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest q = prompts.messages()[0].request;
  EXPECT_EQ(q.text, "Save?");
  EXPECT_EQ(q.title, "QUESTION");
  EXPECT_EQ(q.icon, PromptIcon::Question);
  EXPECT_EQ(q.buttons, (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));

  QTest::mouseClick(button("OKBtn"), Qt::LeftButton);
  EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Save?", "Save?"}));
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->committedForm().text("e_TT"), "9");
}

TEST_F(GpsDlgTest, YesCommitsWhatTheWidgetsShow) {
  const std::vector<std::pair<const char*, const char*>> texts{
      {"e_Rt", "258"},  {"e_Siz", "5"},  {"e__TfCID", "3"}, {"e_TT", "9"},      {"e_Bl", "10"},
      {"e_bn", "11"},   {"e_tf", "1f"},  {"e_pin", "12aB"}, {"e_sPin", "0123"}, {"e_ufc", "a"},
      {"e_eId", "300"}, {"e_112", "19"}, {"e_113", "20"},   {"e_114", "21"},    {"e_115", "22"}};
  for (const auto& [name, text] : texts) e(name)->setText(text);
  dlg->setZoneChecked(0, true);
  dlg->setZoneChecked(2, true);
  dlg->setZoneChecked(3, true);
  w<QCheckBox>("e_CID_ON")->setChecked(true);
  w<QCheckBox>("e_SIA_for")->setChecked(true);
  w<QCheckBox>("c_M_GFG_Reg_2")->setChecked(true);
  dlg->setItemIndex(w<QGroupBox>("e_IO3cfg"), 3);
  e("e_APN")->setText("internet");
  // This text is not part of the image: were it written, one of the bytes after "internet" would
  // not be 0 in the last loop.
  e("e_TlfIp")->setText("shown only");
  prompts.answerMessage(PromptButton::Yes);
  dlg->accept();
  ASSERT_EQ(dlg->result(), QDialog::Accepted);

  const GeneralSettingsForm& form = dlg->committedForm();
  // The form keeps the texts exactly as typed, "12aB" and "0123" included; they become numbers
  // only in formIntoImage().
  for (const auto& [name, text] : texts) EXPECT_EQ(form.text(name), text) << name;
  EXPECT_EQ(form.text("e_APN"), "internet");
  EXPECT_EQ(form.choice("e_IO3cfg"), 3);
  EXPECT_EQ(form.choice("e_IO4cfg"), -1);

  // Into an image as the flow takes it: the PINs high byte first.
  SettingsImageBytes image{};
  formIntoImage(form, image);
  // e_Rt 258 is 0x0102 and goes low byte first, as 0x02, 0x01. e_pin "12aB" is read as hexadecimal
  // and gives 0x12, 0xAB, while e_sPin "0123" is decimal and gives 0x00, 123. e_tf "1f" is 31 and
  // e_ufc "a" is 10. e_eId has one byte, so 300 is stored as 300 - 256 = 44. The IN/OUT4 choice
  // was never made, and its -1 still has to become a byte.
  const std::vector<std::uint8_t> expected{
      0x02, 0x01, 5,  3,  0x05, 0x04, 0x00, 0,   0x0D, 9,   10,  11,  31,  0x12, 0xAB, 0x00, 123,
      10,   44,   19, 20, 21,   22,   0x03, 'i', 'n',  't', 'e', 'r', 'n', 'e',  't',  0};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(image[i], expected[i]) << "position " << i;
  // Fatal, unlike the loop before, so that one shifted field does not produce a message for every
  // remaining byte.
  for (std::size_t i = expected.size(); i < image.size(); ++i)
    ASSERT_EQ(image[i], 0) << "position " << i;
}

TEST_F(GpsDlgTest, ShowingAFormAndReadingItBackIsOneBinding) {
  GeneralSettingsForm form;
  int n = 0;
  // Gives each text a value of its own, so that two fields mixed up in either direction show in
  // the comparison. Most are no valid numbers, which does not matter: showing a form checks
  // nothing.
  for (auto& text : form.texts) text = "t" + std::to_string(n++);
  form.text("e_Op_name") = "J\xFCrgen";  // bytes shown as Latin-1
  form.check("e_z24", 1) = true;
  form.check("e_SIA_for") = true;
  form.check("c_M_GFG_Reg_4") = true;
  form.choice("e_IO3cfg") = 5;
  form.choice("e_IO4cfg") = 0;
  dlg->showForm(form);
  EXPECT_EQ(e("e_Op_name")->text(), QString::fromLatin1("J\xFCrgen"));
  EXPECT_EQ(e("e_TlfIp")->text(), QString::fromStdString(form.text("e_TlfIp")));
  EXPECT_TRUE(dlg->zoneChecked(1));
  EXPECT_TRUE(w<QCheckBox>("e_SIA_for")->isChecked());
  EXPECT_EQ(dlg->itemIndex(w<QGroupBox>("e_IO3cfg")), 5);
  // Zone 4 is around the clock on every device: checked, and not to be changed.
  EXPECT_TRUE(dlg->zoneChecked(3));
  EXPECT_FALSE(w<QListWidget>("e_z24")->item(3)->flags() & Qt::ItemIsEnabled);
  // The form never set zone 4, yet it compares equal, so the tick the dialog forces there must not
  // come back as a difference. The same comparison decides later whether closing has anything to
  // ask about.
  EXPECT_EQ(dlg->shownForm(), form);

  // The editor: what is shown comes back changed only when OK is confirmed.
  dlg->hide();
  for (PromptButton answer : {PromptButton::Cancel, PromptButton::Ok}) {
    SCOPED_TRACE(answer == PromptButton::Ok ? "OK" : "Cancel");
    // Each answer starts from a new form, and a copy is kept before the edit so that a cancelled
    // run can be compared with it.
    GeneralSettingsForm edited = imageToForm(SettingsImageBytes{});
    edited.text("e_TT") = "5";  // within its range, as every ranged field must be for OK
    // Together with e_TT these are the fields whose range starts at 1. The other ranged fields
    // start at 0 and accept what an image of zeros gives.
    edited.text("e_Rt") = edited.text("e_112") = edited.text("e_114") = edited.text("e_115") = "1";
    const GeneralSettingsForm before = edited;
    prompts.answerMessage(PromptButton::Yes);  // "Save?", or dropping the changes
    // edit() returns only when the dialog is closed, so the user's part is queued beforehand and
    // runs inside the modal loop. The dialog is looked up there as the active modal widget.
    QTimer::singleShot(0, [answer] {
      auto* modal = qobject_cast<TGpsDlg*>(QApplication::activeModalWidget());
      if (!modal) return;  // exec would hang: the timeout shows it
      modal->findChild<QLineEdit*>("e_APN")->setText("typed");
      modal->findChild<QPushButton*>(answer == PromptButton::Ok ? "OKBtn" : "CancelBtn")->click();
    });
    const bool confirmed = dlg->edit(edited);
    EXPECT_EQ(confirmed, answer == PromptButton::Ok);
    GeneralSettingsForm expected = before;
    if (confirmed) expected.text("e_APN") = "typed";
    EXPECT_EQ(edited, expected);
  }
}

TEST_F(GpsDlgTest, CancelEscapeAndCloseBoxCheckNoFieldAndCommitNothing) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    // The previous round has closed its dialog, so each way gets a new one. The prompts are
    // shared, and after three rounds the texts must be three questions and no range report.
    open();
    fillValidNumbers();
    e("e_TT")->setText("300");  // a bad value does not hold up Cancel either
    enter(e("e_TT"));
    prompts.answerMessage(PromptButton::Yes);  // drop the changes
    if (way == 0) QTest::mouseClick(button("CancelBtn"), Qt::LeftButton);
    if (way == 1) QTest::keyClick(e("e_TT"), Qt::Key_Escape);
    if (way == 2) dlg->close();
    settle();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(dlg->committedForm(), GeneralSettingsForm{});
  }
  // No range report: only the question before the changes go.
  EXPECT_EQ(messageTexts(), std::vector<std::string>(3, "Drop the changes?"));
}

// The ways to close the dialog without OK.
enum class CloseWay { Cancel, Escape, TitleBar };
const char* closeWayName(CloseWay way) {
  return way == CloseWay::Cancel ? "Cancel" : way == CloseWay::Escape ? "Esc" : "title bar";
}

// What the device gave, with a control byte the field shows escaped.
GeneralSettingsForm deviceForm() {
  GeneralSettingsForm form = imageToForm(SettingsImageBytes{});
  form.text("e_TT") = "5";
  // The escaped display has to be turned back into the same byte on reading. Otherwise a dialog
  // nobody touched would differ from what it was given and would ask on closing.
  form.text("e_APN") = "net\x01work";
  form.check("e_z24", 1) = true;
  form.choice("e_IO3cfg") = 2;
  return form;
}

// With values that differ from the ones given, Cancel, Esc and the title bar
// ask before dropping them: Yes closes, No keeps the dialog open with the
// edits. Unchanged, every way closes without a word.
TEST_F(GpsDlgTest, ClosingWithoutOkAsksBeforeDroppingChanges) {
  for (const bool changed : {false, true})
    for (const CloseWay way : {CloseWay::Cancel, CloseWay::Escape, CloseWay::TitleBar})
      for (const PromptButton answer : {PromptButton::Yes, PromptButton::No}) {
        SCOPED_TRACE(std::string(changed ? "changed, " : "unchanged, ") + closeWayName(way) +
                     (answer == PromptButton::Yes ? ", Yes" : ", No"));
        open();
        dlg->showForm(deviceForm());
        // Taken from the widgets before any edit, as the reference for what must still be there
        // when the user answers No.
        const GeneralSettingsForm shown = dlg->shownForm();
        if (changed) e("e_APN")->setText("typed");
        enter(e("e_APN"));
        // A new script for each round, so the count of messages starts at zero. In an unchanged
        // round the queued answer stays unused, which the message count of 0 confirms.
        ScriptedPrompts asked;
        asked.answerMessage(answer);
        if (way == CloseWay::Cancel) QTest::mouseClick(button("CancelBtn"), Qt::LeftButton);
        if (way == CloseWay::Escape) QTest::keyClick(e("e_APN"), Qt::Key_Escape);
        if (way == CloseWay::TitleBar) {
          // close() returns false when the dialog refuses the close event, which must happen only
          // for changed values answered with No.
          EXPECT_EQ(dlg->close(), !changed || answer == PromptButton::Yes);
        }
        settle();

        ASSERT_EQ(asked.messages().size(), changed ? 1u : 0u);
        if (changed) {
          const MessageRequest question = asked.messages()[0].request;
          EXPECT_EQ(question.title, "QUESTION");
          EXPECT_EQ(question.text, "Drop the changes?");
          EXPECT_FALSE(question.detail.empty());
          EXPECT_EQ(question.buttons,
                    (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));
          EXPECT_EQ(question.defaultButton, PromptButton::No);
        }
        const bool closes = !changed || answer == PromptButton::Yes;
        EXPECT_EQ(dlg->isVisible(), !closes);
        EXPECT_EQ(dlg->committedForm(), GeneralSettingsForm{}) << "nothing taken";
        if (closes) {
          EXPECT_EQ(dlg->result(), QDialog::Rejected);
        } else {
          EXPECT_EQ(e("e_APN")->text(), "typed");
          // The click on Cancel itself moves the focus to the button, so only Esc and the title
          // bar can be expected to leave it in the field.
          if (way != CloseWay::Cancel) {
            EXPECT_TRUE(e("e_APN")->hasFocus());
          }
          // Exactly one text may differ from the state before the edit; a check box, zone or
          // choice lost on the way through the question would show here.
          GeneralSettingsForm kept = shown;
          kept.text("e_APN") = "typed";
          EXPECT_EQ(dlg->shownForm(), kept);
        }
        EXPECT_TRUE(asked.unexpected().empty());
      }
}

// A change is a value that differs from the one shown when the edit started,
// whatever made it; a value set back, or a file of the same values, is none.
TEST_F(GpsDlgTest, WhatCountsAsAChangeWhenClosingWithoutOk) {
  // The file is saved from the very form the cases start with, so loading it must reproduce every
  // value, the control byte in e_APN included, or the third case would ask.
  dlg->showForm(deviceForm());
  prompts.answerFile(dir.file("same.gcf"));
  button("BitBtn2")->click();
  // Holds 7 where the device form has 5. Loading it also empties the fields whose keys are
  // missing, so it differs in more than one value.
  dir.write("other.gcf", "[GCF]\r\ne_TT=7\r\n");
  struct Case {
    const char* legend;
    std::function<void(ScriptedPrompts&)> edit;
    bool asks;
  };
  const Case cases[] = {
      {"nothing", [](ScriptedPrompts&) {}, false},
      {"a text typed and typed back",
       [this](ScriptedPrompts&) {
         // The edits are compared by value and not counted: 5 to 6 and back to 5 leaves nothing to
         // ask about.
         e("e_TT")->setText("6");
         e("e_TT")->setText("5");
       },
       false},
      {"a file of the same values",
       [this](ScriptedPrompts& asked) {
         asked.answerFile(dir.file("same.gcf"));
         button("BitBtn1")->click();
       },
       false},
      {"a file of other values",
       [this](ScriptedPrompts& asked) {
         asked.answerFile(dir.file("other.gcf"));
         button("BitBtn1")->click();
       },
       true},
      {"a check box", [this](ScriptedPrompts&) { w<QCheckBox>("e_CID_ON")->setChecked(true); },
       true},
      {"a zone", [this](ScriptedPrompts&) { dlg->setZoneChecked(1, false); }, true},
      {"a radio item", [this](ScriptedPrompts&) { dlg->setItemIndex(w<QGroupBox>("e_IO3cfg"), 4); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    open();
    dlg->showForm(deviceForm());
    ScriptedPrompts asked;
    c.edit(asked);
    // An answer is queued only where a question is due, so a question that should not come finds
    // none and shows up in unexpected().
    if (c.asks) asked.answerMessage(PromptButton::No);
    button("CancelBtn")->click();
    std::vector<std::string> texts;
    for (const auto& m : asked.messages()) texts.push_back(m.request.text);
    EXPECT_EQ(texts,
              c.asks ? std::vector<std::string>{"Drop the changes?"} : std::vector<std::string>{});
    EXPECT_EQ(dlg->isVisible(), c.asks);
    EXPECT_TRUE(asked.unexpected().empty());
  }
  EXPECT_TRUE(prompts.unexpected().empty());
}

TEST_F(GpsDlgTest, ModalRunsEndWithoutAHuman) {
  // The fixture has shown the dialog without modality, and a change of modality takes effect only
  // on a hidden window, so it is hidden before exec().
  dlg->hide();
  fillValidNumbers();
  e("e_TT")->setText("300");
  prompts.answerMessage(PromptButton::Yes);  // drop the changes
  QTimer::singleShot(0, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) QTest::keyClick(modal, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg->exec(), QDialog::Rejected);

  // The dialog is the same one as in the first run and kept its values after the rejection, so
  // only the bad 300 has to be replaced before OK can pass.
  e("e_TT")->setText("44");
  prompts.answerMessage(PromptButton::Yes);
  QTimer::singleShot(0, [] {
    if (auto* modal = qobject_cast<TGpsDlg*>(QApplication::activeModalWidget()))
      modal->findChild<QPushButton*>("OKBtn")->click();
  });
  EXPECT_EQ(dlg->exec(), QDialog::Accepted);
  EXPECT_EQ(dlg->committedForm().text("e_TT"), "44");
  EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Drop the changes?", "Save?"}));
}

// --- .gcf files ---------------------------------------------------------------------

TEST_F(GpsDlgTest, SaveThenLoadIntoAnotherDialog) {
  int n = 0;
  // Numbers the texts in the order of editFields(), so each field holds something different. The
  // index shows again in the file: e_TlfIp is at position 24 and is saved as t24.
  for (const EditField& f : editFields()) e(f.name)->setText(QString("t%1").arg(n++));
  e("e_Op_name")->setText(QString::fromLatin1("J\xFCrgen"));
  e("e_tf")->setText("1f");
  e("e_sPin")->setText("0042");
  e("e_PSW")->setText("secret");
  e("e_eId")->setText("77");
  dlg->setZoneChecked(0, true);
  dlg->setZoneChecked(2, true);
  w<QCheckBox>("c_M_GFG_Reg_4")->setChecked(true);
  w<QCheckBox>("e_SIA_for")->setChecked(true);
  dlg->setItemIndex(w<QGroupBox>("e_IO3cfg"), 2);
  dlg->setItemIndex(w<QGroupBox>("e_IO4cfg"), 5);
  prompts.answerFile(dir.file("all.gcf"));
  // The handler is called directly, so neither the focus nor the check on leaving plays a part,
  // and the texts that are no valid numbers can be saved.
  dlg->BitBtn2Click();

  ASSERT_EQ(prompts.files().size(), 1u);
  const FileRequest request = prompts.files()[0];
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.filter, "General settings|*.gcf");
  EXPECT_EQ(request.defaultSuffix, "gcf");
  EXPECT_EQ(request.initialName, "*.gcf");
  EXPECT_EQ(request.directory, ".");
  EXPECT_FALSE(request.confirmOverwrite);
  const std::string content = dir.read("all.gcf");
  // The zones are saved as bits, zone 0 as 1 and zone 2 as 4, which makes 5.
  EXPECT_NE(content.find("e_z24=5"), std::string::npos);
  EXPECT_NE(content.find("e_TlfIp=t24"), std::string::npos);  // disabled, still saved
  EXPECT_NE(content.find("e_PSW=secret"), std::string::npos);
  EXPECT_NE(content.find("e_Op_name=J\xFCrgen"), std::string::npos);
  // e_eId is left out of the file on purpose of the format, so in the other dialog it stays empty
  // after loading, although 77 was entered here.
  EXPECT_EQ(content.find("e_eId"), std::string::npos);

  TGpsDlg other(nullptr);
  // Saved but not loaded: the file holds t24 for this field, and the value set here has to survive
  // the load.
  other.findChild<QLineEdit*>("e_TlfIp")->setText("device");
  prompts.answerFile(dir.file("all.gcf"));
  other.BitBtn1Click();
  EXPECT_FALSE(prompts.files().back().save);
  for (const EditField& f : editFields()) {
    const std::string key = f.name;
    const QString back = other.findChild<QLineEdit*>(f.name)->text();
    if (key == "e_TlfIp")
      EXPECT_EQ(back, "device");
    else if (key == "e_eId")
      EXPECT_EQ(back, "");
    else
      EXPECT_EQ(back, e(f.name)->text()) << key;
  }
  EXPECT_EQ(other.findChild<QLineEdit*>("e_eId")->text(), "");
  // Only the first three zones take part in the file; the fourth is left alone on loading.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(other.zoneChecked(i), dlg->zoneChecked(i)) << i;
  for (const char* box : {"c_M_GFG_Reg_2", "c_M_GFG_Reg_4", "e_CID_ON", "e_SIA_for"})
    EXPECT_EQ(other.findChild<QCheckBox*>(box)->isChecked(), w<QCheckBox>(box)->isChecked()) << box;
  EXPECT_EQ(other.itemIndex(other.findChild<QGroupBox*>("e_IO3cfg")), 2);
  EXPECT_EQ(other.itemIndex(other.findChild<QGroupBox*>("e_IO4cfg")), 5);
  // Loading changes what the widgets show and nothing more; the values still need OK and Yes to be
  // committed.
  EXPECT_EQ(other.committedForm(), GeneralSettingsForm{});
}

// A load replaces the state and does not merge into it: texts without a key become empty, boxes
// lose their tick and a choice falls back to 0. Two things are kept because the file does not
// carry them, e_eId and the fourth zone.
TEST_F(GpsDlgTest, LoadEmptiesFieldsWhoseKeysAreMissing) {
  e("e_APN")->setText("old");
  e("e_eId")->setText("12");
  dlg->setZoneChecked(1, true);
  dlg->setZoneChecked(3, true);
  dlg->setZoneEnabled(3, false);
  w<QCheckBox>("e_CID_ON")->setChecked(true);
  dlg->setItemIndex(w<QGroupBox>("e_IO3cfg"), 4);
  dir.write("few.gcf", "[GCF]\r\ne_Rt=5\r\ne_ufc=XYZ123456\r\n");
  prompts.answerFile(dir.file("few.gcf"));
  dlg->BitBtn1Click();
  EXPECT_EQ(e("e_APN")->text(), "");
  EXPECT_EQ(e("e_Rt")->text(), "5");
  EXPECT_EQ(e("e_ufc")->text(), "XYZ123456");  // neither filtered nor cut
  EXPECT_EQ(e("e_eId")->text(), "12");
  EXPECT_FALSE(dlg->zoneChecked(1));
  EXPECT_TRUE(dlg->zoneChecked(3));  // Zone4 is not loaded
  EXPECT_FALSE(w<QCheckBox>("e_CID_ON")->isChecked());
  // A missing key reads as 0 and therefore chooses the first item; no choice at all, -1, has to be
  // written in the file.
  EXPECT_EQ(dlg->itemIndex(w<QGroupBox>("e_IO3cfg")), 0);
}

TEST_F(GpsDlgTest, LoadClampsItemsAndReadsHexadecimalZones) {
  struct Case {
    const char* content;
    int io3;
    std::array<bool, 3> zones;
  };
  // Items are clamped at both ends, 9 to 6 and -5 to -1. The zones are bits and may be written as
  // $7, 0x7 or decimal: 7 sets all three, 2 sets only the middle one, and a text that is no number
  // counts as 0 and clears them.
  const std::vector<Case> cases{
      {"IN_OUT3_config=9\r\ne_z24=$7\r\n", 6, {true, true, true}},
      {"IN_OUT3_config=-5\r\ne_z24=0x7\r\n", -1, {true, true, true}},
      {"IN_OUT3_config=-1\r\ne_z24=2\r\n", -1, {false, true, false}},
      {"IN_OUT3_config=3\r\ne_z24=junk\r\n", 3, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    dir.write("z.gcf", std::string("[GCF]\r\n") + c.content);
    prompts.answerFile(dir.file("z.gcf"));
    dlg->BitBtn1Click();
    EXPECT_EQ(dlg->itemIndex(w<QGroupBox>("e_IO3cfg")), c.io3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dlg->zoneChecked(i), c.zones[std::size_t(i)]) << i;
  }
  // A disabled zone list keeps its state.
  dlg->setZoneChecked(0, true);
  w<QListWidget>("e_z24")->setEnabled(false);
  // A file that does not exist loads like one without any keys, so the choice returns to 0. The
  // disabled zone list is skipped, and the tick set just before must remain.
  prompts.answerFile(dir.file("missing.gcf"));
  dlg->BitBtn1Click();
  EXPECT_TRUE(dlg->zoneChecked(0));
  EXPECT_EQ(dlg->itemIndex(w<QGroupBox>("e_IO3cfg")), 0);
}

TEST_F(GpsDlgTest, AFileThatCannotBeWrittenIsReported) {
  // A path that runs through a plain file fails with the same system error whatever rights the
  // user has, so the text after the path is predictable.
  dir.write("afile", "a plain file");
  const std::string path = dir.file("afile/x.gcf");
  prompts.answerFile(path);
  dlg->BitBtn2Click();
  ASSERT_EQ(prompts.messages().size(), 1u);
  const MessageRequest m = prompts.messages()[0].request;
  EXPECT_EQ(m.text, "Unable to write to " + path + ": Not a directory.");
  EXPECT_EQ(m.icon, PromptIcon::Error);
  EXPECT_EQ(m.title, applicationTitle());
}

TEST_F(GpsDlgTest, CancelledFileDialogsDoNothing) {
  e("e_APN")->setText("keep");
  // An empty optional stands for a file dialog the user has cancelled, one for Load and one for
  // Save. Both requests are still recorded, but no field may change, no file may appear and
  // nothing is reported.
  prompts.answerFile(std::nullopt);
  prompts.answerFile(std::nullopt);
  dlg->BitBtn1Click();
  dlg->BitBtn2Click();
  EXPECT_EQ(e("e_APN")->text(), "keep");
  EXPECT_EQ(prompts.files().size(), 2u);
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_FALSE(dir.exists("*.gcf"));
}

}  // namespace
}  // namespace tovral
