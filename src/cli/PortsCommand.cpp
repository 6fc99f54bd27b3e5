/*
 * Lists the devices behind Com1 to Com4 and the serial devices found, once as text and once as
 * JSON for the report. Unreadable settings do not stop the listing: it goes on with the defaults,
 * and the problem decides the report's end and the exit status.
 */
#include "cli/PortsCommand.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/Console.h"
#include "core/action/OpenPort.h"
#include "core/files/IniFile.h"
#include "core/serial/PortScan.h"

namespace tovral::cli {

int runPorts(const Options& options) {
  IniFile ini(kSettingsFile);
  const std::string problem = ini.readProblem();
  if (!problem.empty())
    tell("tovral-cli: Unable to read %s: %s; the defaults are shown\n", kSettingsFile,
         problem.c_str());
  // Without an entry Com1 counts as chosen. A value of 0 means Off, and as the loop below starts
  // at 1, no port then gets the star.
  const int chosen = ini.readInteger("Port", "Com", 1);
  // With --json the report alone goes to standard output.
  std::FILE* out = options.json ? stderr : stdout;
  std::fprintf(out, "Tovral.ini: %s\n", chosen == 0 ? "port Off" : comPortName(chosen).c_str());
  Json coms = Json::array();
  for (int n = 1; n <= 4; ++n) {
    const std::string path = comDevicePath(kSettingsFile, n);
    struct stat info {};
    // An empty path means that no device is set and is never looked up. Present says only that the
    // path exists, not that the port can be opened.
    const bool present = !path.empty() && ::stat(path.c_str(), &info) == 0;
    std::fprintf(out, "  %s%s %s%s\n", comPortName(n).c_str(), n == chosen ? "*" : " ",
                 path.empty() ? "(no device set)" : printable(path).c_str(),
                 present ? "" : "  (not present)");
    Json com = Json::object();
    com["name"] = comPortName(n);
    com["path"] = path.empty() ? Json(nullptr) : bytesJson(path);
    com["chosen"] = n == chosen;
    com["present"] = present;
    coms.push_back(std::move(com));
  }
  const std::vector<SerialDevice> found = scanSerialDevices();
  std::fprintf(out, "Serial devices present:%s\n", found.empty() ? " none" : "");
  Json devices = Json::array();
  for (const SerialDevice& d : found) {
    // The product and maker strings come from the adapter itself.
    std::fprintf(out, "  %s  %s\n", printable(d.path).c_str(), printable(d.description()).c_str());
    Json device = Json::object();
    device["path"] = bytesJson(d.path);
    device["description"] = bytesJson(d.description());
    devices.push_back(std::move(device));
  }
  report().data()["com_ports"] = std::move(coms);
  report().data()["devices"] = std::move(devices);
  if (!problem.empty()) report().setEnd("file error");
  return problem.empty() ? kExitOk : kExitFile;
}

}  // namespace tovral::cli
