/*
 * Runs one command on several ports at once by starting this same program again for each port and
 * merging what the copies report. runFleet() checks the command and the ports, starts the units,
 * then polls three pipes per child: the JSON report, the messages and the progress lines. A unit
 * is reaped once its pipes are all at their end, and its report becomes one row of the table and
 * one entry of the combined JSON. Board keeps the progress block below the messages while this
 * goes on. The child process ids are shared with the signal handler, so they are stored before the
 * count that exposes them.
 */
#include "cli/Fleet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

#include "cli/Commands.h"
#include "cli/Report.h"
#include "core/action/OpenPort.h"
#include "core/files/FileStore.h"

extern char** environ;

namespace tovral::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The children, for the signal handler that passes SIGTERM on to them.
constexpr std::size_t kMaxPorts = 64;
// Fixed in size because the signal handler reads it, and a container that reallocates could change
// under the handler.
std::array<volatile pid_t, kMaxPorts> childPids{};
bool reportPrinted = false;
volatile sig_atomic_t childCount = 0;

// Does nothing but read the table and call kill(), which is allowed in a signal handler.
void passSignalOn(int signal) {
  for (int i = 0; i < childCount; ++i)
    if (childPids[static_cast<std::size_t>(i)] > 0)
      ::kill(childPids[static_cast<std::size_t>(i)], signal);
}

// One port's child with everything collected from it. The three descriptors are the read ends of
// its pipes, owned here, and -1 before the start and after the end of file. status is the exit
// status, or 128 plus the signal number.
struct Unit {
  int n = 0;
  std::string word;  // as given: "Com1", "/dev/ttyUSB0"
  std::string name;  // short name
  std::vector<std::string> command;
  pid_t pid = -1;
  int out = -1, err = -1, progress = -1;
  std::string json, errBuffer, progressBuffer;
  std::string progressLine;  // the latest
  Clock::time_point started, ended;
  int status = -1;
  bool finished = false;
};

// The device a port word stands for, to find two words for one device.
std::string devicePathOf(const std::string& word) {
  // A COM number is turned into its device path, so it can be compared with a port given as a
  // path. A word that does not parse gives an empty string.
  PortChoice choice;
  if (!parsePortWord(word, choice)) return "";
  return choice.com > 0 ? comDevicePath(kSettingsFile, choice.com) : choice.path;
}

