// tovral-cli: the device actions of the window program from the command line,
// over the same flows, for scripted service and for setting up many units.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Fleet.h"
#include "cli/Report.h"

using namespace tovral;
using namespace tovral::cli;

namespace {

int usageError(const std::string& message, const std::string& hint = "Try 'tovral-cli --help'.") {
  tell("tovral-cli: %s\n%s\n", message.c_str(), hint.c_str());
  report().setEnd("usage error");
  return kExitUsage;
}

// The options that belong to the program rather than to one command; they
// may stand before the command or after it.
struct Parsed {
  Options options;
  std::vector<std::string> command;
  bool help = false;
  bool version = false;
  int status = -1;  // set: a usage error
};

bool parseBaud(const std::string& text, int& baud) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value <= 0 || value > 4000000) return false;
  baud = static_cast<int>(value);
  return true;
}

Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--") {
      p.command.insert(p.command.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if ((a == "--help" || a == "-h") && p.command.empty()) {
      p.help = true;
    } else if (a == "--version" || a == "-V") {
      p.version = true;
    } else if (a == "--port") {
      PortChoice choice;
      if (!hasValue || !parsePortWord(args[i + 1], choice)) {
        p.status =
            usageError("--port takes Com1 to Com4 or a device path such as /dev/ttyUSB0" +
                           (hasValue ? ", not '" + printable(args[i + 1]) + "'" : std::string()),
                       "Usage: tovral-cli --port Com1|/dev/ttyUSB0 COMMAND ...");
        return p;
      }
      p.options.ports.push_back({args[i + 1], choice});
      ++i;
    } else if (a == "--baud") {
      if (!hasValue || !parseBaud(args[i + 1], p.options.baudRate)) {
        p.status = usageError("--baud takes a line speed such as 9600 or 115200" +
                                  (hasValue ? ", not '" + printable(args[i + 1]) + "'" : ""),
                              "Usage: tovral-cli --baud 9600 COMMAND ...");
        return p;
      }
      ++i;
    } else if (a == "--quiet" || a == "-q") {
      p.options.verbosity = Verbosity::Quiet;
    } else if (a == "--verbose" || a == "-v") {
      p.options.verbosity = Verbosity::Verbose;
    } else if (a == "--json") {
      p.options.json = true;
    } else if (a == "--show-secrets") {
      p.options.showSecrets = true;
    } else if (a == "--progress-fd") {
      // A fleet run hands each of its processes the pipe for its progress.
      int fd = -1;
      if (!hasValue || !parseBaud(args[i + 1], fd) || fd < 3) {
        p.status = usageError("--progress-fd takes a file descriptor");
        return p;
      }
      Progress::setHandOverFd(fd);
      ++i;
    } else if (p.command.empty() && a.size() > 1 && a[0] == '-') {
      p.status = usageError("unknown option '" + printable(a) + "'");
      return p;
    } else {
      p.command.push_back(a);
    }
  }
  return p;
}

// A read or download whose file is "-": standard output holds its content.
bool writesToStandardOutput(const std::vector<std::string>& command) {
  if (command.size() < 2) return false;
  return commandWritesFiles(command[0] + " " + command[1]) &&
         std::find(command.begin() + 2, command.end(), "-") != command.end();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  // A closed pipe on standard output is an error to report, not a silent death.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  Parsed parsed = parse(args);
  int status = parsed.status;
  // Several ports: the fleet prints its own report, one that holds every port's.
  const bool fleet = parsed.options.ports.size() > 1;

  if (status < 0) {
    if (parsed.version) {
      std::printf("tovral-cli (Tovral) %s\n", kVersion);
      return kExitOk;
    }
    if (parsed.help) {
      printProgramHelp();
      return kExitOk;
    }
    if (parsed.command.empty())
      status = usageError("no command given");
    else if (fleet)
      status = runFleet(parsed.command, parsed.options);
    else if (parsed.options.json && writesToStandardOutput(parsed.command))
      status = usageError(
          "--json takes standard output for its report; name a file for the "
          "output instead of -");
    else
      status = runCommand(parsed.command, parsed.options);
  }
  const bool json =
      parsed.options.json || std::find(args.begin(), args.end(), "--json") != args.end();
  if (json && !fleetReportPrinted()) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!printJson(report().toJson(status, seconds)) && status == kExitOk) status = kExitFile;
  }
  return status;
}
