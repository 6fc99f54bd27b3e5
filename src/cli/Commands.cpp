/*
 * Turns the words of a command line into one call of the function that does the work. A single
 * static table describes the commands: their words, argument count, options, help texts and a run
 * function. parseCommand matches the words against that table, and checks and sorts what follows
 * them; it answers help requests and usage errors itself and otherwise returns the table entry
 * with its arguments. runCommand then calls the entry's run, while checkCommand stops after the
 * parsing, so a line can be judged before anything is done. Usage errors are also noted in the
 * shared report, and the help screens are printed from the same table, so a new entry shows up in
 * them by itself.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "cli/LogCommand.h"
#include "cli/PortsCommand.h"
#include "cli/RecordCommand.h"
#include "cli/Report.h"
#include "cli/SendCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/SnapshotCommand.h"
#include "cli/TableCommand.h"

namespace tovral::cli {

namespace {

// One command line after its words: positional arguments and flags.
struct Arguments {
  // In the order given. parseCommand has compared the count with Command::positionals, so a run
  // function may index up to that count without a test of its own.
  std::vector<std::string> positional;
  // A flag given twice is held once.
  std::set<std::string> flags;
  std::map<std::string, std::string> values;  // options that take a value
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
  // Gives otherwise for an option that was not given. An option given with an empty value returns
  // that empty text, so a caller that must tell the two apart asks values.count first.
  std::string value(const std::string& option, const std::string& otherwise = "") const {
    const auto found = values.find(option);
    return found == values.end() ? otherwise : found->second;
  }
};

// One entry of the command table. Parsing, usage lines, help screens and the call itself read from
// it, so a change to an entry changes them together; the synopsis is plain text, though, and has
// to be kept in step with positionals, allowedFlags and valueOptions by hand.
struct Command {
  // One word for a command that stands alone ("send"), two for a member of a group ("settings",
  // "read"). The group help reads words[1] of each member.
  std::vector<std::string> words;  // "log", "download"
  std::string synopsis;            // after the words
  std::string summary;             // one line for the list of commands
  std::string help;
  std::string example;      // one command line that shows it
  // An exact count, neither a minimum nor a maximum: fewer is "missing argument", more is
  // "unexpected argument". Options and their values do not count.
  std::size_t positionals;  // how many positional arguments it takes
  std::set<std::string> allowedFlags;
  // Looked up before allowedFlags. An option listed here takes the next word whatever it looks
  // like, so it must not be listed as a flag as well.
  std::set<std::string> valueOptions;  // options followed by a value
  // Called with arguments that have passed parseCommand; what it returns becomes the exit status
  // from runCommand. Checks of an argument's content, such as the table's name, are left to it.
  std::function<int(const Arguments&, const Options&)> run;
};

// Joins the words with single blanks, at most count of them when it is given. The result for a
// command's words, "settings read", is the name by which commandUsage and commandWritesFiles know
// the command, so the separator must not change alone.
std::string joined(const std::vector<std::string>& words, std::size_t count = std::string::npos) {
  std::string text;
  for (std::size_t i = 0; i < words.size() && i < count; ++i)
    text += (text.empty() ? "" : " ") + words[i];
  return text;
}

// The number of the table that the runTable functions take. 0 means that the word names no table,
// and the callers test for it as false, so a real table can never be numbered 0.
int tableMode(const std::string& word) {
  return word == "commands" ? 1 : word == "events" ? 2 : 0;
}

// Returns the usage status so that a run function can use it as its own result, in place of the
// call it does not make. command is the second word only ("read"), since the message supplies
// "table" itself.
int badTable(const std::string& command, const std::string& word) {
  tell(
      "tovral-cli table %s: '%s' is neither commands nor events\nUsage: tovral-cli table %s "
      "commands|events FILE\n",
      command.c_str(), printable(word).c_str(), command.c_str());
  report().setEnd("usage error");
  return kExitUsage;
}

// The options of every write command.
const std::set<std::string> kWriteFlags = {"--verify", "--changed-only", "--dry-run"};

// Flags that were not given become false. The combination of dryRun and verify does not reach this
// point, because parseCommand refuses it for each command.
WriteMode writeMode(const Arguments& a) {
  WriteMode mode;
  mode.verify = a.has("--verify");
  mode.changedOnly = a.has("--changed-only");
  mode.dryRun = a.has("--dry-run");
  return mode;
}

// The words of "--only settings,records", each a part of a snapshot; false
// (the usage error told) for an empty or unknown one.
bool parseOnly(const std::string& list, std::vector<std::string>& parts);

// The write commands' own options, the same for each.
const char* const kWriteModesHelp =
    "\n\n"
    "--changed-only sends only the bytes that differ from what this same command has\n"
    "just read (and any byte the read did not get), in the full batch's order: much\n"
    "shorter at 9600 bit/s when a few values change. Without it every byte is\n"
    "written, as the device has always been written: the safe choice when the unit\n"
    "may have been set up meanwhile in another way (SMS, another tool). --verify\n"
    "reads back exactly the bytes written and names each field that differs (exit\n"
    "status 1). --dry-run reads the device and prints what the write would change,\n"
    "one line each on standard output, and a count on standard error; it writes\n"
    "nothing, and its exit status is 0 whenever the read worked (the diff command\n"
    "says \"differs\" with 1).";

const char* const kTableDiffHelp =
    "Reads the command table or the event table from the device and compares it with\n"
    "FILE, row by row and column by column; nothing is written. Each row that differs is\n"
    "printed with its caption and key, the device's flags and the file's. Exit status 0\n"
    "when the device matches FILE, 1 when something differs, 2 or more on errors, as\n"
    "diff(1) has it (5: a communication fault).";

// Built at the first call and never changed afterwards, so pointers to its entries stay good until
// the program ends; parseCommand and commandsUnder hand such pointers out. The order is that of
// the help lists. parseCommand takes the first entry whose words all match, so no entry's words
// may be the beginning of a later one's: with "log" placed before "log download", the second could
// not be reached.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {{"log", "download"},
       "FILE [--erase]",
       "the device log into FILE",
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
       "tovral-cli --port Com1 log download unit7.log --erase",
       1,
       {"--erase"},
       {},
       [](const Arguments& a, const Options& v) {
         return runLogDownload({a.positional[0], a.has("--erase")}, v);
       }},
      {{"settings", "read"},
       "FILE.gcf",
       "the general settings into a .gcf file",
       "Reads the general settings into a .gcf file, exactly as the dialog's Save writes it.",
       "tovral-cli settings read unit7.gcf",
       1,
       {},
       {},
       [](const Arguments& a, const Options& v) { return runSettingsRead(a.positional[0], v); }},
      {{"settings", "write"},
       "FILE.gcf [--changed-only] [--verify|--dry-run]",
       "the general settings of a .gcf file to the device",
       std::string(
           "Reads the device, applies FILE.gcf as the dialog's Load does and writes the\n"
           "settings as OK and \"Save?\" Yes do. A file with a value out of range or a text\n"
           "too long for its field is refused before anything is written.") +
           kWriteModesHelp,
       "tovral-cli settings write fleet.gcf --changed-only --verify",
       1,
       kWriteFlags,
       {},
       [](const Arguments& a, const Options& v) {
         return runSettingsWrite(a.positional[0], writeMode(a), v);
       }},
      {{"settings", "diff"},
       "FILE.gcf",
       "what writing FILE.gcf would change, field by field",
       "Reads the general settings and prints what writing FILE.gcf would change on the\n"
       "device, one field a line: its caption and key, the device's value and the file's\n"
       "(caption (key): device -> file); nothing is written. Exit status 0 when the device\n"
       "matches FILE, 1 when something differs, 2 or more on errors, as diff(1) has it\n"
       "(5: a communication fault).",
       "tovral-cli settings diff fleet.gcf && echo same",
       1,
       {},
       {},
       [](const Arguments& a, const Options& v) { return runSettingsDiff(a.positional[0], v); }},
      {{"table", "read"},
       "commands|events FILE",
       "the command or event table into a .cfc/.cfe file",
       "Reads the command table (.cfc) or the event table (.cfe) into FILE, the rows\n"
       "being those Vyxstr.ini gives a caption, as the window's table dialog saves them.",
       "tovral-cli table read commands unit7.cfc",
       2,
       {},
       {},
       [](const Arguments& a, const Options& v) {
         // The table's name is tested here and not by parseCommand, which checks only the number
         // of arguments. "table read foo x.cfc" therefore passes checkCommand and is refused when
         // it is run.
         const int mode = tableMode(a.positional[0]);
         return mode ? runTableRead(mode, a.positional[1], v) : badTable("read", a.positional[0]);
       }},
      {{"table", "write"},
       "commands|events FILE [--changed-only] [--verify|--dry-run]",
       "a .cfc/.cfe file to the device's table",
       std::string(
           "Reads the table from the device, applies FILE as the dialog's Load does and\n"
           "writes every row back, as OK and \"Save?\" Yes do; the dry run lists each cell\n"
           "switched on or off by its row's caption and its column's title.") +
           kWriteModesHelp,
       "tovral-cli table write events fleet.cfe --dry-run",
       2,
       kWriteFlags,
       {},
       [](const Arguments& a, const Options& v) {
         const int mode = tableMode(a.positional[0]);
         return mode ? runTableWrite(mode, a.positional[1], writeMode(a), v)
                     : badTable("write", a.positional[0]);
       }},
      {{"table", "diff"},
       "commands|events FILE",
       "what writing a .cfc/.cfe file would change, row by row",
       kTableDiffHelp,
       "tovral-cli table diff commands fleet.cfc",
       2,
       {},
       {},
       [](const Arguments& a, const Options& v) {
         const int mode = tableMode(a.positional[0]);
         return mode ? runTableDiff(mode, a.positional[1], v) : badTable("diff", a.positional[0]);
       }},
      {{"records", "read"},
       "FILE.eep",
       "the message records into a .eep file",
       "Reads the message records into a .eep file, one line per record, as the record\n"
       "editor's Save writes it.",
       "tovral-cli records read unit7.eep",
       1,
       {},
       {},
       [](const Arguments& a, const Options& v) { return runRecordsRead(a.positional[0], v); }},
      {{"records", "write"},
       "FILE.eep [--changed-only] [--verify|--dry-run]",
       "the records of a .eep file to the device",
       std::string(
           "Reads the records from the device, replaces them with those of FILE.eep as the\n"
           "editor's Load does and writes them all back, as Write does. A file with a text\n"
           "longer than its field is refused before anything is written. The dry run lists\n"
           "each record added, removed or changed; --changed-only always sends the count.") +
           kWriteModesHelp,
       "tovral-cli records write messages.eep --changed-only --verify",
       1,
       kWriteFlags,
       {},
       [](const Arguments& a, const Options& v) {
         return runRecordsWrite(a.positional[0], writeMode(a), v);
       }},
      {{"records", "diff"},
       "FILE.eep",
       "what writing a .eep file would change, record by record",
       "Reads the message records and compares them with FILE.eep as the device would hold\n"
       "them: each record added, removed or changed is printed with the device's fields and\n"
       "the file's; nothing is written. Exit status 0 when the device matches FILE, 1 when\n"
       "something differs, 2 or more on errors, as diff(1) has it (5: a communication\n"
       "fault).",
       "tovral-cli records diff messages.eep",
       1,
       {},
       {},
       [](const Arguments& a, const Options& v) { return runRecordsDiff(a.positional[0], v); }},
      {{"send"},
       "SENTENCE [--raw] [--line-end none|cr|lf|crlf] [--timeout MS]",
       "one sentence to the device, and its reply",
       "Sends one sentence and prints the device's reply. SENTENCE is a sentence's body\n"
       "(RLE,4A), sent framed with its checksum as $RLE,4A*02 and CR LF, or a whole\n"
       "sentence ($RLE,4A*02), sent as it is with CR LF; a wrong checksum in it is sent as\n"
       "given, with a warning. The reply, up to its line feed, is awaited 1000 ms (--timeout\n"
       "MS: 100 to 60000) and printed on standard output with its control bytes escaped;\n"
       "standard error says whether its checksum holds. Exit status 0 only for a reply whose\n"
       "checksum holds and that is no error sentence ($ERR); 1 for no reply, a reply without\n"
       "line feed, a wrong checksum, an error sentence, or bytes after the reply's line feed\n"
       "(a device should send its one line and nothing else).\n"
       "--raw sends SENTENCE as given, without framing, followed by the line end of\n"
       "--line-end (crlf unless told); in it \\r, \\n, \\t, \\xNN and \\\\ stand for those bytes,\n"
       "so that a script can send any byte. At most 255 bytes go on the line; control\n"
       "bytes in SENTENCE itself are refused.",
       "tovral-cli send 'RLE,4A'",
       1,
       {"--raw"},
       {"--line-end", "--timeout"},
       [](const Arguments& a, const Options& v) {
         SendRequest request;
         request.text = a.positional[0];
         request.raw = a.has("--raw");
         // Set only when given, so that SendRequest keeps its own default otherwise. The texts are
         // passed on as typed; nothing here checks that the line end or the time-out is a valid
         // one.
         if (a.values.count("--line-end")) request.lineEnd = a.value("--line-end");
         if (a.values.count("--timeout")) request.timeout = a.value("--timeout");
         return runSend(request, v);
       }},
      {{"backup"},
       "DIR",
       "the whole unit into a folder: settings, tables, records",
       "Reads the general settings, the command table, the event table and the message\n"
       "records into the folder DIR (made if missing; its parent must exist) as\n"
       "settings.gcf, commands.cfc, events.cfe and records.eep, each exactly as the read\n"
       "commands write it, so that each loads in the window too, and writes manifest.json,\n"
       "which says when, from which port and which parts were read; restore trusts it. A\n"
       "part that fails does not stop the others unless the port is gone (it cannot be\n"
       "opened, or the line hangs up); the manifest names the fault, and the part's file\n"
       "is removed, since an older one is not of this snapshot. The exit status is the\n"
       "worst of the parts; Ctrl-C stops at once, the manifest saying what was read. A DIR\n"
       "that is a file or a device, or cannot be written, is refused before the line is\n"
       "taken. To keep an earlier snapshot, back up into another folder.",
       "tovral-cli backup unit7/",
       1,
       {},
       {},
       [](const Arguments& a, const Options& v) { return runBackup(a.positional[0], v); }},
      {{"restore"},
       "DIR [--changed-only] [--verify|--dry-run] [--only LIST]",
       "a backup folder to the unit; with backup, clones a unit",
       "Writes a folder that backup made to the device: the general settings, the command\n"
       "table, the event table and the records, in that order, each as its write command\n"
       "does, and --verify, --changed-only and --dry-run as theirs (the lines of a dry run\n"
       "begin with their part: \"settings: APN: ...\"). Nothing is sent before the whole\n"
       "folder passes: the manifest, every part asked for marked read in it, and its file\n"
       "a regular file of the folder (no link, FIFO or device) that passes the checks of\n"
       "its write command. Each failure is named with its file and why, and the exit\n"
       "status is 4. --only takes a comma-separated LIST of settings, commands, events and\n"
       "records. A part that fails while writing stops the restore, which says what was\n"
       "restored and what not. To clone a unit, back it up and restore the folder to the\n"
       "other one:\n"
       "  tovral-cli --port Com1 backup unit7/ && tovral-cli --port Com2 restore unit7/",
       "tovral-cli restore unit7/ --verify",
       1,
       kWriteFlags,
       {"--only"},
       [](const Arguments& a, const Options& v) {
         // Stays empty without --only. An empty list given on purpose (--only "") does go to
         // parseOnly, which refuses it, so it cannot be taken for the option left out.
         std::vector<std::string> only;
         if (a.values.count("--only") && !parseOnly(a.value("--only"), only))
           return static_cast<int>(kExitUsage);
         return runRestore(a.positional[0], only, writeMode(a), v);
       }},
      {{"ports"},
       "",
       "serial devices present, and what Com1..Com4 stand for",
       "Lists the serial devices present and the device paths that Com1 to Com4 of\n"
       "Tovral.ini stand for.",
       "tovral-cli ports",
       0,
       {},
       {},
       [](const Arguments&, const Options& v) { return runPorts(v); }},
  };
  return all;
}

// These options stand before the command's words and are in no entry's option sets. parseCommand
// has to be given the words without them: it would refuse "ports --quiet" as an unknown option.
constexpr const char* kGlobalSynopsis =
    "tovral-cli [--port ComN|PATH]... [--baud N] [--quiet|--verbose] [--json]";

// Goes to standard output, as the text was asked for; usage below tells of an error instead and
// gives just the synopsis. The conditional blank keeps a command without arguments, such as ports,
// from ending its usage line in a space.
void printHelp(const Command& c) {
  std::printf("Usage: %s %s%s%s\n\n%s\n\nExample:\n  %s\n", kGlobalSynopsis,
              joined(c.words).c_str(), c.synopsis.empty() ? "" : " ", c.synopsis.c_str(),
              c.help.c_str(), c.example.c_str());
}

// Tells the error, notes it in the report and returns the status, so that parseCommand can write
// fail(usage(...)) and leave in one step.
int usage(const Command& c, const std::string& message) {
  tell("tovral-cli %s: %s\nUsage: tovral-cli %s%s%s\nTry 'tovral-cli %s --help'.\n",
       joined(c.words).c_str(), message.c_str(), joined(c.words).c_str(),
       c.synopsis.empty() ? "" : " ", c.synopsis.c_str(), joined(c.words).c_str());
  report().setEnd("usage error");
  return kExitUsage;
}

// Edits between two words, for "did you mean".
std::size_t distance(const std::string& a, const std::string& b) {
  // One row of the edit distance table is enough, as each row depends only on the one before.
  // Before the first round row[j] is j: that many insertions make the first j characters of b out
  // of nothing.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  // After round i, row[j] is the number of edits between the first i characters of a and the first
  // j of b. For "red" and "read" the row goes from 0 1 2 3 4 through 1 0 1 2 3 and 2 1 0 1 2 to 3
  // 2 1 1 1, and the last number, 1, is the answer: one letter inserted.
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The previous row's value one column to the left. It has to be saved before row[0] is
    // overwritten, and likewise above before row[j] is, because the row is updated in place.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of three ways: drop a character of a, insert one of b, or go on from the
      // diagonal, which costs nothing when the characters are equal and 1 when one replaces the
      // other. Two swapped neighbours count as 2.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The closest of the candidates, when it is close enough to be a slip.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  // One more than the largest distance accepted, so up to 2 edits count as a slip: "wirte" is 2
  // away from "write" and is suggested. The comparison below is strict, so among equally close
  // candidates the first one stays.
  std::size_t bestDistance = 3;
  for (const std::string& c : candidates) {
    const std::size_t d = distance(word, c);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

// A tail to append to a message, with its own "; " in front, or nothing when no candidate is
// close, so callers add it without a test.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string best = suggestion(word, candidates);
  return best.empty() ? "" : "; did you mean '" + best + "'?";
}

// Cuts the list at its commas and compares each piece exactly, with no trimming: "settings,
// records" fails at " records" because of the blank. The names come from snapshotPartNames, which
// also supplies the list shown in the error.
bool parseOnly(const std::string& list, std::vector<std::string>& parts) {
  const std::vector<std::string>& names = snapshotPartNames();
  std::string partList;
  for (const std::string& n : names) partList += (partList.empty() ? "" : ", ") + n;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // Without a further comma, npos serves as the length and the rest of the list is taken. A
    // comma at the end leaves an empty last word, so "settings," is refused just as
    // "settings,,records" is.
    const std::string word = list.substr(start, comma == std::string::npos ? comma : comma - start);
    if (std::find(names.begin(), names.end(), word) == names.end()) {
      const std::string why = word.empty() ? "an empty part in the list"
                                           : "'" + printable(word) + "' is no part of a snapshot" +
                                                 didYouMean(word, names);
      tell(
          "tovral-cli restore: --only: %s\nIt takes a comma-separated list of %s.\nUsage: "
          "tovral-cli restore DIR [--changed-only] [--verify|--dry-run] [--only LIST]\n",
          why.c_str(), partList.c_str());
      report().setEnd("usage error");
      return false;
    }
    // Parts are added in the order typed, and a part named twice is added twice. When a later word
    // is refused the earlier ones are already in parts, so the caller must not use parts after
    // false.
    parts.push_back(word);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The commands whose first words are prefix.
std::vector<const Command*> commandsUnder(const std::vector<std::string>& prefix) {
  // Only entries with more words than prefix are found. {"settings"} gives its three commands,
  // {"send"} gives none since nothing follows that word, and an empty prefix gives the whole
  // table, which is how the program's help gets its list.
  std::vector<const Command*> found;
  for (const Command& c : commands())
    if (c.words.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), c.words.begin()))
      found.push_back(&c);
  return found;
}

void printCommandList(const std::vector<const Command*>& list, std::FILE* out) {
  for (const Command* c : list) {
    // Synopses differ in length: a form of more than 40 characters is not cut, it only pushes its
    // summary to the right.
    const std::string form = joined(c->words) + (c->synopsis.empty() ? "" : " " + c->synopsis);
    std::fprintf(out, "  %-40s %s\n", form.c_str(), c->summary.c_str());
  }
}

// "settings --help" (asked), or "settings" alone or with a wrong word after
// it (why says what is wrong): what the group holds.
int groupHelp(const std::string& group, bool asked, const std::string& why = "") {
  // group must have at least one command, since the first one's example is printed below;
  // parseCommand comes here only after it has found some.
  const auto list = commandsUnder({group});
  // Help that was asked for is a result, on standard output with status 0. The same text after a
  // mistake goes to standard error with the usage status, so it does not mix with a command's
  // output.
  std::FILE* out = asked ? stdout : stderr;
  if (!asked) {
    tell("tovral-cli %s: %s\n", group.c_str(),
         why.empty() ? "which command of the group? One is missing" : why.c_str());
    // The report gets the group's name, as no full command was recognised that could be named
    // instead.
    report().setCommand(group);
    report().setEnd("usage error");
  }
  std::fprintf(out, "Usage: tovral-cli %s COMMAND ...\n\nCommands:\n", group.c_str());
  printCommandList(list, out);
  std::fprintf(out, "\nExample:\n  %s\n\n'tovral-cli %s COMMAND --help' tells more of one.\n",
               list.front()->example.c_str(), group.c_str());
  return asked ? kExitOk : kExitUsage;
}

}  // namespace

// Lists every entry of the table, but the text on options and exit statuses below is fixed and has
// to be changed by hand along with the code.
void printProgramHelp() {
  std::printf("Usage: %s COMMAND ...\n\nCommands:\n", kGlobalSynopsis);
  printCommandList(commandsUnder({}), stdout);
  std::fputs(
      "\n"
      "Options:\n"
      "  --port ComN|PATH  the port to use instead of Tovral.ini's (Com1..Com4 or a device\n"
      "                    path); given several times, the command runs on every port at\n"
      "                    once, and a file name may hold {port} and {n}\n"
      "  --baud N          the line speed instead of Tovral.ini's\n"
      "  --quiet           no progress and no summary\n"
      "  --verbose         every sentence sent and received, as the window's memo shows it\n"
      "  --json            one JSON object on standard output at the end (see tovral-cli(1))\n"
      "  --version         the program's version\n"
      "  --help            this text; 'tovral-cli COMMAND --help' for one command\n"
      "\n"
      "The write commands (settings, table and records write, restore) take --dry-run\n"
      "(read the device and list what the write would change, write nothing),\n"
      "--changed-only (send only the bytes that differ from what was just read) and\n"
      "--verify (read back what was written); see their help.\n"
      "\n"
      "A FILE of - is standard output for the read and download commands and standard\n"
      "input for the write and diff commands. A file is written whole or not at all: beside\n"
      "the old one, synced, then renamed over it, keeping its mode; a symbolic link is\n"
      "followed; a device node, directory, FIFO or read-only file is refused.\n"
      "The port and line settings come from Tovral.ini in the working directory.\n"
      "Exit status: 0 success, 1 communication fault or failed verify (the diff commands:\n"
      "the device differs), 2 usage error, 3 the port cannot be opened, 4 a file that\n"
      "cannot be read or written, 5 a communication fault in a diff command, 130 or 143\n"
      "stopped by Ctrl-C or SIGTERM (a write says how far it got). Several ports: the\n"
      "worst status of them all.\n"
      "\n"
      "Example:\n"
      "  tovral-cli --port Com1 --port /dev/ttyUSB1 settings read 'unit-{port}.gcf'\n",
      stdout);
}

namespace {

// The command args name and its arguments; nullopt when they name none or
// break its rules (the usage error printed and *status set), or asked for
// help (printed, *status 0).
std::optional<std::pair<const Command*, Arguments>> parseCommand(
    const std::vector<std::string>& args, int* status);

}  // namespace

// For a usage error found outside the parsing, where only the command's name is at hand. words
// must be the joined form, such as "log download"; a name that is not in the table still gets its
// message and the usage status, only without the synopsis.
int commandUsage(const std::string& words, const std::string& message) {
  for (const Command& c : commands())
    if (joined(c.words) == words) return usage(c, message);
  tell("tovral-cli %s: %s\n", words.c_str(), message.c_str());
  report().setEnd("usage error");
  return kExitUsage;
}

// Parses again even if checkCommand has passed the same words, so it can be called alone. No run
// function is called unless the parsing succeeded; otherwise the status is the one parseCommand
// set, which is success after a request for help.
int runCommand(const std::vector<std::string>& args, const Options& options) {
  int status = kExitUsage;
  const auto parsed = parseCommand(args, &status);
  if (!parsed) return status;
  return parsed->first->run(parsed->second, options);
}

// Runs nothing, but the parsing prints its help or error and notes the command in the report. The
// name returned is in the form that commandWritesFiles compares. On success *status is left
// untouched, so it means something only with nullopt.
std::optional<std::string> checkCommand(const std::vector<std::string>& args, int* status) {
  const auto parsed = parseCommand(args, status);
  if (!parsed) return std::nullopt;
  return joined(parsed->first->words);
}

// True for the commands whose positional argument names a file or folder to be written on this
// side; "settings write" and its like write to the device and read their file. The names are
// compared as text, so a new command that saves a file has to be added here as well as to the
// table.
bool commandWritesFiles(const std::string& command) {
  return command == "settings read" || command == "table read" || command == "records read" ||
         command == "log download" || command == "backup";
}

namespace {

// args must hold at least one word, the command's own first. The table is searched for an entry
// whose words begin args, and from then on each path through the loop's body returns; the group
// and unknown-command answers after it are reached only when no entry matched.
std::optional<std::pair<const Command*, Arguments>> parseCommand(
    const std::vector<std::string>& args, int* status) {
  // Sets the status and returns nullopt together, so no failing path can forget one of them. Its
  // argument is usually a call that prints the message and returns the code, hence the message is
  // out before the status is set.
  const auto fail = [&](int code) {
    *status = code;
    return std::nullopt;
  };
  for (const Command& c : commands()) {
    if (args.size() < c.words.size() || !std::equal(c.words.begin(), c.words.end(), args.begin()))
      continue;
    // Done before the options are looked at, so that a usage error found in them is already noted
    // under the command's name.
    report().setCommand(joined(c.words));
    Arguments parsed;
    for (std::size_t i = c.words.size(); i < args.size(); ++i) {
      const std::string& a = args[i];
      // Tested before the counts, so "settings read --help" works without a FILE. Arguments are
      // read from left to right, though: an unknown option before --help is reported first, and
      // --help straight after an option that takes a value is taken as that value.
      if (a == "--help" || a == "-h") {
        printHelp(c);
        return fail(kExitOk);
      }
      // A lone "-" is a positional argument, the name of the standard streams. Any longer word
      // that begins with a dash is an option, wherever it stands among the arguments.
      if (a.size() > 1 && a[0] == '-') {
        if (c.valueOptions.count(a)) {
          if (i + 1 >= args.size()) return fail(usage(c, a + " needs a value"));
          // The increment skips the value, which the loop would otherwise read as an argument.
          // When an option is repeated the last value stays.
          parsed.values[a] = args[++i];
          continue;
        }
        // Both sets are offered for the suggestion: "--verfy" after "settings write" brings up
        // "--verify". For a command without options the candidates are empty and the message ends
        // after the option's name.
        if (!c.allowedFlags.count(a)) {
          std::vector<std::string> known(c.allowedFlags.begin(), c.allowedFlags.end());
          known.insert(known.end(), c.valueOptions.begin(), c.valueOptions.end());
          return fail(usage(c, "unknown option '" + printable(a) + "'" + didYouMean(a, known)));
        }
        parsed.flags.insert(a);
      } else {
        parsed.positional.push_back(a);
      }
    }
    // Reached only by commands that allow both flags, as the others have refused them as unknown
    // above.
    if (parsed.has("--dry-run") && parsed.has("--verify"))
      return fail(
          usage(c, "--dry-run writes nothing, so --verify would have nothing to read back"));
    // The counts are compared once the whole line has been read, because options may stand between
    // or after the positional arguments.
    if (parsed.positional.size() < c.positionals) return fail(usage(c, "missing argument"));
    // positionals is also the index of the first argument too many, so that is the one named:
    // "ports x" complains of 'x'.
    if (parsed.positional.size() > c.positionals)
      return fail(
          usage(c, "unexpected argument '" + printable(parsed.positional[c.positionals]) + "'"));
    // The pointer goes into the static table and so outlives this call; the arguments are moved
    // into the result.
    return std::make_pair(&c, std::move(parsed));
  }
  // A group named alone or with --help, or a word that is no command.
  const std::vector<const Command*> group = commandsUnder({args[0]});
  // A non-empty group means that args[0] is the first word of commands with two words. A command
  // of one word would have matched in the loop above, so it cannot arrive here.
  if (!group.empty()) {
    if (args.size() == 1) return fail(groupHelp(args[0], false));
    if (args[1] == "--help" || args[1] == "-h") return fail(groupHelp(args[0], true));
    std::vector<std::string> words;
    // Each member of the group has a second word, because commandsUnder returns only entries
    // longer than the prefix. The suggestion is thus sought within the group: "settings raed"
    // leads to "read".
    for (const Command* c : group) words.push_back(c->words[1]);
    return fail(
        groupHelp(args[0], false,
                  "unknown command '" + printable(args[1]) + "'" + didYouMean(args[1], words)));
  }
  // The first words without repeats, in the table's order: "settings" appears once for its three
  // commands. The list serves both as candidates for the suggestion and as the commands shown in
  // the message.
  std::vector<std::string> first;
  for (const Command& c : commands())
    if (std::find(first.begin(), first.end(), c.words[0]) == first.end())
      first.push_back(c.words[0]);
  tell("tovral-cli: unknown command '%s'%s\nCommands: %s\nTry 'tovral-cli --help'.\n",
       printable(args[0]).c_str(), didYouMean(args[0], first).c_str(), joined(first).c_str());
  report().setEnd("usage error");
  return fail(kExitUsage);
}

}  // namespace

}  // namespace tovral::cli