// stat() follows symbolic links, so a link and the device it points to give the same key. Devices
// are told apart by device number, other files by file system and inode. Empty when the path is
// empty or cannot be examined.
std::string identity(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return "";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
    return "rdev:" + std::to_string(static_cast<unsigned long long>(info.st_rdev));
  return "ino:" + std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

bool isTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

int terminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// The block of progress lines, one per port, drawn in place at the bottom
// of the terminal; messages are written above it.
class Board {
 public:
  Board(std::vector<Unit>& units, bool shown) : units_(units), shown_(shown) {}

  // The line has to end with a newline, or the block drawn after it would start on the message's
  // own row. Without a block, erase() and draw() return at once and only the message is written.
  void message(const std::string& line) {
    erase();
    std::fputs(line.c_str(), stderr);
    draw();
  }
  // Leaves the cursor on the row below the block, where erase() expects it. It does not erase by
  // itself, so a second call without erase() would add a second block.
  void draw() {
    if (!shown_) return;
    const std::size_t width = static_cast<std::size_t>(std::max(terminalColumns() - 1, 10));
    std::size_t nameWidth = 0;
    for (const Unit& u : units_) nameWidth = std::max(nameWidth, u.name.size());
    std::string text;
    for (const Unit& u : units_) {
      // Pads the names to one column: with "pts7" and "ttyUSB0" the first gets 3 + 2 spaces and
      // the second 2.
      std::string line = u.name + std::string(nameWidth - u.name.size() + 2, ' ');
      line += u.finished
                  ? (u.status == 0 ? "done" : "ended, exit status " + std::to_string(u.status))
              : u.progressLine.empty() ? "starting"
                                       : u.progressLine;
      // Each unit must take exactly one row, because erase() moves up by the number of units; a
      // wrapped line would leave remains above.
      if (line.size() > width) line.resize(width);
      text += "\r" + line + "\033[K\n";
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }
  void erase() {
    if (!shown_ || !drawn_) return;
    // Up to the block's first line, and everything below it cleared.
    std::fprintf(stderr, "\033[%zuA\r\033[J", units_.size());
    drawn_ = false;
  }

 private:
  std::vector<Unit>& units_;
  bool shown_;
  bool drawn_ = false;
};

bool startUnit(Unit& u, const Options& options) {
  int out[2], err[2], progress[2];
  // Close-on-exec keeps these descriptors out of the other children. If one inherited another's
  // write end, that pipe would not reach its end until both had exited.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  if (::pipe2(progress, O_CLOEXEC) != 0) return false;
  // The child is always asked for JSON, whatever the fleet's own output is, because the table and
  // the dry-run lines are built from it. Its progress goes to descriptor 3, which is set up below.
  std::vector<std::string> args = {"tovral-cli", "--port", u.word, "--json", "--progress-fd", "3"};
  if (options.baudRate > 0) {
    args.push_back("--baud");
    args.push_back(std::to_string(options.baudRate));
  }
  if (options.verbosity == Verbosity::Quiet) args.push_back("--quiet");
  if (options.verbosity == Verbosity::Verbose) args.push_back("--verbose");
  if (options.showSecrets) args.push_back("--show-secrets");
  args.push_back("--");
  args.insert(args.end(), u.command.begin(), u.command.end());
  // The pointers refer into args, which must not change any more before the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates made here do not carry close-on-exec, so these three survive into the new
  // program while the originals are closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_adddup2(&actions, progress[1], 3);
  // The child starts with the signals as a shell would give them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // runFleet() ignores SIGINT by now, and an ignored signal stays ignored across exec. Without
  // this reset Ctrl-C would not stop the children.
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  ::close(progress[1]);
  if (failed != 0) {
    ::close(out[0]);
    ::close(err[0]);
    ::close(progress[0]);
    // posix_spawn() returns its error instead of setting errno, and the caller words its message
    // from errno.
    errno = failed;
    return false;
  }
  u.pid = pid;
  u.out = out[0];
  u.err = err[0];
  u.progress = progress[0];
  u.started = Clock::now();
  return true;
}

// Complete lines taken from buffer, the rest kept for later.
std::vector<std::string> takeLines(std::string& buffer, bool all) {
  // From "a\nb\nc" this takes "a" and "b" and leaves "c" in the buffer. With all set, at the end
  // of the pipe, "c" is taken as well.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(buffer.substr(start, end - start));
  buffer.erase(0, start);
  if (all && !buffer.empty()) {
    lines.push_back(buffer);
    buffer.clear();
  }
  return lines;
}

// Makes a single read, so a busy pipe cannot hold up the others. At the end of the file, or on a
// real error, it closes the descriptor and sets the caller's variable to -1, which drops the pipe
// from the poll.
void readFrom(int& fd, std::string& into) {
  char buffer[8192];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  // Past the limit of 16 MiB the bytes are still read but dropped; if they were left in the pipe,
  // the child would block on writing. The size is tested before appending, so the buffer can pass
  // the limit by up to 8191 bytes.
  if (n > 0) {
    // A child's report is small; a runaway one must not eat the memory.
    if (into.size() < (16u << 20)) into.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  ::close(fd);
  fd = -1;
}

std::string secondsText(double seconds) {
  char text[32];
  // 3.456 gives "3.46 s", 12.34 gives "12.3 s".
  std::snprintf(text, sizeof text, seconds < 10 ? "%.2f s" : "%.1f s", seconds);
  return text;
}

// A dry run's change list, which each unit's report holds since the units
// print no lines of their own: from a write command, or each part's from
// restore, as the command alone would print them.
std::vector<std::string> dryRunLines(const Json& report) {
  std::vector<std::string> lines;
  // The type is tested first because value() throws on anything that is not an object.
  if (!report.is_object() || report.value("dry_run", Json(false)) != true) return lines;
  const auto take = [&](const Json& holder, const std::string& prefix) {
    const auto list = holder.find("change_list");
    if (list == holder.end() || !list->is_array()) return;
    for (const Json& change : *list)
      if (change.is_object() && change.value("text", Json()).is_string())
        lines.push_back(prefix + change["text"].get<std::string>());
  };
  // A report may have a list at the top, lists in its parts, or both; lines from a part carry its
  // name, as in "name: text".
  take(report, "");
  const auto parts = report.find("parts");
  if (parts != report.end() && parts->is_object())
    for (const auto& [name, part] : parts->items())
      if (part.is_object()) take(part, name + ": ");
  return lines;
}

// JSON text back into the bytes it stands for: each character one byte, as
// bytesJson() made it.
std::string latin1Bytes(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The bytes C3 A9 become (03 << 6) | 29 = E9, and ++i skips the second one. This holds for
    // characters up to U+00FF; ones beyond that do not fit a byte.
    if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      bytes +=
          static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      bytes += static_cast<char>(c);
    }
  }
  return bytes;
}

}  // namespace

