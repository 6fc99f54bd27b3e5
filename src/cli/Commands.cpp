/*
 * Matches a command line against a static table and runs the handler of the entry that fits.
 * runCommand compares the leading words with each entry, sorts the rest into positional arguments
 * and flags, and checks both against the limits the entry carries. Handlers therefore index the
 * positional arguments without checking them again; only the table commands still test their first
 * one for its spelling. A refused command line is told on standard error and ends in kExitUsage,
 * while a handler's own status is passed through unchanged.
 */
#include "cli/Commands.h"

#include <cstdio>
#include <functional>
#include <set>

#include "cli/LogCommand.h"
#include "cli/PortsCommand.h"
#include "cli/RecordCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/TableCommand.h"

namespace tovral::cli {

namespace {

// One command line after its words: positional arguments and flags.
struct Arguments {
  // In the order given, flags left out. Handlers read [0] and [1] directly, which holds only
  // because runCommand has compared the size with Command::positionals first.
  std::vector<std::string> positional;
  // Kept with their dashes, as in "--erase". Being a set, a flag given twice counts as once.
  std::set<std::string> flags;
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// words, positionals and allowedFlags decide what is accepted; synopsis and help are only printed.
// Nothing ties the two groups together, so a new flag or argument has to be entered in both.
struct Command {
  std::vector<std::string> words;  // "log", "download"
  std::string synopsis;            // after the words
  std::string help;
  // An exact number, not a minimum: one fewer is a "missing argument", one more an "unexpected
  // argument". A handler must not index beyond it.
  std::size_t positionals;  // how many positional arguments it takes
  // Spelled with the dashes and compared whole. A flag cannot carry a value: the word after it is
  // sorted on its own.
  std::set<std::string> allowedFlags;
  std::function<int(const Arguments&, const Options&)> run;
};

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// 0 stands for a word that is neither, and the handlers test for it before they start a transfer.
// The comparison is exact, so "Events" gives 0 too.
int tableMode(const std::string& word) {
  return word == "commands" ? 1 : word == "events" ? 2 : 0;
}

// Returns the status so that a handler can choose between the transfer and this refusal in one
// conditional expression.
int badTable(const std::string& word) {
  std::fprintf(stderr, "tovral-cli table: '%s' is neither commands nor events\n", word.c_str());
  return kExitUsage;
}

// Built on the first call and kept until the program ends, so the reference stays valid.
// runCommand takes the first entry whose words match; an entry whose words begin those of another
// would hide it if it stood earlier.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {{"log", "download"},
       "FILE [--erase]",
       "Downloads the device log into FILE, one line per record, as the window's\n"
       "\"Log  download\" does. With --erase the device log is erased afterwards, but only\n"
       "after a clean download: every record answered in time, with a checksum that holds,\n"
       "no bytes outside a reply or after its line feed, no error sentence in place of a\n"
       "record, and every record safely in FILE (written, synced and put in place, or\n"
       "written to standard output for -). Then the log is read a second time and compared\n"
       "with FILE record for record (an error sentence whose checksum holds looks like a\n"
       "record; the second reading shows the true one): only when the count and every\n"
       "record agree, and the second reading itself had no fault, is the erase sent.\n"
       "Otherwise the log is kept, the reason printed (where the second reading differed,\n"
       "or what failed) and the exit status is 1. The second reading is made whatever\n"
       "Tovral.ini says. The erase counts only when the device answers it OK with a\n"
       "checksum that holds. A download that meets 3 faults in a row (time-outs, wrong\n"
       "checksums, error sentences) with no record between them ends, exit status 1.\n"
       "FILE is replaced only once the download has ended with records in it: an empty\n"
       "device log, Ctrl-C or a full disk leaves an existing FILE as it was; a line that\n"
       "hangs up or a device that stops answering leaves FILE holding the records fetched.",
       1,
       {"--erase"},
       [](const Arguments& a, const Options& v) {
         return runLogDownload({a.positional[0], a.has("--erase")}, v);
       }},
      {{"settings", "read"},
       "FILE.gcf",
       "Reads the general settings into a .gcf file, exactly as the dialog's Save writes it.",
       1,
       {},
       [](const Arguments& a, const Options& v) { return runSettingsRead(a.positional[0], v); }},
      {{"settings", "write"},
       "FILE.gcf [--verify]",
       "Reads the device, applies FILE.gcf as the dialog's Load does and writes the settings\n"
       "as OK and \"Save?\" Yes do. A file with a value out of range or a text too long\n"
       "for its field is refused before anything is written. --verify reads the settings\n"
       "back afterwards and reports each field that differs.",
       1,
       {"--verify"},
       [](const Arguments& a, const Options& v) {
         return runSettingsWrite(a.positional[0], a.has("--verify"), v);
       }},
      {{"settings", "diff"},
       "FILE.gcf",
       "Prints what writing FILE.gcf would change on the device, one field a line\n"
       "(field: device -> file); nothing is written.",
       1,
       {},
       [](const Arguments& a, const Options& v) { return runSettingsDiff(a.positional[0], v); }},
      {{"table", "read"},
       "commands|events FILE",
       "Reads the command table (.cfc) or the event table (.cfe) into FILE, the rows\n"
       "being those Vyxstr.ini gives a caption, as the window's table dialog saves them.",
       2,
       {},
       [](const Arguments& a, const Options& v) {
         // positional[0] is the table's name and positional[1] the file; a mode of 0 ends here,
         // before runTableRead is called.
         const int mode = tableMode(a.positional[0]);
         return mode ? runTableRead(mode, a.positional[1], v) : badTable(a.positional[0]);
       }},
      {{"table", "write"},
       "commands|events FILE [--verify]",
       "Reads the table from the device, applies FILE as the dialog's Load does and writes\n"
       "every row back, as OK and \"Save?\" Yes do. --verify reads every row back afterwards\n"
       "and reports each one that differs.",
       2,
       {"--verify"},
       [](const Arguments& a, const Options& v) {
         const int mode = tableMode(a.positional[0]);
         return mode ? runTableWrite(mode, a.positional[1], a.has("--verify"), v)
                     : badTable(a.positional[0]);
       }},
      {{"records", "read"},
       "FILE.eep",
       "Reads the message records into a .eep file, one line per record, as the record\n"
       "editor's Save writes it.",
       1,
       {},
       [](const Arguments& a, const Options& v) { return runRecordsRead(a.positional[0], v); }},
      {{"records", "write"},
       "FILE.eep [--verify]",
       "Reads the records from the device, replaces them with those of FILE.eep as the\n"
       "editor's Load does and writes them all back, as Write does. A file with a text\n"
       "longer than its field is refused before anything is written. --verify reads\n"
       "every record back afterwards and reports each field that differs.",
       1,
       {"--verify"},
       [](const Arguments& a, const Options& v) {
         return runRecordsWrite(a.positional[0], a.has("--verify"), v);
       }},
      {{"ports"},
       "",
       "Lists the serial devices present and the device paths that Com1 to Com4 of\n"
       "Tovral.ini stand for.",
       0,
       {},
       [](const Arguments&, const Options& v) { return runPorts(v); }},
  };
  return all;
}

