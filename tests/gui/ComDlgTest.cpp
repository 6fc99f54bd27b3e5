// The Settings dialog: what it shows from Tovral.ini, what OK writes back and
// in which order, what Cancel leaves alone, and the digit filter of its fields.
#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files/IniFile.h"
#include "core/files/InstalledFiles.h"
#include "core/logdl/LogDownload.h"
#include "gui/ComUnit.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_ComUnit.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;
using ::testing::ElementsAre;

// The ways a test ends the dialog. Only Ok may store anything; the tests for the other three
// expect runSettingsDialog to return false and the file to stay as it was.
enum class Close { Ok, Cancel, Escape, Window };

class ComDlgTest : public ::testing::Test {
 protected:
  // Runs Settings1Click. Once the dialog is up, hands it to `look`, then
  // closes it the given way. Returns what runSettingsDialog returned.
  bool settings(Close how, const std::function<void(TComDlg&)>& look = {}) {
    // runSettingsDialog does not return while the dialog is open, so the dialog has to be driven
    // from a timer that fires inside its event loop. A tick that comes before the dialog is up
    // finds no modal TComDlg and leaves it to the next one, 5 ms later.
    QTimer poll;
    poll.setInterval(5);
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TComDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopped before look runs: if look let events through, another tick would find the same
      // dialog and drive it a second time.
      poll.stop();
      seen = true;
      if (look) look(*dialog);
      switch (how) {
        case Close::Ok:
          dialog->ui->OKBtn->click();
          break;
        case Close::Cancel:
          dialog->ui->CancelBtn->click();
          break;
        case Close::Escape:
          QTest::keyClick(dialog, Qt::Key_Escape);
          break;
        case Close::Window:
          dialog->close();
          break;
      }
    });
    poll.start();
    // Blocks until the dialog has closed, so the locals the lambda refers to still exist at each
    // tick.
    const bool stored = runSettingsDialog(nullptr);
    EXPECT_TRUE(seen) << "the dialog was never shown modally";
    return stored;
  }

  // Opens the file anew for each key, so it reads what OK has written and not an earlier state.
  // The default tells a missing key from one stored empty, such as CName after an untouched OK.
  std::string value(const std::string& section, const std::string& key) const {
    return IniFile(kSettingsFile).readString(section, key, "<missing>");
  }

  TempWorkDir dir;
  ScriptedPrompts prompts;
};

TEST_F(ComDlgTest, WithoutSettingsFileShowsTheDialogDefaults) {
  const bool stored = settings(Close::Cancel, [](TComDlg& d) {
    EXPECT_EQ(d.objectName(), "ComDlg");
    EXPECT_EQ(d.windowTitle(), "Settings");
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.ui->PageControl1->tabText(0), "Port");
    EXPECT_EQ(d.ui->PageControl1->tabText(1), "Server parameters");
    EXPECT_EQ(d.comIndex(), 0);
    EXPECT_TRUE(d.ui->ComRsOff->isChecked());
    EXPECT_EQ(d.ui->ComboBox1->currentText(), "9600");
    EXPECT_EQ(d.ui->ComboBox2->currentText(), "8");
    EXPECT_EQ(d.ui->ComboBox3->currentText(), "None");
    EXPECT_EQ(d.ui->ComboBox4->currentText(), "1");
    EXPECT_EQ(d.ui->ComboBox5->currentText(), "None");
    EXPECT_EQ(d.ui->Edit1->text(), "");
    EXPECT_EQ(d.ui->Edit2->text(), "900");
    EXPECT_EQ(d.ui->Edit3->text(), "0");
    EXPECT_TRUE(d.ui->EIgnBadM->isChecked());
    EXPECT_EQ(d.ui->EChanel->text(), "1");
    EXPECT_TRUE(d.ui->ECheckLog->isChecked());
    EXPECT_EQ(d.ui->ECheckLog->text(), "Check the log before erasing it");
  });
  EXPECT_FALSE(stored);
  EXPECT_FALSE(dir.exists("Tovral.ini"));
  EXPECT_TRUE(prompts.messages().empty());
}

