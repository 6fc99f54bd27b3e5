#include "core/link/OpenPort.h"

#include "core/link/IniFile.h"
#include "core/link/Prompts.h"

namespace tovral {

std::shared_ptr<SerialPort> PortHandle;

std::string comPortName(int number) {
  return number >= 1 && number <= 4 ? "Com" + std::to_string(number) : std::string();
}

std::string comDevicePath(const std::string& settingsFile, int number) {
  if (number < 1 || number > 4) return {};
  IniFile ini(settingsFile);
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

bool OpenPort(bool Force9600) {
  IniFile ini(kSettingsFile);
  const int number = ini.readInteger("Port", "Com", 1);
  if (number == 0) return false;
  const std::string name = comPortName(number);
  OpenFailure failure;
  std::shared_ptr<SerialPort> port(SerialPort::open(comDevicePath(kSettingsFile, number), failure));
  if (!port) {
    showPortWarning(name,
                    "Device: " + (failure.path.empty() ? std::string("(none)") : failure.path) +
                        "\nReason: " + failure.reason +
                        (failure.fix.empty() ? std::string() : "\n" + failure.fix));
    return false;
  }
  LineSettings line;
  line.baudRate = Force9600 ? 9600 : ini.readInteger("Port", "BaudRate", 9600);
  line.dataBits = ini.readInteger("Port", "DataBits", 8);
  line.parity = ini.readInteger("Port", "Parity", 0);
  line.stopBits = ini.readInteger("Port", "StopBits", 0);
  port->configure(line);  // settings the driver refuses stay as the driver has them
  PortHandle = std::move(port);
  return true;
}

void ClosePort() {
  PortHandle.reset();
}

}  // namespace tovral
