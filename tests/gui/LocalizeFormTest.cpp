/*
 * Checks how the captions in Vyxstr.ini replace the design texts of a window, and that the demo's
 * copy of that file is complete and well formed. The form tests share a dialog built from a
 * generated form: each writes the file it needs into a temporary directory, calls LocalizeForm on
 * the dialog and then compares the components' texts. The file has to be written before the call,
 * since the call itself reads it. The section is derived from the dialog's object name, and the
 * keys in it are component names. The demo tests leave the dialog out and read the shipped file
 * directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/files/IniFile.h"
#include "gui/LocalizeForm.h"
#include "support/DeviceFixture.h"
#include "ui_LocalizeDlg.h"

namespace tovral {
namespace {

// Leading underscores are skipped before the name is cut at the next one: "__A_b" loses its first
// two characters, and A ends before "_b". A name of nothing but underscores gives an empty
// section.
TEST(LocalizationSectionTest, NameUpToTheFirstUnderscore) {
  const std::pair<std::string, std::string> cases[] = {{"GpsDlg_1", "GpsDlg"},
                                                       {"FTovral", "FTovral"},
                                                       {"__A_b", "A"},
                                                       {"_ComDlg", "ComDlg"},
                                                       {"A__B", "A"},
                                                       {"___", ""},
                                                       {"", ""},
                                                       {"ADialog_", "ADialog"}};
  for (const auto& [name, section] : cases) EXPECT_EQ(localizationSection(name), section) << name;
}

// The texts a localisation may touch, by component, to see what changed.
using Texts = std::map<QString, QString>;

class LocalizeFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The section is "TwinDlg", also the name of one of the dialog's labels.
    dialog.setObjectName("TwinDlg_2");
    // Generated setupUi code names the form only if it has no name yet, so the object name has to
    // be set before this call to survive it.
    ui.setupUi(&dialog);
  }

  void writeVyxstr(const std::string& content) const { dir.write("Vyxstr.ini", content); }

  // A snapshot to compare as a whole, so that a single text changed by mistake fails the test.
  // Page captions belong to the tab widget, not to the page, and are therefore looked up by the
  // page's index.
  Texts texts() const {
    const QTabWidget* tabs = ui.PageControl1;
    return {{"title", dialog.windowTitle()},
            {"Label1", ui.Label1->text()},
            {"Label2", ui.Label2->text()},
            {"TwinDlg", ui.TwinDlg->text()},
            {"Port", tabs->tabText(tabs->indexOf(ui.Port))},
            {"Server", tabs->tabText(tabs->indexOf(ui.Server))},
            {"ComRs", ui.ComRs->title()},
            {"ComRsOff", ui.ComRsOff->text()},
            {"ComRsCom1", ui.ComRsCom1->text()},
            {"GroupBox1", ui.GroupBox1->title()},
            {"Edit1", ui.Edit1->text()},
            {"EIgnBadM", ui.EIgnBadM->text()},
            {"ToolButton2", ui.ToolButton2->text()},
            {"ToolButton2.tip", ui.ToolButton2->toolTip()},
            {"OKBtn", ui.OKBtn->text()},
            {"CancelBtn", ui.CancelBtn->text()},
            {"Exit1", ui.Exit1->text()},
            {"N3", ui.N3->text()},
            {"N3.separator", ui.N3->isSeparator() ? QString("yes") : QString("no")}};
  }

  // Declared before the dialog and so destroyed after it. The pointers in ui refer to children
  // that the dialog owns, and they are valid only after SetUp.
  test::TempWorkDir dir;
  QDialog dialog;
  Ui::LocalizeDlg ui;
};

TEST_F(LocalizeFormTest, WithoutTheFileTheDesignTextsStay) {
  const Texts design = texts();
  LocalizeForm(&dialog);
  EXPECT_EQ(texts(), design);
  EXPECT_EQ(dialog.windowTitle(), "Design title");
}

TEST_F(LocalizeFormTest, SectionsOfOtherWindowsAreNotApplied) {
  // Taken before the call, as the expected state is the design itself. Both sections below hold
  // keys that do name components of this dialog, so a wrong choice of section would show.
  const Texts design = texts();
  // The whole object name is not the section name; its part before "_" is.
  writeVyxstr("[TwinDlg_2]\r\nLabel1=wrong\r\n[ComDlg]\r\nTwinDlg=wrong\r\nOKBtn=wrong\r\n");
  LocalizeForm(&dialog);
  EXPECT_EQ(texts(), design);
}

TEST_F(LocalizeFormTest, EachClassGetsItsCaption) {
  // One section with a key for each kind of component. The keys for the radio item, the edit, the
  // combo box and the page control name real components whose texts must not change; the key
  // without a component and the line without "=" must do no harm to the rest.
  writeVyxstr(
      "[Other]\r\nLabel1=wrong section\r\n"
      "[TwinDlg]\r\n"
      "TwinDlg=Localised title\r\n"
      "label1=&Localised label\r\n"  // other letter case than the component
      "Label2=\r\n"                  // present but empty
      "PORT=Localised port page\r\n"
      "ComRs=Localised ports\r\n"
      "ComRsOff=radio items stay\r\n"
      "GroupBox1=Localised group\r\n"
      "Edit1=edits stay\r\n"
      "ComboBox1=combo boxes stay\r\n"
      "PageControl1=page controls stay\r\n"
      "EIgnBadM=Localised check box\r\n"
      "ToolButton2=Localised tool\r\n"
      "OKBtn=Localised OK\r\n"
      "Exit1=Localised exit\r\n"
      "N3=Now an item\r\n"
      "Nobody=no such component\r\n"
      "no value line\r\n");
  LocalizeForm(&dialog);

  EXPECT_EQ(dialog.windowTitle(), "Localised title");
  EXPECT_EQ(ui.TwinDlg->text(), "Localised title");  // the component named like the section
  EXPECT_EQ(ui.Label1->text(), "&Localised label");
  // An empty value is still a value and clears the label, whereas a key that is absent, as for the
  // Server page and CancelBtn, leaves the design text.
  EXPECT_EQ(ui.Label2->text(), "");
  EXPECT_EQ(ui.PageControl1->tabText(ui.PageControl1->indexOf(ui.Port)), "Localised port page");
  EXPECT_EQ(ui.PageControl1->tabText(ui.PageControl1->indexOf(ui.Server)), "Server page");
  EXPECT_EQ(ui.ComRs->title(), "Localised ports");
  // A new title must not cost the group box its check mark.
  EXPECT_TRUE(ui.ComRs->isCheckable());
  EXPECT_EQ(ui.ComRsOff->text(), "Off");
  EXPECT_EQ(ui.ComRsCom1->text(), "Com1");
  EXPECT_EQ(ui.GroupBox1->title(), "Localised group");
  EXPECT_EQ(ui.Edit1->text(), "edit text");
  EXPECT_EQ(ui.ComboBox1->currentText(), "");
  EXPECT_EQ(ui.EIgnBadM->text(), "Localised check box");
  EXPECT_EQ(ui.ToolButton2->text(), "Localised tool");
  EXPECT_EQ(ui.ToolButton2->toolTip(), "Settings hint");
  EXPECT_EQ(ui.OKBtn->text(), "Localised OK");
  EXPECT_EQ(ui.CancelBtn->text(), "Cancel");
  EXPECT_EQ(ui.Exit1->text(), "Localised exit");
  // Setting a text does not by itself stop a QAction from being a separator, so the mark has to be
  // removed as well for the caption to show.
  EXPECT_FALSE(ui.N3->isSeparator());
  EXPECT_EQ(ui.N3->text(), "Now an item");
}

TEST_F(LocalizeFormTest, MissingCaptionKeyKeepsTheTitle) {
  // The section is found in spite of its small letters. It has no TwinDlg key, so the title stays
  // while the button changes.
  writeVyxstr("[twindlg]\r\nOKBtn=Yes\r\n");
  LocalizeForm(&dialog);
  EXPECT_EQ(dialog.windowTitle(), "Design title");
  EXPECT_EQ(ui.OKBtn->text(), "Yes");
}

TEST_F(LocalizeFormTest, ValuesAreLatin1AndQuotesKeepBlanks) {
  // Blanks around a bare value are trimmed, and quotes protect the one at the end of the title.
  // The byte C4 is one Latin-1 letter, U+00C4, which is C3 84 in the UTF-8 of the expected text.
  writeVyxstr(
      "[TwinDlg]\r\nTwinDlg=\"Config for COMMAND \"\r\nOKBtn=\xC4nderung\r\n"
      "Label1=  spaced  \r\n");
  LocalizeForm(&dialog);
  EXPECT_EQ(dialog.windowTitle(), "Config for COMMAND ");
  EXPECT_EQ(ui.OKBtn->text(), QString::fromUtf8("\xC3\x84nderung"));
  EXPECT_EQ(ui.Label1->text(), "spaced");
}

TEST_F(LocalizeFormTest, SubmenusAndOwnedWindowsGetTheirCaptions) {
  auto* menu = new QMenu("Actions", &dialog);
  menu->setObjectName("Actions1");
  // This dialog is a child of the tested one but a window in its own right: its title is taken
  // from the owner's section, yet the search must not go down into its children.
  auto* owned = new QDialog(&dialog);
  owned->setObjectName("Child");
  owned->setWindowTitle("Child title");
  auto* inner = new QLabel("inner", owned);
  inner->setObjectName("Inner");
  writeVyxstr("[TwinDlg]\r\nActions1=Localised menu\r\nChild=Localised child\r\nInner=x\r\n");
  LocalizeForm(&dialog);
  EXPECT_EQ(menu->title(), "Localised menu");
  EXPECT_EQ(menu->menuAction()->text(), "Localised menu");
  EXPECT_EQ(owned->windowTitle(), "Localised child");
  // The components of an owned window belong to that window.
  EXPECT_EQ(inner->text(), "inner");
}

TEST_F(LocalizeFormTest, FileIsReadAfreshEachTime) {
  writeVyxstr("[TwinDlg]\r\nOKBtn=First\r\n");
  LocalizeForm(&dialog);
  EXPECT_EQ(ui.OKBtn->text(), "First");
  // Replaces the first file. Contents cached from the earlier call would leave the button at
  // "First".
  writeVyxstr("[TwinDlg]\r\nOKBtn=Second\r\n");
  LocalizeForm(&dialog);
  EXPECT_EQ(ui.OKBtn->text(), "Second");
}

// The localisation file shipped with the demo.
class DemoVyxstrTest : public ::testing::Test {
 protected:
  // The tests pass an empty default to readString, so a missing file or key fails the comparison
  // instead of passing unnoticed.
  IniFile ini{TOVRAL_DEMO_DIR "/Vyxstr.ini"};
};

TEST_F(DemoVyxstrTest, HoldsTheDesignCaptionsOfEveryWindow) {
  EXPECT_EQ(ini.readString("FTovral", "FTovral", ""), "Tovral 0.3.1");
  EXPECT_EQ(ini.readString("ComDlg", "ComDlg", ""), "Settings");
  EXPECT_EQ(ini.readString("GpsDlg", "GpsDlg", ""), "General settings");
  EXPECT_EQ(ini.readString("ADialog", "ADialog", ""), "Config for COMMAND ");
  EXPECT_EQ(ini.readString("FTovral", "Logdownload1", ""), "Log  download");
  EXPECT_EQ(ini.readString("FTovral", "GpsConfig2", ""), "Config for COMMAND ");
  EXPECT_EQ(ini.readString("ComDlg", "Port", ""), "Port");
  EXPECT_EQ(ini.readString("GpsDlg", "n_TT", ""), "Test time value");
  // Separators keep their marks.
  for (const char* separator : {"N2", "N3", "N4"})
    EXPECT_FALSE(ini.keyExists("FTovral", separator)) << separator;
}

TEST_F(DemoVyxstrTest, CaptionsEveryTableRow) {
  for (int i = 1; i <= 35; ++i)
    EXPECT_NE(ini.readString("Commands", "L" + std::to_string(i), ""), "") << "Commands L" << i;
  for (int i = 1; i <= 25; ++i)
    EXPECT_NE(ini.readString("Events", "L" + std::to_string(i), ""), "") << "Events L" << i;
  // The keys must end exactly at L35 and L25. Adding a row to either table means changing the loop
  // bound and this check together.
  EXPECT_FALSE(ini.keyExists("Commands", "L36"));
  EXPECT_FALSE(ini.keyExists("Events", "L26"));
}

TEST_F(DemoVyxstrTest, LinesEndWithCrLf) {
  // Binary mode keeps the line ends as they are stored; text mode may turn CR LF into a bare LF on
  // some platforms.
  std::ifstream in(TOVRAL_DEMO_DIR "/Vyxstr.ini", std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  // Stops the test on an empty text, where size() - 2 further down would wrap around and substr
  // would throw.
  ASSERT_FALSE(text.empty());
  // Looking back from each LF and ahead from each CR leaves CR LF pairs as the only accepted form;
  // a CR as the last byte fails too.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace
}  // namespace tovral
