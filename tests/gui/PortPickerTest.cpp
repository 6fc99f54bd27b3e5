// The device path of the Settings dialog: which path each Com shows, the list
// of serial devices found (a fake sysfs and /dev whose nodes lead to the
// simulated device's line), what OK writes to the section "Devices", and the
// paths it refuses or asks about before anything is written.
#include <gmock/gmock.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/action/OpenPort.h"
#include "core/files/IniFile.h"
#include "devsim/Device.h"
#include "gui/ComUnit.h"
#include "support/DeviceFixture.h"
#include "support/FakeTree.h"
#include "support/ScriptedPrompts.h"
#include "ui_ComUnit.h"

namespace tovral {
namespace {

using test::FakeTree;
using test::ScriptedPrompts;
using test::TempWorkDir;
using ::testing::HasSubstr;

// Opens the Settings dialog modally and operates it from a timer, with its device scan pointed at
// a fake /dev and sysfs inside the temporary working directory. SetUp starts the simulated device
// and links the fake nodes to its line; settings() then runs the dialog, lets the test change it
// and presses OK or Cancel. The outcome is read from three places: Tovral.ini through value(), the
// recorded prompts, and the port that openChosenPort opens from the same file. No real adapter is
// needed, yet a chosen path leads to a line that can be written to.
constexpr char kById[] = "dev/serial/by-id/usb-Tovral_Simulated_Device_SIM0001-if00-port0";
constexpr char kUsb[] = "sys/devices/pci0000:00/usb1/1-1";

class PortPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.start();
    // The simulated device as a USB adapter: ttyUSB0 and its by-id link lead
    // to its line, sysfs tells who made it.
    tree.link("dev/ttyUSB0", device.linePath());
    // Relative, as udev makes these links: from dev/serial/by-id, two levels up is dev, so it
    // resolves to the fake ttyUSB0 and not to one of the host.
    tree.link(kById, "../../ttyUSB0");
    tree.file(std::string(kUsb) + "/idVendor", "0403\n");
    tree.file(std::string(kUsb) + "/manufacturer", "Tovral\n");
    tree.file(std::string(kUsb) + "/product", "Simulated Device\n");
    tree.file(std::string(kUsb) + "/serial", "SIM0001\n");
    tree.folder(std::string(kUsb) + "/1-1:1.0");
    // The link leads to the USB interface folder 1-1:1.0, while the maker, product and serial
    // files lie in its parent 1-1; the scan has to climb one level to find them.
    tree.link("sys/class/tty/ttyUSB0/device", tree.at(std::string(kUsb) + "/1-1:1.0"));
  }
  // Runs Settings1Click; once the dialog is up, points its scan at the fake
  // tree, hands it to `look`, then presses OK (or Cancel). An OK that the
  // dialog refuses leaves it open: it is then cancelled and okRefused set.
  bool settings(bool ok, const std::function<void(TComDlg&)>& look = {}) {
    // runSettingsDialog does not return while the dialog is open, so the work is done by a timer
    // that fires inside the dialog's event loop.
    QTimer poll;
    poll.setInterval(5);
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TComDlg*>(QApplication::activeModalWidget());
      // The dialog is not up yet; the next tick, 5 ms later, tries again.
      if (!dialog) return;
      // Stopped first, so that look and the button click run once for a dialog.
      poll.stop();
      seen = true;
      // Comes before look because it also renews the list: the tests count the fake devices
      // without pressing Refresh.
      dialog->setSystemRoots(tree.roots());
      if (look) look(*dialog);
      (ok ? dialog->ui->OKBtn : dialog->ui->CancelBtn)->click();
      // An accepted OK has hidden the dialog by now. One still visible was refused, and without
      // the reject its modal loop would go on and the test would hang.
      if (dialog->isVisible()) {
        okRefused = true;
        dialog->reject();
      }
    });
    poll.start();
    const bool stored = runSettingsDialog(nullptr);
    EXPECT_TRUE(seen) << "the dialog was never shown modally";
    return stored;
  }

  // Reads through a new IniFile at each call, and the default "<missing>" tells an absent key from
  // one stored with an empty value.
  std::string value(const std::string& section, const std::string& key) const {
    return IniFile(kSettingsFile).readString(section, key, "<missing>");
  }

  // The port as the window's actions open it: Tovral.ini of the working
  // directory. Null (and the test failed) when it is refused.
  std::shared_ptr<SerialPort> openChosenPort() const {
    PortRefusal refusal;
    std::shared_ptr<SerialPort> port = OpenPort(PortSource{}, false, refusal);
    if (!port) ADD_FAILURE() << refusal.portName << " refused: " << refusal.detail;
    return port;
  }

  // Declared before tree, whose initialiser uses dir.path(): members are built in the order they
  // are declared.
  TempWorkDir dir;
  FakeTree tree{dir.path()};
  ScriptedPrompts prompts;
  devsim::Device device;
  // Set by settings() but not cleared there, so a test that calls it more than once has to reset
  // it.
  bool okRefused = false;
};