bool fleetReportPrinted() {
  return reportPrinted;
}

// "Com1" stays as it is, and "/dev/ttyUSB0" becomes "ttyUSB0". Different words can give the same
// name, as "/dev/a/x" and "/dev/b/x" do.
std::string portShortName(const std::string& word) {
  std::string name = word;
  if (!word.empty() && word[0] == '/') {
    const std::size_t slash = word.find_last_of('/');
    name = word.substr(slash + 1);
    // "/dev/pts/7": the number alone says little.
    const bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    // For "/dev/pts/7" the last slash is at 8 and the one before at 4, so "pts" goes in front and
    // the name is "pts7". A slash at 0, as in "/7", has no folder before it, and slash - 1 would
    // wrap around.
    if (digits && slash > 0) {
      const std::size_t before = word.find_last_of('/', slash - 1);
      name = word.substr(before + 1, slash - before - 1) + name;
    }
  }
  // The name goes into file names: nothing that could reach another folder.
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) c = '_';
  // A path that ends in a slash leaves nothing, and the two dot names would mean folders.
  if (name.empty() || name == "." || name == "..") name = "port";
  return name;
}

// "unit-{port}-{n}.gcf" with "pts7" and 2 gives "unit-pts7-2.gcf". Other braces are copied
// unchanged, and inserted text is not searched again.
std::string substitutePort(const std::string& text, const std::string& port, int n) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 6, "{port}") == 0) {
      out += port;
      i += 6;
    } else if (text.compare(i, 3, "{n}") == 0) {
      out += std::to_string(n);
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

int runFleet(const std::vector<std::string>& command, const Options& options) {
  int status = kExitUsage;
  // Checked before anything starts, so a usage error is printed once and not by every child. Help
  // that was asked for ends here too, with the status it set.
  const std::optional<std::string> name = checkCommand(command, &status);
  if (!name) return status;
  const auto refuse = [](const std::string& message) {
    tell("tovral-cli: %s\n", message.c_str());
    return kExitUsage;
  };
  // The start loop stores into childPids without a further check, so this limit keeps it within
  // the array.
  if (options.ports.size() > kMaxPorts)
    return refuse("at most " + std::to_string(kMaxPorts) + " ports at once");
  // A child's standard input is /dev/null and its standard output carries the JSON report, so
  // neither is free for data.
  if (std::find(command.begin(), command.end(), "-") != command.end())
    return refuse(
        "standard input and output cannot serve several ports; name a file (with {port} "
        "in its name for a file each port writes)");

  std::vector<Unit> units;
  std::map<std::string, std::string> devices;  // identity -> word
  for (std::size_t i = 0; i < options.ports.size(); ++i) {
    Unit u;
    u.n = static_cast<int>(i) + 1;
    u.word = options.ports[i].word;
    u.name = portShortName(u.word);
    const std::string path = devicePathOf(u.word);
    const std::string id = identity(path);
    // A path that cannot be examined is compared by its text, so the same missing device given
    // twice is still refused.
    const std::string key = id.empty() ? "path:" + path : id;
    if (const auto seen = devices.find(key); seen != devices.end())
      return refuse("--port " + printable(seen->second) + " and --port " + printable(u.word) +
                    " name the same device" + (path.empty() ? "" : " (" + printable(path) + ")") +
                    "; each unit needs a port of its own");
    devices[key] = u.word;
    for (const std::string& word : command) u.command.push_back(substitutePort(word, u.name, u.n));
    units.push_back(std::move(u));
  }
  // Two ports with one short name: {port} alone no longer tells them apart.
  if (commandWritesFiles(*name)) {
    // Compares the commands after substitution. Two ports that are both called "x" clash with
    // {port} but not with {n}, which is 1 for one and 2 for the other.
    for (std::size_t a = 0; a < units.size(); ++a)
      for (std::size_t b = a + 1; b < units.size(); ++b)
        if (units[a].command == units[b].command)
          return refuse(
              "every port would write the same file; put {port} or {n} in its name, "
              "for example 'unit-{port}.gcf'");
  }

  struct sigaction pass {
  }, oldTerm{}, oldInt{};
  // Installed before the first child starts, so a SIGTERM that arrives during the start loop
  // reaches the children already recorded.
  pass.sa_handler = passSignalOn;
  sigemptyset(&pass.sa_mask);
  pass.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &pass, &oldTerm);
  // Ctrl-C reaches the children from the terminal itself; the fleet waits
  // for them to stop cleanly and say how far they got.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInt);

  Board board(units, options.verbosity != Verbosity::Quiet && isTerminal());
  const auto started = Clock::now();
  for (Unit& u : units) {
    if (!startUnit(u, options)) {
      // A unit that did not start has no open pipes, so the poll loop passes it by. It still gets
      // its row, and its status counts towards the result.
      u.finished = true;
      u.status = kExitUsage;
      u.ended = Clock::now();
      tell("tovral-cli: %s: cannot start: %s\n", u.name.c_str(), std::strerror(errno));
      continue;
    }
    childPids[static_cast<std::size_t>(childCount)] = u.pid;
    // Raised only after the process id is stored, so the handler does not meet an unfilled slot.
    childCount = childCount + 1;
  }
  board.draw();

  for (;;) {
    std::vector<pollfd> fds;
    // Entry i belongs to fds[i]. Both lists are rebuilt each round, because pipes that have ended
    // drop out.
    std::vector<std::pair<Unit*, int>> whose;  // unit, which pipe
    for (Unit& u : units) {
      const int pipes[3] = {u.out, u.err, u.progress};
      for (int k = 0; k < 3; ++k)
        if (pipes[k] >= 0) {
          fds.push_back({pipes[k], POLLIN, 0});
          whose.emplace_back(&u, k);
        }
    }
    if (fds.empty()) break;
    // SA_RESTART does not cover poll(), so a passed-on SIGTERM ends it with EINTR. The revents are
    // then still the zeros set above, and the round handles nothing.
    if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    bool redraw = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A closed pipe may report only POLLHUP; it has to be read all the same, as that read finds
      // the end and closes it.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Unit& u = *whose[i].first;
      switch (whose[i].second) {
        case 0:
          readFrom(u.out, u.json);
          break;
        case 1:
          readFrom(u.err, u.errBuffer);
          for (const std::string& line : takeLines(u.errBuffer, u.err < 0))
            board.message("[" + u.name + "] " + line + "\n");
          break;
        case 2:
          readFrom(u.progress, u.progressBuffer);
          // Every line replaces the one before, so only the latest is shown. The flag makes the
          // round redraw once, however many lines came in.
          for (const std::string& line : takeLines(u.progressBuffer, u.progress < 0)) {
            u.progressLine = line;
            redraw = true;
          }
          break;
      }
      // Waiting for all three pipes means the report and the last messages are in before the child
      // is reaped.
      if (u.out < 0 && u.err < 0 && u.progress < 0 && !u.finished) {
        int raw = 0;
        while (::waitpid(u.pid, &raw, 0) < 0 && errno == EINTR) {
        }
        // A child ended by SIGTERM, signal 15, gets 143, as a shell would report it.
        u.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        u.finished = true;
        u.ended = Clock::now();
        redraw = true;
      }
    }
    if (redraw) {
      board.erase();
      board.draw();
    }
  }
  board.erase();
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGINT, &oldInt, nullptr);
  // The children are reaped and the system may give their ids to other processes, so the handler
  // must not find them here again.
  childCount = 0;

  int worst = 0;
  Json ports = Json::array();
  for (Unit& u : units) {
    // The highest status wins: 0, 1 and 143 give 143.
    worst = std::max(worst, u.status);
    Json one;
    // A child that was killed may leave an empty or broken report. An empty object takes its
    // place, so the unit keeps its row and the fields below can be set.
    try {
      one = Json::parse(u.json);
    } catch (const Json::exception&) {
      one = Json::object();
    }
    // Valid JSON of another type, such as an array, would throw when given named fields.
    if (!one.is_object()) one = Json::object();
    // The report's own wording is kept where there is one. Otherwise 143 becomes "killed by signal
    // 15" and lower statuses "no report".
    if (!one.contains("end"))
      one["end"] = u.status > 128 ? "killed by signal " + std::to_string(u.status - 128)
                                  : std::string("no report");
    // Covers both a missing port and a null one, which value() cannot tell apart here.
    one["port"] = one.value("port", Json()).is_null() ? Json(u.word) : one["port"];
    one["exit_status"] = u.status;
    one["n"] = u.n;
    one["name"] = u.name;
    one["seconds"] =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(u.ended - u.started).count()) /
        1000;
    ports.push_back(std::move(one));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!options.json)
    for (const Json& p : ports)
      for (const std::string& line : dryRunLines(p))
        std::printf("[%s] %s\n", printable(p["name"].get<std::string>()).c_str(),
                    printable(latin1Bytes(line)).c_str());
  // Standard output is buffered and standard error is not; without the flush the table could
  // appear before the dry-run lines.
  std::fflush(stdout);
  if (options.verbosity != Verbosity::Quiet) {
    // The starting widths are the lengths of the headings "port" and "result".
    std::size_t nameWidth = 4, endWidth = 6;
    for (const Json& p : ports) {
      nameWidth = std::max(nameWidth, p["name"].get<std::string>().size());
      endWidth = std::max(endWidth, p["end"].get<std::string>().size());
    }
    std::fprintf(stderr, "%-*s  %-*s  %4s  %s\n", static_cast<int>(nameWidth), "port",
                 static_cast<int>(endWidth), "result", "exit", "time");
    for (const Json& p : ports)
      std::fprintf(stderr, "%-*s  %-*s  %4d  %s\n", static_cast<int>(nameWidth),
                   printable(p["name"].get<std::string>()).c_str(), static_cast<int>(endWidth),
                   printable(p["end"].get<std::string>()).c_str(), p["exit_status"].get<int>(),
                   secondsText(p["seconds"].get<double>()).c_str());
    std::fprintf(stderr, "%zu ports, %zu ok, exit status %d, %s in all\n", units.size(),
                 static_cast<std::size_t>(std::count_if(
                     units.begin(), units.end(), [](const Unit& u) { return u.status == 0; })),
                 worst, secondsText(seconds).c_str());
  }
  if (options.json) {
    Json all = Json::object();
    all["command"] = *name;
    all["fleet"] = true;
    all["exit_status"] = worst;
    // Rounded to milliseconds: 1.23456 becomes 1235 and then 1.235.
    all["seconds"] = static_cast<double>(static_cast<long long>(seconds * 1000 + 0.5)) / 1000;
    all["ports"] = std::move(ports);
    // Set before the outcome of the printing is known, so fleetReportPrinted() tells that a report
    // was attempted, not that it was written.
    reportPrinted = true;
    // A report that cannot be written turns success into a file error, but does not hide a unit's
    // own failure.
    if (!printJson(all) && worst == 0) worst = kExitFile;
  }
  return worst;
}

}  // namespace tovral::cli