// OK on an untouched dialog, starting without a file, so the values below are the dialog's
// defaults. ElementsAre compares the keys in order as well as by name.
TEST_F(ComDlgTest, OkWritesEveryKeyInOrder) {
  EXPECT_TRUE(settings(Close::Ok));
  IniFile ini(kSettingsFile);
  EXPECT_THAT(ini.readSectionKeys("Port"),
              ElementsAre("Com", "BaudRate", "DataBits", "Parity", "StopBits"));
  EXPECT_THAT(ini.readSectionKeys("Tsc"),
              ElementsAre("CName", "Port", "Delay", "IgnBadM", "Chanel"));
  const std::string text = dir.read("Tovral.ini");
  EXPECT_LT(text.find("[Port]"), text.find("[Tsc]"));
  // "Off" goes into the file: device actions stay off until a port is chosen.
  EXPECT_EQ(value("Port", "Com"), "0");
  EXPECT_EQ(value("Port", "BaudRate"), "9600");
  EXPECT_EQ(value("Port", "DataBits"), "8");
  // Parity and StopBits are stored as positions in their lists, counted from 0, so None and 1 both
  // become 0. For a chosen item DataBits, in contrast, is stored as the number shown.
  EXPECT_EQ(value("Port", "Parity"), "0");
  EXPECT_EQ(value("Port", "StopBits"), "0");
  EXPECT_EQ(value("Tsc", "CName"), "");
  EXPECT_EQ(value("Tsc", "Port"), "900");
  EXPECT_EQ(value("Tsc", "Delay"), "0");
  EXPECT_EQ(value("Tsc", "IgnBadM"), "1");
  EXPECT_EQ(value("Tsc", "Chanel"), "1");
  EXPECT_FALSE(ini.sectionExists("Devices"));
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ComDlgTest, OkStoresWhatWasChosenAndKeepsTheRestOfTheFile) {
  dir.write("Tovral.ini",
            "[Devices]\r\nCom2=/dev/ttyUSB0\r\n[Port]\r\nCom=1\r\nBaudRate=2400\r\n"
            "[Tsc]\r\nChanel=7\r\nCName=old.example.org\r\n");
  const bool stored = settings(Close::Ok, [](TComDlg& d) {
    EXPECT_EQ(d.comIndex(), 1);
    EXPECT_EQ(d.ui->ComboBox1->currentText(), "2400");
    EXPECT_EQ(d.ui->EChanel->text(), "7");
    EXPECT_EQ(d.ui->Edit1->text(), "old.example.org");
    d.ui->ComRsCom2->click();
    d.ui->ComboBox1->setCurrentIndex(d.ui->ComboBox1->findText("38400"));
    d.ui->ComboBox2->setCurrentIndex(d.ui->ComboBox2->findText("7"));
    d.ui->ComboBox3->setCurrentIndex(d.ui->ComboBox3->findText("Even"));
    d.ui->ComboBox4->setCurrentIndex(d.ui->ComboBox4->findText("1.5"));
    d.ui->Edit1->setText(QString::fromLatin1("gprs.m\xfcller.example"));
    // Cleared first and then typed key by key, so the digits pass through the field's key filter,
    // which setText does not use.
    d.ui->Edit2->clear();
    QTest::keyClicks(d.ui->Edit2, "5001");
    d.ui->Edit3->clear();
    QTest::keyClicks(d.ui->Edit3, "250");
    d.ui->EIgnBadM->click();
    d.ui->EChanel->setText("3");
  });
  EXPECT_TRUE(stored);
  EXPECT_EQ(value("Devices", "Com2"), "/dev/ttyUSB0");
  EXPECT_EQ(value("Port", "Com"), "2");
  EXPECT_EQ(value("Port", "BaudRate"), "38400");
  EXPECT_EQ(value("Port", "DataBits"), "7");
  // Even is the third item and 1.5 the second, hence the positions 2 and 1.
  EXPECT_EQ(value("Port", "Parity"), "2");
  EXPECT_EQ(value("Port", "StopBits"), "1");
  EXPECT_EQ(value("Tsc", "CName"), "gprs.m\xfcller.example");  // one byte, as typed
  EXPECT_EQ(value("Tsc", "Port"), "5001");
  EXPECT_EQ(value("Tsc", "Delay"), "250");
  EXPECT_EQ(value("Tsc", "IgnBadM"), "0");
  EXPECT_EQ(value("Tsc", "Chanel"), "3");
}

