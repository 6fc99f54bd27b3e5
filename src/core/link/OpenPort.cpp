/*
 * Turns the port choice, from the override or else the settings file, into an open, configured
 * SerialPort held in PortHandle. OpenPort settles number, name and device path, opens the device,
 * applies the line settings and publishes the port last; a failed step warns and returns false,
 * while "Off" stays silent. The override sits in one process-wide slot, so setPortOverride must
 * run before the OpenPort or portIsOff call it is meant to affect.
 */
#include "core/link/OpenPort.h"

#include <errno.h>

#include "core/link/IniFile.h"
#include "core/link/PortAdvice.h"
#include "core/link/Prompts.h"

namespace tovral {

std::shared_ptr<SerialPort> PortHandle;

std::string comPortName(int number) {
  return number >= 1 && number <= 4 ? "Com" + std::to_string(number) : std::string();
}

std::string comDevicePath(const std::string& settingsFile, int number) {
  if (number < 1 || number > 4) return {};
  IniFile ini(settingsFile);
  // For 3 the key is "Com3" and the fallback "/dev/ttyS2", as the device names count from 0.
  return ini.readString("Devices", comPortName(number), "/dev/ttyS" + std::to_string(number - 1));
}

void showPortWarning(const std::string& portName, const std::string& detail) {
  MessageRequest warning;
  warning.icon = PromptIcon::Warning;
  warning.title = "Warning";
  warning.text = portName + " can not be open!";
  warning.detail = detail;
  warning.buttons = {PromptButton::Cancel};
  warning.defaultButton = PromptButton::Cancel;
  warning.beep = true;
  prompts().message(warning);
}

bool OpenPortRefused(const std::string& reason) {
  const int number = IniFile(kSettingsFile).readInteger("Port", "Com", 1);
  if (number != 0) showPortWarning(comPortName(number), reason);
  return false;
}

namespace {
PortOverride& portOverrideSlot() {
  static PortOverride choice;
  return choice;
}
}  // namespace

void setPortOverride(const PortOverride& choice) {
  portOverrideSlot() = choice;
}

bool portIsOff() {
  const PortOverride& choice = portOverrideSlot();
  return choice.com == 0 && choice.path.empty() &&
         IniFile(kSettingsFile).readInteger("Port", "Com", 1) == 0;
}

std::string failureDetail(const OpenFailure& failure) {
  return "Device: " + (failure.path.empty() ? std::string("(none)") : failure.path) +
         "\nReason: " + failure.reason + (failure.fix.empty() ? std::string() : "\n" + failure.fix);
}

bool OpenPort(bool Force9600) {
  IniFile ini(kSettingsFile);
  const PortOverride& choice = portOverrideSlot();
  const int number = choice.com != 0 ? choice.com : ini.readInteger("Port", "Com", 1);
  // A path in the override is opened even when the number is 0; without one, 0 means "Off".
  if (number == 0 && choice.path.empty()) return false;
  const std::string name = choice.path.empty() ? comPortName(number) : choice.path;
  if (name.empty()) {
    showPortWarning(name, "The port number " + std::to_string(number) +
                              " is none of Com1 to Com4.\nChoose a port in Settings.");
    return false;
  }
  const std::string path = choice.path.empty() ? comDevicePath(kSettingsFile, number) : choice.path;
  if (path.empty()) {
    showPortWarning(name, "No device is set for " + name +
                              " (the section \"Devices\" of Tovral.ini names none).\n"
                              "Choose one in Settings, on the page \"Port\".");
    return false;
  }
  OpenFailure failure;
  std::shared_ptr<SerialPort> port(SerialPort::open(path, failure));
  if (!port) {
    showPortWarning(name, failureDetail(failure));
    return false;
  }
  LineSettings line;
  // Force9600 beats the override, which beats the file: with 19200 in the override, the rate is
  // 9600 when forced, else 19200.
  line.baudRate = Force9600             ? 9600
                  : choice.baudRate > 0 ? choice.baudRate
                                        : ini.readInteger("Port", "BaudRate", 9600);
  line.dataBits = ini.readInteger("Port", "DataBits", 8);
  line.parity = ini.readInteger("Port", "Parity", 0);
  line.stopBits = ini.readInteger("Port", "StopBits", 0);
  // Settings the driver refuses stay as the driver has them; a port that
  // fails them with EIO has nothing behind it.
  if (!port->configure(line) && port->lastError() == EIO) {
    // The open itself succeeded, so the error is set here by hand before adviseOpenFailure gets
    // it.
    failure.error = EIO;
    adviseOpenFailure(failure);
    showPortWarning(name, failureDetail(failure));
    return false;
  }
  // The failure returns above drop only the local reference, so PortHandle keeps what it held; an
  // older port is let go only now, after the new one is open.
  PortHandle = std::move(port);
  return true;
}

void ClosePort() {
  // The port object lives on while another holder, such as a ModalActionScope, keeps its
  // reference.
  PortHandle.reset();
}

}  // namespace tovral
