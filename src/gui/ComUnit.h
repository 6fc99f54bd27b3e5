// The Settings dialog: the port and its line settings, and the server
// parameters, kept in Tovral.ini. The dialog reads and writes the file only
// through Settings1Click (runSettingsDialog); a port already open keeps its
// settings until the next OpenPort.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/serial/PortScan.h"
#include "core/serial/SystemRoots.h"

namespace Ui {
class ComDlg;
}

namespace tovral {

class IniFile;

class TComDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TComDlg(QWidget* owner);
  ~TComDlg() override;

  // The item index of ComRs: 0 "Off", 1 to 4 "Com1" to "Com4", -1 nothing
  // chosen. Setting a value above 4 chooses "Com4", below 0 clears the choice.
  int comIndex() const;
  void setComIndex(int index);

  // Settings1Click, step by step: fill the controls from the file, and on OK
  // write them back. storeSettings throws IniWriteError at the first key that
  // cannot be written, leaving the keys after it unwritten. Besides the keys
  // of "Port" and "Tsc" it writes whether the log is read a second time
  // before it is erased ("Log", "CheckBeforeErase"), the session log's
  // choices ("SessionLog": "Keep", "Folder", "MaxBytes"), and the device path of
  // the chosen Com, and of any other Com whose path was changed, to the
  // section "Devices".
  void fillFromSettings(const IniFile& ini);
  void storeSettings(IniFile& ini) const;

  // Where the scan looks for serial devices; setting it scans again.
  void setSystemRoots(const SystemRoots& roots);
  // Lists the serial devices present in DevicePath; the text typed stays.
  void RefreshDevicesClick();
  // The path DevicePath shows for Com1..Com4 now, as bytes.
  std::string devicePath(int com) const;

  Ui::ComDlg* ui;

 public slots:
  // OK: closes only when every device path to be written passes its check.
  void accept() override;
  // The session log's folder, chosen through the prompts.
  void BrowseLogFolderClick();

 private:
  // Keeps the path of the Com shown so far and shows that of com.
  void showDeviceOf(int com);
  void updateDeviceInfo();
  // The Com numbers whose path OK writes: the chosen one and the changed ones.
  std::vector<int> pathsToWrite() const;

  SystemRoots roots_;
  std::vector<SerialDevice> found_;
  // Per Com (index 1 to 4): the bytes of the file and the text shown.
  std::array<std::string, 5> storedPaths_;
  std::array<QString, 5> shownPaths_;
  // "CName", "Port" and "Delay" of the file: shown escaped, kept as they are
  // unless edited.
  std::array<std::string, 3> serverTexts_;
  // The session log's folder and size limit as the file has them: kept as
  // they are unless edited (a size that is no whole number of MB included).
  std::string logFolder_;
  std::uint64_t logMaxBytes_ = 0;
  int shownLogMaxMB_ = 0;
  int shownCom_ = -1;
};

// Settings1Click: creates the dialog with the given owner, fills it from
// Tovral.ini, shows it modally and on OK writes it back. A write that fails is
// shown in the standard error box and stops the writing. Returns true when the
// dialog was closed with OK and every value was stored.
bool runSettingsDialog(QWidget* owner);

}  // namespace tovral