// "Check the log before erasing it": shown from Tovral.ini, stored there on OK,
// and what the next download reads.
TEST_F(ComDlgTest, CheckTheLogBeforeErasingRoundTripsThroughTovralIni) {
  // Off as stored is shown off; OK keeps it off.
  dir.write("Tovral.ini", "[Log]\r\nCheckBeforeErase=0\r\n[Port]\r\nCom=1\r\n");
  EXPECT_TRUE(settings(Close::Ok, [](TComDlg& d) { EXPECT_FALSE(d.ui->ECheckLog->isChecked()); }));
  EXPECT_EQ(value("Log", "CheckBeforeErase"), "0");
  EXPECT_FALSE(checkLogBeforeErase(kSettingsFile));

  // Ticked: stored as 1, shown ticked the next time.
  EXPECT_TRUE(settings(Close::Ok, [](TComDlg& d) { d.ui->ECheckLog->click(); }));
  EXPECT_EQ(value("Log", "CheckBeforeErase"), "1");
  EXPECT_TRUE(checkLogBeforeErase(kSettingsFile));
  EXPECT_FALSE(settings(Close::Cancel, [](TComDlg& d) {
    EXPECT_TRUE(d.ui->ECheckLog->isChecked());
    d.ui->ECheckLog->click();  // unticked, then cancelled: nothing stored
  }));
  EXPECT_EQ(value("Log", "CheckBeforeErase"), "1");

  // Unticked and OK: off again, and the rest of the file as it was.
  EXPECT_TRUE(settings(Close::Ok, [](TComDlg& d) { d.ui->ECheckLog->click(); }));
  EXPECT_EQ(value("Log", "CheckBeforeErase"), "0");
  EXPECT_EQ(value("Port", "Com"), "1");
}

TEST_F(ComDlgTest, CancelAndClosingWriteNothing) {
  // Any write by the dialog would show in the byte comparison below: OK writes more keys than
  // these two, and fields are changed before the dialog is closed.
  const std::string before = "[Port]\r\nCom=2\r\n; kept as it is\r\n[Tsc]\r\nDelay=40\r\n";
  for (Close how : {Close::Cancel, Close::Escape, Close::Window}) {
    SCOPED_TRACE(static_cast<int>(how));
    dir.write("Tovral.ini", before);
    EXPECT_FALSE(settings(how, [](TComDlg& d) {
      d.ui->ComRsCom4->click();
      d.ui->Edit3->setText("99");
    }));
    EXPECT_EQ(dir.read("Tovral.ini"), before);
  }
  EXPECT_TRUE(prompts.messages().empty());
}

// One row of a table: what the section holds, what the dialog shows, and what an OK without
// changes writes back. An empty shown text stands for a box in which nothing is chosen.
struct OutOfListCase {
  const char* stored;         // the section Port as in the file
  int shownCom;               // comIndex() shown
  const char* shownDataBits;  // text of the boxes
  const char* shownParity;
  const char* shownStopBits;
  const char* writtenCom;  // what OK writes back
  const char* writtenDataBits;
  const char* writtenParity;
  const char* writtenStopBits;
};

TEST_F(ComDlgTest, StoredValuesOutsideTheListsChooseNothing) {
  // Com is held within -1 to 4: 9 shows as 4 and -3 as -1. A list value with no item leaves the
  // box empty, and OK then writes the position -1 for Parity and StopBits and 3 for DataBits,
  // which fits data bits being stored as position plus 4. Numbers may be hexadecimal with $ or 0x,
  // so $3 is read as 3 and 0x5 as 5, and they come back in decimal. Text that is no number, or an
  // empty value, gives the defaults 0, 8, 0 and 0.
  const OutOfListCase cases[] = {
      {"Com=9\r\nDataBits=12\r\nParity=3\r\nStopBits=-1\r\n", 4, "", "", "", "4", "3", "-1", "-1"},
      {"Com=-3\r\nDataBits=3\r\nParity=-1\r\nStopBits=3\r\n", -1, "", "", "", "-1", "3", "-1",
       "-1"},
      {"Com=$3\r\nDataBits=0x5\r\nParity=$1\r\nStopBits=2\r\n", 3, "5", "Odd", "2", "3", "5", "1",
       "2"},
      {"Com=x\r\nDataBits=eight\r\nParity=\r\nStopBits=one\r\n", 0, "8", "None", "1", "0", "8", "0",
       "0"},
  };
  for (const OutOfListCase& c : cases) {
    SCOPED_TRACE(c.stored);
    dir.write("Tovral.ini", std::string("[Port]\r\n") + c.stored);
    EXPECT_TRUE(settings(Close::Ok, [&](TComDlg& d) {
      EXPECT_EQ(d.comIndex(), c.shownCom);
      EXPECT_EQ(d.ui->ComboBox2->currentText(), c.shownDataBits);
      EXPECT_EQ(d.ui->ComboBox3->currentText(), c.shownParity);
      EXPECT_EQ(d.ui->ComboBox4->currentText(), c.shownStopBits);
    }));
    EXPECT_EQ(value("Port", "Com"), c.writtenCom);
    EXPECT_EQ(value("Port", "DataBits"), c.writtenDataBits);
    EXPECT_EQ(value("Port", "Parity"), c.writtenParity);
    EXPECT_EQ(value("Port", "StopBits"), c.writtenStopBits);
  }
}

