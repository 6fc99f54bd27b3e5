// Opening the configured serial port. Reads Tovral.ini afresh at every call:
// section "Port" gives the port number and line settings, the optional section
// "Devices" maps "Com1" to "Com4" to device paths (default /dev/ttyS0 to 3).
#pragma once

#include <memory>
#include <string>

#include "core/link/SerialPort.h"

namespace tovral {

inline constexpr const char* kSettingsFile = "Tovral.ini";
inline constexpr const char* kLocalisationFile = "Vyxstr.ini";

// The port of the running device action. Written only by OpenPort (on success)
// and by the action that closes it, on the user-interface thread; a worker
// thread keeps its own reference while it owns the port.
extern std::shared_ptr<SerialPort> PortHandle;

// "Com1".."Com4" for 1..4, else empty.
std::string comPortName(int number);
// The device path of Com1..Com4 from the section "Devices"; empty otherwise.
std::string comDevicePath(const std::string& settingsFile, int number);

// A port named by the command-line program in place of Tovral.ini's: a Com
// number (its path still from "Devices") or a device path, and a speed. Zero
// and empty fields leave Tovral.ini's choice.
struct PortOverride {
  int com = 0;
  std::string path;
  int baudRate = 0;
};
void setPortOverride(const PortOverride& choice);
// True when neither the override nor Tovral.ini names a port ("Off").
bool portIsOff();

// Opens and configures the port of Tovral.ini. Returns false silently when the
// port is "Off"; on any other failure sounds the beep and shows the warning
// "<ComN> can not be open!" with a single Cancel button and, as detail, the
// device path tried, the reason and the fix. PortHandle changes only on success.
bool OpenPort(bool Force9600);

// The warning of a port that cannot be opened: "<ComN> can not be open!",
// title "Warning", a single Cancel button, the beep, and detail beneath.
void showPortWarning(const std::string& portName, const std::string& detail);
// For an action that may not open the port now (another action owns the
// line): shows the warning for the configured port as OpenPort would, with
// the reason as detail, and returns false. Silent when the port is "Off".
bool OpenPortRefused(const std::string& reason);

// Closes the port the action holds (drops the process-wide reference).
void ClosePort();

}  // namespace tovral
