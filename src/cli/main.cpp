// tovral-cli: the device actions of the window program from the command line,
// over the same flows, for scripted service and for setting up many units.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Console.h"

using namespace tovral;
using namespace tovral::cli;

namespace {

// Printed as it stands by --help. The exit statuses in it are a promise to scripts, so it has to
// be kept in step with the kExit values that the commands return.
constexpr const char* kUsage =
    "Usage: tovral-cli [--port ComN|PATH] [--baud N] [--quiet|--verbose] COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  log download FILE [--erase]         the device log into FILE\n"
    "  settings read FILE.gcf              the general settings into a .gcf file\n"
    "  settings write FILE.gcf [--verify]  the general settings of a .gcf file to the device\n"
    "  settings diff FILE.gcf              what writing FILE.gcf would change, field by field\n"
    "  table read commands|events FILE     the command or event table into a .cfc/.cfe file\n"
    "  table write commands|events FILE [--verify]\n"
    "  records read FILE.eep               the message records into a .eep file\n"
    "  records write FILE.eep [--verify]\n"
    "  ports                               serial devices present, and what Com1..Com4 stand for\n"
    "\n"
    "Options:\n"
    "  --port ComN|PATH  the port to use instead of Tovral.ini's (Com1..Com4 or a device path)\n"
    "  --baud N          the line speed instead of Tovral.ini's\n"
    "  --quiet           no progress and no summary\n"
    "  --verbose         every sentence sent and received, as the window's memo shows it\n"
    "  --help            this text; 'tovral-cli COMMAND --help' for one command\n"
    "\n"
    "A FILE of - is standard output for the read and download commands and standard\n"
    "input for the write and diff commands. A file is written whole or not at all: beside\n"
    "the old one, synced, then renamed over it, keeping its mode; a symbolic link is\n"
    "followed; a device node, directory, FIFO or read-only file is refused.\n"
    "The port and line settings come from Tovral.ini in the working directory.\n"
    "Exit status: 0 success, 1 communication fault or failed verify, 2 usage error,\n"
    "3 the port cannot be opened, 4 a file that cannot be read or written,\n"
    "130 or 143 stopped by Ctrl-C or SIGTERM (a write says how far it got).\n";

// Returns the status so that a caller can report and leave in one statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "tovral-cli: %s\nTry 'tovral-cli --help'.\n", message.c_str());
  return kExitUsage;
}

// Accepts Com1 to Com4 in any mix of case, or a path that starts with "/". "com3" sets com to 3,
// while "Com5" and "ttyUSB0" match neither form and return false with choice unchanged. Whether
// the path exists is not tested here.
bool parsePort(const std::string& text, PortChoice& choice) {
  if (text.size() == 4 && (text[0] == 'C' || text[0] == 'c') &&
      (text[1] == 'o' || text[1] == 'O') && (text[2] == 'm' || text[2] == 'M') && text[3] >= '1' &&
      text[3] <= '4') {
    choice.com = text[3] - '0';
    return true;
  }
  if (text.empty() || text[0] != '/') return false;
  choice.path = text;
  return true;
}

}  // namespace

// Takes the options that stand before the command and hands the rest to runCommand. The first word
// that is not an option ends the loop: for "--quiet table read events x.cfe" i stops at 1 and four
// words are passed on. An option after the command, such as --verify, is therefore not looked at
// here.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  // References into options, so what the loop sets reaches runCommand.
  PortChoice& choice = options.port;
  Verbosity& verbosity = options.verbosity;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      // Leaves at once, so arguments after --help are not checked, but a wrong one before it has
      // already ended the program.
      return kExitOk;
    } else if (a == "--port") {
      // The test for a following argument must stay first, as it guards args[i + 1]. The ++i below
      // then steps over the value.
      if (i + 1 >= args.size() || !parsePort(args[i + 1], choice))
        return usageError("--port takes Com1 to Com4 or a device path such as /dev/ttyUSB0");
      ++i;
    } else if (a == "--baud") {
      char* end = nullptr;
      const long baud = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
      // end is still null when no value follows, so that case must be tested before *end is read.
      // "96x" fails because end stops at the x, and an empty value gives 0 and fails too. The
      // upper limit also refuses a number too large for long, and keeps the cast to int in range.
      if (i + 1 >= args.size() || *end != '\0' || baud <= 0 || baud > 4000000)
        return usageError("--baud takes a line speed such as 9600 or 115200");
      choice.baudRate = static_cast<int>(baud);
      ++i;
    } else if (a == "--quiet" || a == "-q") {
      verbosity = Verbosity::Quiet;
    } else if (a == "--verbose" || a == "-v") {
      verbosity = Verbosity::Verbose;
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" before the command also ends here; it can stand for a file only after the
      // command. An empty argument goes to the branch below and counts as the command.
      return usageError("unknown option " + a);
    } else {
      break;
    }
  }
  // Reached with no arguments at all or with nothing but options.
  if (i >= args.size()) return usageError("no command given");
  return runCommand(std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()),
                    options);
}