TEST_F(PortPickerTest, EachComShowsItsOwnPathAndOffShowsNone) {
  dir.write("Tovral.ini",
            "[Port]\r\nCom=2\r\n[Devices]\r\nCom1=/dev/ttyUSB1\r\nCom2=/dev/ttyACM0\r\n");
  EXPECT_FALSE(settings(false, [](TComDlg& d) {
    // Com=2 in the file selects Com2 when the dialog opens, so its path is the one shown first.
    EXPECT_EQ(d.ui->DevicePath->currentText(), "/dev/ttyACM0");
    d.ui->ComRsCom1->click();
    EXPECT_EQ(d.ui->DevicePath->currentText(), "/dev/ttyUSB1");
    // Com3 has no entry in the file and falls back to a default numbered one lower, ttyS2.
    d.ui->ComRsCom3->click();
    EXPECT_EQ(d.ui->DevicePath->currentText(), "/dev/ttyS2") << "the default of Com3";
    EXPECT_TRUE(d.ui->DevicePath->isEnabled());
    d.ui->ComRsOff->click();
    EXPECT_EQ(d.ui->DevicePath->currentText(), "");
    EXPECT_FALSE(d.ui->DevicePath->isEnabled());
    // Going through Off has emptied the field but must not lose the path held for Com2.
    d.ui->ComRsCom2->click();
    EXPECT_EQ(d.ui->DevicePath->currentText(), "/dev/ttyACM0");
  }));
}

TEST_F(PortPickerTest, ListsTheDevicesFoundAndTellsWhatTheyAre) {
  EXPECT_FALSE(settings(false, [&](TComDlg& d) {
    // One adapter gives two entries, its by-id link and its plain node, with the link first
    // because its name stays the same when the node number changes.
    ASSERT_EQ(d.ui->DevicePath->count(), 2);
    EXPECT_EQ(d.ui->DevicePath->itemText(0).toStdString(), tree.at(kById));
    EXPECT_EQ(d.ui->DevicePath->itemText(1).toStdString(), tree.at("dev/ttyUSB0"));
    // Built from the sysfs files: manufacturer and product, then the serial number, then the node
    // name in brackets.
    EXPECT_EQ(d.ui->DevicePath->itemData(0, Qt::ToolTipRole).toString(),
              "Tovral Simulated Device, serial SIM0001 (ttyUSB0)");
    d.ui->ComRsCom1->click();
    d.ui->DevicePath->setCurrentIndex(0);
    EXPECT_EQ(d.ui->DeviceInfo->text(), "Tovral Simulated Device, serial SIM0001 (ttyUSB0)");
    // ttyUSB5 is absent from the fake tree, so the text under the field changes from a description
    // to a notice.
    d.ui->DevicePath->setEditText(QString::fromStdString(tree.at("dev/ttyUSB5")));
    EXPECT_EQ(d.ui->DeviceInfo->text(), "Not present now");
  }));
}