TEST_F(ComDlgTest, TypedTextIsStoredAsTypedAndReadBackAsItsDefault) {
  EXPECT_TRUE(settings(Close::Ok, [](TComDlg& d) {
    d.ui->ComboBox1->lineEdit()->clear();
    QTest::keyClicks(d.ui->ComboBox1->lineEdit(), "fast");
    d.ui->EChanel->clear();
    QTest::keyClicks(d.ui->EChanel, "ch2");
    // Text typed into a list box that names none of its items chooses nothing.
    d.ui->ComboBox2->lineEdit()->clear();
    QTest::keyClicks(d.ui->ComboBox2->lineEdit(), "9");
  }));
  EXPECT_EQ(value("Port", "BaudRate"), "fast");
  EXPECT_EQ(value("Tsc", "Chanel"), "ch2");
  // No item is chosen, so the 9 that was typed is lost and the value for nothing chosen, 3, is
  // stored.
  EXPECT_EQ(value("Port", "DataBits"), "3");

  EXPECT_FALSE(settings(Close::Cancel, [](TComDlg& d) {
    // Neither fast nor ch2 reads as a number, so both fields fall back to their defaults. The
    // stored 3 does read as a number but names no item, so that box stays empty instead of going
    // back to 8.
    EXPECT_EQ(d.ui->ComboBox1->currentText(), "9600");
    EXPECT_EQ(d.ui->EChanel->text(), "1");
    EXPECT_EQ(d.ui->ComboBox2->currentText(), "");
  }));
}

// Typing alone is enough, without Enter or a pick from the list: the text is matched to the item
// Odd, at position 1.
TEST_F(ComDlgTest, TypingAnItemsTextChoosesThatItem) {
  EXPECT_TRUE(settings(Close::Ok, [](TComDlg& d) {
    d.ui->ComboBox3->lineEdit()->clear();
    QTest::keyClicks(d.ui->ComboBox3->lineEdit(), "Odd");
  }));
  EXPECT_EQ(value("Port", "Parity"), "1");
}

TEST_F(ComDlgTest, WriteFailureIsShownAndStopsTheWriting) {
  // A directory where the file should be: reads give the defaults, writes fail.
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("Tovral.ini")));
  prompts.answerMessage(PromptButton::Ok);
  // False although OK was pressed: the return value tells whether the settings were stored, not
  // which button was used.
  EXPECT_FALSE(settings(Close::Ok));
  const auto asked = prompts.messages();
  ASSERT_EQ(asked.size(), 1u);  // refused before any key
  EXPECT_EQ(asked[0].request.icon, PromptIcon::Error);
  EXPECT_EQ(asked[0].request.title, applicationTitle());
  EXPECT_EQ(asked[0].request.text,
            "Unable to write to Tovral.ini: it is a directory, not a regular file.");
  EXPECT_EQ(asked[0].request.buttons, std::vector<PromptButton>{PromptButton::Ok});
}