// Help that was asked for goes to standard output, unlike usage(). The space before the synopsis
// is dropped when there is none, as for "ports".
void printHelp(const Command& c) {
  std::printf("Usage: tovral-cli [--port ComN|PATH] [--baud N] [--quiet|--verbose] %s%s%s\n\n%s\n",
              joined(c.words).c_str(), c.synopsis.empty() ? "" : " ", c.synopsis.c_str(),
              c.help.c_str());
}

int usage(const Command& c, const std::string& message) {
  std::fprintf(stderr, "tovral-cli %s: %s\nUsage: tovral-cli %s %s\n", joined(c.words).c_str(),
               message.c_str(), joined(c.words).c_str(), c.synopsis.c_str());
  return kExitUsage;
}

}  // namespace

// For example, "table write events a.cfe --verify" matches on two words, leaves {"events",
// "a.cfe"} as positional arguments and {"--verify"} as flags, and passes since the entry takes 2.
int runCommand(const std::vector<std::string>& args, const Options& options) {
  for (const Command& c : commands()) {
    // The size is tested first because std::equal reads as many elements of args as the entry has
    // words, and would run past the end of a shorter args.
    if (args.size() < c.words.size() || !std::equal(c.words.begin(), c.words.end(), args.begin()))
      continue;
    Arguments parsed;
    for (std::size_t i = c.words.size(); i < args.size(); ++i) {
      const std::string& a = args[i];
      // Answered before the arguments are counted, so "log download --help" works without a FILE.
      // An unknown option standing before it is still refused first.
      if (a == "--help" || a == "-h") {
        printHelp(c);
        return kExitOk;
      }
      // A lone "-" has size 1 and stays positional, since "log download" takes it as standard
      // output. The size test also keeps a[0] from being read on an empty argument.
      if (a.size() > 1 && a[0] == '-') {
        if (!c.allowedFlags.count(a)) return usage(c, "unknown option " + a);
        parsed.flags.insert(a);
      } else {
        parsed.positional.push_back(a);
      }
    }
    if (parsed.positional.size() < c.positionals) return usage(c, "missing argument");
    // The index equals the number allowed, so it names the first argument too many: with 1 allowed
    // and {"a", "b"} it is "b".
    if (parsed.positional.size() > c.positionals)
      return usage(c, "unexpected argument " + parsed.positional[c.positionals]);
    return c.run(parsed, options);
  }
  // Reached also when only part of a command's words was given, such as "log" alone.
  std::fprintf(stderr, "tovral-cli: unknown command '%s'\nTry 'tovral-cli --help'.\n",
               joined(args).c_str());
  return kExitUsage;
}

}  // namespace tovral::cli