TEST_F(PortPickerTest, RefreshFindsADevicePluggedInMeanwhileAndKeepsWhatWasTyped) {
  EXPECT_FALSE(settings(false, [&](TComDlg& d) {
    d.ui->ComRsCom1->click();
    d.ui->DevicePath->setEditText("/dev/typed-by-hand");
    EXPECT_EQ(d.ui->DevicePath->findText(QString::fromStdString(tree.at("dev/ttyACM0"))), -1);
    // The adapter appears while the dialog is open; the list grows from two entries to three only
    // after the Refresh click.
    tree.link("dev/ttyACM0", device.linePath());
    d.ui->RefreshDevices->click();
    EXPECT_EQ(d.ui->DevicePath->count(), 3);
    EXPECT_NE(d.ui->DevicePath->findText(QString::fromStdString(tree.at("dev/ttyACM0"))), -1);
    // Refilling the list must leave the edit field as typed, although that path is not among the
    // devices found.
    EXPECT_EQ(d.ui->DevicePath->currentText(), "/dev/typed-by-hand");
  }));
}

TEST_F(PortPickerTest, OkWritesTheChosenDeviceKeepsTheOthersAndThePortOpensOnIt) {
  dir.write("Tovral.ini", "[Devices]\r\nCom2=/dev/ttyACM3\r\nCom4=/dev/ttyS9\r\n");
  EXPECT_TRUE(settings(true, [&](TComDlg& d) {
    d.ui->ComRsCom1->click();
    d.ui->DevicePath->setCurrentIndex(0);  // the stable name comes first
  }));
  EXPECT_FALSE(okRefused);
  EXPECT_EQ(value("Port", "Com"), "1");
  EXPECT_EQ(value("Devices", "Com1"), tree.at(kById));
  EXPECT_EQ(value("Devices", "Com2"), "/dev/ttyACM3");
  // Com3 would show /dev/ttyS2, but a default nobody touched stays out of the file.
  EXPECT_EQ(value("Devices", "Com3"), "<missing>") << "an untouched default is not written";
  EXPECT_EQ(value("Devices", "Com4"), "/dev/ttyS9");
  EXPECT_TRUE(prompts.messages().empty());

  const std::shared_ptr<SerialPort> port = openChosenPort();
  ASSERT_TRUE(port);
  // The port keeps the link's own path, not the line it resolves to.
  EXPECT_EQ(port->path(), tree.at(kById));
  // Writing and waiting for the bytes at the device proves that the stored path leads to its line,
  // which comparing names could not.
  ASSERT_TRUE(port->write("1\r\n"));
  EXPECT_TRUE(device.waitForReceived([](const std::string& r) { return r == "1\r\n"; }, 10000));
}

TEST_F(PortPickerTest, PathsChangedForOtherComsAreWrittenToo) {
  EXPECT_TRUE(settings(true, [&](TComDlg& d) {
    d.ui->ComRsCom3->click();
    d.ui->DevicePath->setEditText(QString::fromStdString(tree.at("dev/ttyUSB0")));
    // Leaving Com3 must keep its edited path. On OK both are stored: Com3 because it was changed,
    // and Com2 because it is the chosen one, even with its default /dev/ttyS1.
    d.ui->ComRsCom2->click();
  }));
  EXPECT_EQ(value("Port", "Com"), "2");
  EXPECT_EQ(value("Devices", "Com2"), "/dev/ttyS1");
  EXPECT_EQ(value("Devices", "Com3"), tree.at("dev/ttyUSB0"));
  EXPECT_EQ(value("Devices", "Com1"), "<missing>");
}

TEST_F(PortPickerTest, PathWithBlanksAndNonAsciiLettersIsStoredAsTheFileSystemNamesIt) {
  const std::string folder = dir.file("Ger\xc3\xa4te mit Blanks");  // UTF-8, as Linux names it
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/adapter 1";
  // The blank inside the name is allowed; blanks at either end are what the dialog refuses, as the
  // cases further down show.
  std::filesystem::create_symlink(device.linePath(), path);
  EXPECT_TRUE(settings(true, [&](TComDlg& d) {
    d.ui->ComRsCom2->click();
    d.ui->DevicePath->setEditText(QString::fromUtf8(path.c_str()));
  }));
  // Compared byte for byte, so a conversion to another encoding on the way through the dialog or
  // the file would show here.
  EXPECT_EQ(value("Devices", "Com2"), path);
  const std::shared_ptr<SerialPort> port = openChosenPort();
  ASSERT_TRUE(port);
  EXPECT_EQ(port->path(), path);
}

// One path typed for Com1 and what OK must do with it. asked selects the icon expected and whether
// answer is used; written selects the final check, the new path in the file or a file left exactly
// as it was.
struct BadPathCase {
  const char* name;
  std::string path;
  bool asked;           // a question (Yes/No) rather than a refusal
  PromptButton answer;  // for a question
  std::string says;     // part of the message
  bool written;         // whether OK went through
};

