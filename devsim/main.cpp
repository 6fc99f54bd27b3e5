// tovral-devsim: the simulated device as a program of its own, for trying
// Tovral by hand. Prints the path of its line and serves until SIGINT or SIGTERM.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Device.h"
#include "devsim/FaultRuleText.h"

namespace {

// Goes to standard output for --help and to standard error behind several argument errors. The
// options are spelled out again in main's loop, so one added or renamed there has to be changed
// here as well.
constexpr char kUsage[] =
    "Usage: tovral-devsim [--demo] [--memory FILE] [--log FILE] [--save] [--link PATH]\n"
    "                     [--fault RULE]... [--pace BAUD]\n"
    "\n"
    "Simulates the alarm and tracking device on a pseudo-terminal, prints the path of\n"
    "its line and serves until interrupted (Ctrl+C or SIGTERM).\n"
    "\n"
    "  --demo          start with the demo device: settings, tables, records and a log\n"
    "  --memory FILE   load the memory from a hex dump (\"AAAA: XX XX ...\" lines)\n"
    "  --log FILE      load the log, one record a line\n"
    "  --save          write memory and log back to those files at exit\n"
    "  --link PATH     make PATH a symbolic link to the line (e.g. for Tovral.ini)\n"
    "  --fault RULE    spoil replies: KIND[:KEY=VALUE,...], for example\n"
    "                  no-reply:command=RLE,every=5 or hang-up:command=REE,skip=10,times=1;\n"
    "                  KIND is one of no-reply, wrong-checksum, no-line-feed, garbage,\n"
    "                  delay, over-long, hang-up, nul-bytes, split, error-sentence,\n"
    "                  trailing-bytes, late, drop-write, change; the keys are command,\n"
    "                  every, skip, times, delay (ms; for late, past the time-out),\n"
    "                  timeout (ms, for late; 5000 unless given), address, and for\n"
    "                  change at and value: change:command=REE,times=1,at=0x55,value=9\n"
    "                  sets the byte at 0x55 to 9 once the first write is answered\n"
    "  --pace BAUD     answer as slowly as a wire of BAUD bit/s (e.g. 9600, ten bits a\n"
    "                  byte): each reply waits for the request and itself to cross it;\n"
    "                  0 answers at once, as without the option\n"
    "  --help          show this text\n";

// Far above any serial line's speed; the pty itself has none.
constexpr int kMaxPace = 4000000;

// An empty string stands for an option that was not given; main tests the strings themselves
// instead of separate flags. When an option with a value is repeated the last one counts, except
// for --fault, whose rules add up in the order given.
struct Options {
  int pace = 0;
  bool demo = false;
  bool save = false;
  std::string memoryFile;
  std::string logFile;
  std::string link;
  std::vector<devsim::FaultRule> faults;
};

// Returns the exit status, so that main can end with it directly. The 2 keeps these errors apart
// from the 1 of a failed save at exit.
int fail(const std::string& message) {
  std::cerr << "tovral-devsim: " << message << "\n";
  return 2;
}

// A line speed in bit/s, digits alone: "9600" but not "9600x", "-1" or " 9600".
std::optional<int> parsePace(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars refuses a leading space or plus sign but takes a minus, so without the test for '-'
  // the text "-0" would pass as 0. A number too large for int comes back as an error, and "9600x"
  // stops short of the end. 4000000 is accepted, 4000001 is not.
  if (text.empty() || text[0] == '-' || error != std::errc() || at != end || value > kMaxPace)
    return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so that the loop does
    // not read it again as an option. False, with `into` untouched, when the option came last.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--save") {
      options.save = true;
    } else if (arg == "--memory") {
      if (!value(options.memoryFile)) return fail("--memory needs a file\n" + std::string(kUsage));
    } else if (arg == "--log") {
      if (!value(options.logFile)) return fail("--log needs a file\n" + std::string(kUsage));
    } else if (arg == "--fault") {
      std::string text, error;
      if (!value(text)) return fail("--fault needs a rule\n" + std::string(kUsage));
      const auto rule = devsim::parseFaultRule(text, error);
      if (!rule) return fail("--fault " + text + ": " + error);
      options.faults.push_back(*rule);
    } else if (arg == "--pace") {
      std::string text;
      if (!value(text)) return fail("--pace needs a line speed in bit/s, e.g. 9600");
      const auto pace = parsePace(text);
      if (!pace)
        return fail("--pace " + text.substr(0, 20) +
                    ": not a line speed; give bit/s as a whole number from 0 to " +
                    std::to_string(kMaxPace) + ", e.g. 9600");
      options.pace = *pace;
    } else if (arg == "--link") {
      if (!value(options.link)) return fail("--link needs a path\n" + std::string(kUsage));
    } else {
      return fail("unknown argument " + arg + "\n" + kUsage);
    }
  }

  // Blocked before any thread starts, so that only the signalfd below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
    return fail(std::string("sigprocmask: ") + std::strerror(errno));
  // Made without SFD_NONBLOCK, so that the read further down sleeps until a signal comes.
  const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) return fail(std::string("signalfd: ") + std::strerror(errno));

  try {
    devsim::Device device;
    // The demo goes in before the named files are looked at. With --demo --save --memory new.txt
    // and no such file yet, nothing is loaded over the demo, and the device's memory goes to
    // new.txt at exit.
    if (options.demo) device.loadDemo();
    namespace fs = std::filesystem;
    std::error_code ec;
    // A file named for saving need not exist yet; one that exists must load.
    if (!options.memoryFile.empty()) {
      const bool exists = fs::exists(options.memoryFile, ec);
      if (exists && !device.loadMemory(options.memoryFile))
        return fail("cannot read the memory dump " + options.memoryFile);
      if (!exists && !options.save) return fail("no such file: " + options.memoryFile);
    }
    if (!options.logFile.empty()) {
      const bool exists = fs::exists(options.logFile, ec);
      if (exists && !device.loadLog(options.logFile))
        return fail("cannot read the log " + options.logFile);
      if (!exists && !options.save) return fail("no such file: " + options.logFile);
    }
    if (!options.link.empty()) {
      const fs::path link(options.link);
      // symlink_status looks at the link and not at its target, so a leftover link whose line is
      // gone is still recognised and replaced. A regular file at the path stays, and
      // create_symlink then fails on it. That call sets ec anew, so the one check after it is
      // enough.
      if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
      fs::create_symlink(device.linePath(), link, ec);
      if (ec) return fail("cannot create the link " + options.link + ": " + ec.message());
    }

    // Faults and pace are set before start(), so that they hold from the first request on.
    for (const devsim::FaultRule& rule : options.faults) device.addFault(rule);
    device.setPace(options.pace);
    device.start();
    // endl flushes, so that a script reading through a pipe gets the path at once; the device has
    // been started by then.
    std::cout << device.linePath() << std::endl;

    signalfd_siginfo info{};
    // Only a read interrupted by EINTR is tried again; a signal's record, or another failure, ends
    // the wait and leads to the shutdown below.
    while (read(signals, &info, sizeof info) < 0 && errno == EINTR) {
    }
    // Stopped ahead of the saves, so that no request changes the memory or the log while they are
    // written.
    device.stop();

    // A failed save only sets the status, so that the other file is still tried and the link still
    // removed.
    int status = 0;
    if (options.save) {
      if (!options.memoryFile.empty() && !device.saveMemory(options.memoryFile)) {
        std::cerr << "tovral-devsim: cannot write " << options.memoryFile << "\n";
        status = 1;
      }
      if (!options.logFile.empty() && !device.saveLog(options.logFile)) {
        std::cerr << "tovral-devsim: cannot write " << options.logFile << "\n";
        status = 1;
      }
    }
    if (!options.link.empty()) {
      const fs::path link(options.link);
      // Only our own link goes; something put there meanwhile stays.
      if (fs::is_symlink(fs::symlink_status(link, ec)) &&
          fs::read_symlink(link, ec) == fs::path(device.linePath()))
        fs::remove(link, ec);
    }
    close(signals);
    return status;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
