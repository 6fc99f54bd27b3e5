/*
 * Decides which serial port an action uses, opens it and applies its line settings. An explicit
 * path wins over a Com number, and a Com number wins over the settings file. OpenPort() reports
 * each failure through the refusal and a null pointer; showPortWarning() is the separate step that
 * puts it before the user.
 */
#include "core/action/OpenPort.h"

#include <errno.h>

#include "core/action/Prompts.h"
#include "core/files/IniFile.h"
#include "core/serial/PortAdvice.h"

namespace tovral {

std::string comPortName(int number) {
  return number >= 1 && number <= 4 ? "Com" + std::to_string(number) : std::string();
}

std::string comDevicePath(const std::string& settingsFile, int number) {
  if (number < 1 || number > 4) return {};
  IniFile ini(settingsFile);
  // The default path counts from zero: number 2 looks up "Com2" and falls back on /dev/ttyS1.
  return ini.readString("Devices", comPortName(number), "/dev/ttyS" + std::to_string(number - 1));
}

namespace {

// A choice of 0 means "not chosen", so Off can come only from the settings file; without an entry
// there the number is 1.
int chosenNumber(const PortSource& source) {
  return source.choice.com != 0 ? source.choice.com
                                : IniFile(source.settingsFile).readInteger("Port", "Com", 1);
}

std::string failureDetail(const OpenFailure& failure) {
  return "Device: " + (failure.path.empty() ? std::string("(none)") : failure.path) +
         "\nReason: " + failure.reason + (failure.fix.empty() ? std::string() : "\n" + failure.fix);
}

}  // namespace

std::string chosenPortName(const PortSource& source) {
  if (!source.choice.path.empty()) return source.choice.path;
  return comPortName(chosenNumber(source));
}

bool portIsOff(const PortSource& source) {
  return source.choice.path.empty() && chosenNumber(source) == 0;
}

void showPortWarning(Prompts& prompts, const PortRefusal& refusal) {
  // Off is the user's own setting, so it passes silently; the refusal still carries its detail for
  // the result.
  if (refusal.off) return;
  MessageRequest warning;
  warning.icon = PromptIcon::Warning;
  warning.title = "Warning";
  warning.text = refusal.portName + " can not be open!";
  warning.detail = refusal.detail;
  warning.buttons = {PromptButton::Cancel};
  warning.defaultButton = PromptButton::Cancel;
  warning.beep = true;
  prompts.message(warning);
}

std::shared_ptr<SerialPort> OpenPort(const PortSource& source, bool Force9600,
                                     PortRefusal& refusal) {
  IniFile ini(source.settingsFile);
  const PortChoice& choice = source.choice;
  const int number = chosenNumber(source);
  refusal = {};
  // Checked before the number is judged, since a number from an unreadable file may be just the
  // default. A chosen path is refused too, because its line settings come from the same file.
  if (std::string problem = ini.readProblem(); !problem.empty()) {
    refusal.portName = choice.path.empty() ? comPortName(number) : choice.path;
    refusal.detail = "Unable to read " + source.settingsFile + ": " + problem +
                     "\nThe port settings are in that file: repair or remove it.";
    refusal.settingsProblem = std::move(problem);
    return nullptr;
  }
  if (number == 0 && choice.path.empty()) {
    refusal.off = true;
    refusal.detail = "The port is Off in " + source.settingsFile + ".";
    return nullptr;
  }
  const std::string name = choice.path.empty() ? comPortName(number) : choice.path;
  refusal.portName = name;
  // Reached with a number outside 0 to 4, such as 5, for which comPortName() gives an empty name.
  if (name.empty()) {
    refusal.detail = "The port number " + std::to_string(number) +
                     " is none of Com1 to Com4.\nChoose a port in Settings.";
    return nullptr;
  }
  const std::string path =
      choice.path.empty() ? comDevicePath(source.settingsFile, number) : choice.path;
  // The number is 1 to 4 by now or a path was chosen, so an empty path comes from the "Devices"
  // entry itself.
  if (path.empty()) {
    refusal.detail = "No device is set for " + name +
                     " (the section \"Devices\" of Tovral.ini names none).\n"
                     "Choose one in Settings, on the page \"Port\".";
    return nullptr;
  }
  OpenFailure failure;
  std::shared_ptr<SerialPort> port(SerialPort::open(path, failure));
  if (!port) {
    refusal.detail = failureDetail(failure);
    return nullptr;
  }
  LineSettings line;
  // Force9600 beats the choice, and the choice beats the file: a choice of 19200 over 4800 in the
  // file gives 19200, or 9600 when forced.
  line.baudRate = Force9600             ? 9600
                  : choice.baudRate > 0 ? choice.baudRate
                                        : ini.readInteger("Port", "BaudRate", 9600);
  line.dataBits = ini.readInteger("Port", "DataBits", 8);
  line.parity = ini.readInteger("Port", "Parity", 0);
  line.stopBits = ini.readInteger("Port", "StopBits", 0);
  // Settings the driver refuses stay as the driver has them; a port that
  // fails them with EIO has nothing behind it.
  if (!port->configure(line) && port->lastError() == EIO) {
    failure.error = EIO;
    adviseOpenFailure(failure);
    refusal.detail = failureDetail(failure);
    // Returning drops the only reference to the port, so it does not stay open after the refusal.
    return nullptr;
  }
  return port;
}

}  // namespace tovral
