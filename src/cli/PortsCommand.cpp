/*
 * Lists which of Com1 to Com4 the settings file selects, the device path behind each and whether
 * that path exists, then the serial devices the scan finds. An unreadable settings file is
 * reported first and makes the exit status a file error, but the listing is still printed in full.
 */
#include "cli/PortsCommand.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/Console.h"
#include "core/action/OpenPort.h"
#include "core/files/IniFile.h"
#include "core/serial/PortScan.h"

namespace tovral::cli {

int runPorts(const Options&) {
  IniFile ini(kSettingsFile);
  const std::string problem = ini.readProblem();
  if (!problem.empty())
    std::fprintf(stderr, "tovral-cli: Unable to read %s: %s; the defaults are shown\n",
                 kSettingsFile, problem.c_str());
  // A value of 0 is shown as port Off, and no row below then gets the star.
  const int chosen = ini.readInteger("Port", "Com", 1);
  std::printf("Tovral.ini: %s\n", chosen == 0 ? "port Off" : comPortName(chosen).c_str());
  for (int n = 1; n <= 4; ++n) {
    const std::string path = comDevicePath(kSettingsFile, n);
    struct stat info {};
    const bool present = !path.empty() && ::stat(path.c_str(), &info) == 0;
    std::printf("  %s%s %s%s\n", comPortName(n).c_str(), n == chosen ? "*" : " ",
                path.empty() ? "(no device set)" : path.c_str(), present ? "" : "  (not present)");
  }
  const std::vector<SerialDevice> found = scanSerialDevices();
  std::printf("Serial devices present:%s\n", found.empty() ? " none" : "");
  for (const SerialDevice& d : found)
    // The product and maker strings come from the adapter itself.
    std::printf("  %s  %s\n", printable(d.path).c_str(), printable(d.description()).c_str());
  return problem.empty() ? kExitOk : kExitFile;
}

}  // namespace tovral::cli