TEST_F(ComDlgTest, PortAndDelayTakeOnlyDigits) {
  TComDlg d(nullptr);
  for (QLineEdit* field : {d.ui->Edit2, d.ui->Edit3}) {
    SCOPED_TRACE(field->objectName().toStdString());
    field->setText("900");
    // The cursor goes behind the 900, so accepted digits are appended: of the eight characters
    // typed next only 1, 2 and 3 get in, giving 900123.
    field->setCursorPosition(3);
    QTest::keyClicks(field, "1a-2 b.3");
    // Built by hand to send a letter outside ASCII as the key's text.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    QApplication::sendEvent(field, &accented);
    EXPECT_EQ(field->text(), "900123");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "900123");
    QTest::keyClick(field, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(field->text(), "9001235");
    // Deleting works with the Delete key, and by typing over a selection.
    QTest::keyClick(field, Qt::Key_Home);
    // Home has put the cursor before the 9, so Delete takes that one and leaves 001235. Leading
    // zeros are kept, since the field holds text.
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "001235");
    field->selectAll();
    // A refused key must not delete the selection either. The selection is still there for the 7
    // that follows, which replaces the whole text.
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(field->text(), "001235");
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), "7");
    // Ctrl+V types a control character, which the filter discards; a paste
    // by Shift+Insert keeps only the digits.
    QApplication::clipboard()->setText("8x9");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "7");
    // The cursor stands after the 7, so pasting 8x9 adds 8 and 9 and drops the x.
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "789");
  }
  // The other fields take any text.
  for (QLineEdit* field : {d.ui->Edit1, d.ui->EChanel}) {
    field->clear();
    QTest::keyClicks(field, "a1");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "a");
  }
}

TEST_F(ComDlgTest, LabelAcceleratorsMoveTheFocusToTheirBoxes) {
  TComDlg d(nullptr);
  d.show();
  d.activateWindow();
  // Focus and Alt shortcuts need an active window, so keys sent before the window system has
  // activated the dialog could fail by chance.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  const std::vector<std::pair<Qt::Key, QWidget*>> keys = {{Qt::Key_B, d.ui->ComboBox1},
                                                          {Qt::Key_D, d.ui->ComboBox2},
                                                          {Qt::Key_P, d.ui->ComboBox3},
                                                          {Qt::Key_S, d.ui->ComboBox4},
                                                          {Qt::Key_F, d.ui->ComboBox5}};
  for (const auto& [key, box] : keys) {
    // The key goes to the dialog and not to a box, so it takes the accelerator of a label to move
    // the focus.
    QTest::keyClick(&d, key, Qt::AltModifier);
    EXPECT_TRUE(box->hasFocus()) << box->objectName().toStdString();
  }
}

TEST_F(ComDlgTest, ResizableFromAtLeastTheDesignsClientArea) {
  TComDlg d(nullptr);
  EXPECT_EQ(d.minimumSize(), d.size());
  EXPECT_GT(d.maximumSize().width(), d.width());
  EXPECT_GT(d.maximumSize().height(), d.height());
  EXPECT_GE(d.width(), 346);
  EXPECT_GE(d.height(), 273);
  EXPECT_TRUE(d.ui->OKBtn->isDefault());
}

TEST_F(ComDlgTest, CaptionsComeFromVyxstrIni) {
  // Keys are the names of the widgets, matched without regard to case, as okbtn for OKBtn shows.
  // The file must be written before the dialog is built. Bytes above ASCII are taken as Latin-1.
  // The literal is split after \xfc because the b and e that follow would otherwise be read as
  // more hex digits.
  dir.write("Vyxstr.ini",
            "[ComDlg]\r\nComDlg=Einstellungen\r\nokbtn=Gut\r\nLabel3=&Parit\xe4t\r\n"
            "GroupBox1=Leitung\r\nComRs=Anschl\xfcsse\r\nEIgnBadM=Fehler \xfc"
            "bergehen\r\n");
  TComDlg d(nullptr);
  EXPECT_EQ(d.windowTitle(), "Einstellungen");
  EXPECT_EQ(d.ui->OKBtn->text(), "Gut");
  EXPECT_EQ(d.ui->Label3->text(), QString::fromLatin1("&Parit\xe4t"));
  EXPECT_EQ(d.ui->GroupBox1->title(), "Leitung");
  EXPECT_EQ(d.ui->ComRs->title(), QString::fromLatin1("Anschl\xfcsse"));
  EXPECT_EQ(d.ui->EIgnBadM->text(), QString::fromLatin1("Fehler \xfc"
                                                        "bergehen"));
  EXPECT_EQ(d.ui->CancelBtn->text(), "Cancel");  // no key, design text
  EXPECT_EQ(d.ui->ComRsCom1->text(), "Com1");    // the group's items stay
}

}  // namespace
}  // namespace tovral
