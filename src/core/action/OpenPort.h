// Opening the chosen serial port. Reads Tovral.ini afresh at every call:
// section "Port" gives the port number and line settings, the optional section
// "Devices" maps "Com1" to "Com4" to device paths (default /dev/ttyS0 to 3).
#pragma once

#include <memory>
#include <string>

#include "core/files/InstalledFiles.h"
#include "core/serial/SerialPort.h"

namespace tovral {

// "Com1".."Com4" for 1..4, else empty.
std::string comPortName(int number);
// The device path of Com1..Com4 from the section "Devices"; empty otherwise.
std::string comDevicePath(const std::string& settingsFile, int number);

// Which port an action uses: a Com number (its path from "Devices") or a
// device path, and a speed. Zero and empty fields leave the settings file's
// choice, which is what the window always uses; the command-line program
// names its own.
struct PortChoice {
  int com = 0;
  std::string path;
  int baudRate = 0;
};

// Where the port comes from: the choice and the settings file it falls back on.
struct PortSource {
  PortChoice choice;
  std::string settingsFile = kSettingsFile;
};

// The name the port warning gives the port: "Com1", or the chosen path.
// Empty when the port is "Off".
std::string chosenPortName(const PortSource& source);
// True when neither the choice nor the settings file names a port ("Off").
bool portIsOff(const PortSource& source);

// Why a port could not be opened, for the warning and the action's result.
struct PortRefusal {
  bool off = false;      // the port is "Off": nothing is shown
  std::string portName;  // "Com1" or a path, as the warning names it
  std::string detail;    // the device tried, the reason and the fix
  // The settings file is there but cannot be read (too big, a folder, ...):
  // why. The port is then not opened, rather than opened with guessed settings.
  std::string settingsProblem;
};

// Opens and configures the chosen port (at 9600 bit/s when Force9600).
// Returns the port, or null with refusal filled; shows nothing.
std::shared_ptr<SerialPort> OpenPort(const PortSource& source, bool Force9600,
                                     PortRefusal& refusal);

// The warning of a port that cannot be opened: "<ComN> can not be open!",
// title "Warning", a single Cancel button, the beep, and detail beneath.
class Prompts;
void showPortWarning(Prompts& prompts, const PortRefusal& refusal);

}  // namespace tovral