TEST_F(PortPickerTest, BadPathsAreRefusedOrAskedAboutBeforeAnythingIsWritten) {
  // The file and the folder really exist, so these two cases are refused for what they are and not
  // for being absent.
  dir.write("plain-file", "not a tty");
  std::filesystem::create_directory(dir.file("a-folder"));
  // A dangling link: nothing named ttyUSB7 is in the fake tree. It is a question and not a
  // refusal, so both answers are tried below.
  tree.link("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0", "../../ttyUSB7");
  const BadPathCase cases[] = {
      {"empty", "", false, PromptButton::Ok, "No device is given for Com1", false},
      {"a control character", "/dev/tty\tUSB0", false, PromptButton::Ok, "control character",
       false},
      {"a blank in front", " /dev/ttyUSB0", false, PromptButton::Ok, "blank", false},
      {"a blank at the end", "/dev/ttyUSB0 ", false, PromptButton::Ok, "blank", false},
      {"not a full path", "dev/ttyUSB0", false, PromptButton::Ok, "full path", false},
      {"a regular file", dir.file("plain-file"), false, PromptButton::Ok,
       "is a regular file, not a serial device", false},
      {"a folder", dir.file("a-folder"), false, PromptButton::Ok, "is a folder", false},
      {"a by-id link that points nowhere, not kept",
       tree.at("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0"), true, PromptButton::No,
       "leads to ../../ttyUSB7, which does not exist now", false},
      {"a by-id link that points nowhere, kept",
       tree.at("dev/serial/by-id/usb-Gone_Adapter_0001-if00-port0"), true, PromptButton::Yes,
       "Keep it for Com1 all the same?", true},
  };
  const std::string before = "[Port]\r\nCom=1\r\n[Devices]\r\nCom1=/dev/ttyS0\r\n";
  for (const BadPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, so that no case depends on what an earlier one stored.
    dir.write("Tovral.ini", before);
    // A new set of prompts takes over from the fixture's for this case, which is why exactly one
    // box can be expected each time.
    ScriptedPrompts asked;
    asked.answerMessage(c.asked ? c.answer : PromptButton::Ok);
    okRefused = false;
    const bool stored = settings(
        true, [&](TComDlg& d) { d.ui->DevicePath->setEditText(QString::fromStdString(c.path)); });
    EXPECT_EQ(stored, c.written);
    EXPECT_EQ(okRefused, !c.written);
    const auto boxes = asked.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].request.text, HasSubstr(c.says));
    EXPECT_EQ(boxes[0].request.icon, c.asked ? PromptIcon::Question : PromptIcon::Warning);
    EXPECT_EQ(boxes[0].request.title, "Settings");
    if (c.written)
      EXPECT_EQ(value("Devices", "Com1"), c.path);
    else
      EXPECT_EQ(dir.read("Tovral.ini"), before) << "nothing is written";
  }
}

TEST_F(PortPickerTest, ADeviceRemovedBetweenTheScanAndOkIsAskedAbout) {
  dir.write("Tovral.ini", "[Port]\r\nCom=1\r\n");
  prompts.answerMessage(PromptButton::No);
  EXPECT_FALSE(settings(true, [&](TComDlg& d) {
    // Index 1 is the plain node; index 0 would be the by-id link.
    d.ui->DevicePath->setCurrentIndex(1);  // ttyUSB0, present at the scan
    // Removes the link itself, not the device's line it leads to. The dialog's list still holds
    // the entry, so OK has to look at the file system again.
    std::filesystem::remove(tree.at("dev/ttyUSB0"));
  }));
  // Answering No leaves the dialog open for another choice, which settings() reports as a refused
  // OK.
  EXPECT_TRUE(okRefused);
  const auto boxes = prompts.messages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(
      boxes[0].request.text,
      HasSubstr(tree.at("dev/ttyUSB0") + " does not exist now: the adapter may be unplugged"));
  EXPECT_EQ(dir.read("Tovral.ini"), "[Port]\r\nCom=1\r\n");
}

}  // namespace
}  // namespace tovral
