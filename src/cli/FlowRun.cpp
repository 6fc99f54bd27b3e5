/*
 * Runs a device action from the command line and turns its result into report, messages and exit
 * status. FlowRun's constructor builds the context with the console's prompts and a stop event
 * that signals set; run() hands that context to the caller's flow and tells the outcome. A stop
 * with a signal caught goes through reportStopped() and gives 128 plus the signal; other ends go
 * through reportResult() and exitStatus(). How far an action got is judged by the byte sets in its
 * result: read, planned, confirmed and written.
 */
#include "cli/FlowRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "cli/Report.h"
#include "core/records/RecordTransfer.h"

namespace tovral::cli {

// On false, choice is left as it was. "com3" gives com 3 and an empty path; "Com5" and "Com10"
// fail the first test and then the second, for want of a leading slash.
bool parsePortWord(const std::string& text, PortChoice& choice) {
  // The length is tested first, so that the four characters may be indexed.
  if (text.size() == 4 && (text[0] == 'C' || text[0] == 'c') &&
      (text[1] == 'o' || text[1] == 'O') && (text[2] == 'm' || text[2] == 'M') && text[3] >= '1' &&
      text[3] <= '4') {
    choice.com = text[3] - '0';
    choice.path.clear();
    return true;
  }
  // A lone "/" is refused as well; whether the path exists is not looked at here.
  if (text.size() < 2 || text[0] != '/') return false;
  choice.com = 0;
  choice.path = text;
  return true;
}

// With several ports named only the first one counts, and the speed chosen replaces whatever the
// port's own choice held.
PortChoice Options::port() const {
  PortChoice choice = ports.empty() ? PortChoice{} : ports.front().choice;
  choice.baudRate = baudRate;
  return choice;
}

int exitStatus(const ActionResult& result) {
  switch (result.end) {
    case ActionEnd::Done:
    case ActionEnd::Cancelled:
      return kExitOk;
    case ActionEnd::PortUnavailable:
      return kExitPort;
    case ActionEnd::FileError:
      return kExitFile;
    case ActionEnd::ReadFault:
    case ActionEnd::WriteFault:
    case ActionEnd::Stopped:
      return kExitFault;
  }
  // The switch has no default, so a compiler that warns of unhandled enum values can point out a
  // new ActionEnd; this line catches a value outside the list.
  return kExitFault;
}

namespace {

// "the general settings", "the command table", "the records".
std::string whatIsWritten(ActionKind kind) {
  return "the " + actionKindName(kind);
}

// The file kind that holds what the action writes, to restore it from.
const char* restoreFileKind(ActionKind kind) {
  switch (kind) {
    case ActionKind::CommandTable:
      return ".cfc";
    case ActionKind::EventTable:
      return ".cfe";
    case ActionKind::Records:
      return ".eep";
    default:
      return ".gcf";
  }
}

// The widths are minimums: address 5 is shown as 0x0005 for records and as 0x05 for the other
// kinds.
std::string hexAddress(int address, ActionKind kind) {
  char text[16];
  std::snprintf(text, sizeof text, kind == ActionKind::Records ? "0x%04X" : "0x%02X",
                static_cast<unsigned>(address));
  return text;
}

// "before address 0x0452 in record 3 of 10": where the stop came.
std::string stopPlace(const ActionResult& result) {
  // A negative address means that no place is known. The text brings its own leading blank, so the
  // empty string leaves no gap in the caller's sentence.
  if (result.fault.address < 0) return "";
  std::string place = " before address " + hexAddress(result.fault.address, result.kind);
  if (result.kind == ActionKind::Records && result.fault.record > 0) {
    place += " in record " + std::to_string(result.fault.record);
    // The total is the byte confirmed at the count address; as long as that is not there, the
    // place ends with the record's number.
    const auto count = result.confirmed.find(kRecordCountAddress);
    if (count != result.confirmed.end()) place += " of " + std::to_string(count->second);
  }
  return place;
}

// The bytes the write batch set out to send: all of them, or in changed-only
// mode those that differed.
std::size_t writeBatchSize(const ActionResult& result) {
  return result.changedOnly ? result.planned.size() : result.confirmed.size();
}

}  // namespace

void reportResult(const ActionResult& result) {
  switch (result.end) {
    case ActionEnd::Done:
    case ActionEnd::Cancelled:
      return;
    case ActionEnd::PortUnavailable:
      if (result.port.empty()) {
        tell("tovral-cli: the port is Off in %s; name one with --port\n", kSettingsFile);
      } else {
        tell("tovral-cli: %s can not be open!\n", result.port.c_str());
        if (!result.advice.empty()) tell("%s\n", result.advice.c_str());
      }
      return;
    case ActionEnd::ReadFault:
    case ActionEnd::WriteFault:
      // The reading back begins only after a write that ended complete.
      if (verifyDiffers(result)) return;
      // The fault hit the reading back and not the write, so the warning below about a mix of old
      // and new values must not appear.
      if (result.verify.asked) {
        tell("tovral-cli: verify: Communication fault! while reading back (%s)\n",
             printable(faultText(result.fault)).c_str());
        return;
      }
      tell("tovral-cli: Communication fault! %s %s\n",
           result.end == ActionEnd::ReadFault ? "reading," : "writing,",
           printable(faultText(result.fault)).c_str());
      // The batch does not undo what it wrote before the fault.
      if (result.end == ActionEnd::WriteFault && !result.written.empty())
        tell(
            "tovral-cli: %zu of %zu bytes were written before it; the device now holds "
            "a mix of old and new values of %s\n",
            result.written.size(), writeBatchSize(result), whatIsWritten(result.kind).c_str());
      return;
    case ActionEnd::FileError:
      tell("tovral-cli: %s: %s\n", result.file.c_str(), result.fileReason.c_str());
      return;
    case ActionEnd::Stopped:
      tell("tovral-cli: stopped%s%s\n", result.fault.why.empty() ? "" : ": ",
           printable(result.fault.why).c_str());
      return;
  }
}

// Members are built in the order the class declares them: prompts, progress, host and line come
// before context, which is given them. Declaring context earlier would hand it objects that do not
// exist yet.
FlowRun::FlowRun(const Options& options)
    : verbosity(options.verbosity),
      progress(options.verbosity),
      host(options.verbosity, progress),
      context(line, host, &prompts),
      previous_(setPrompts(&prompts)) {
  context.port.choice = options.port();
  // The context now points into this object, so it must not be used after the FlowRun is gone.
  context.stop = &stop;
}

// The earlier prompts go back while this object's own still exist, since members are destroyed
// after this body. Nested runs must therefore end in reverse order.
FlowRun::~FlowRun() {
  setPrompts(previous_);
}

ActionResult FlowRun::run(const std::string& what, int total, const std::string& unit,
                          const std::function<ActionResult(const ActionContext&)>& flow,
                          const std::string& gaugeUnit, const StopReport& report) {
  progress.start(what, total, unit, gaugeUnit);
  ActionResult result = flow(context);
  progress.finish();
  cli::report().noteAction(what, result);
  // The command-line editors cancel on purpose: a read or a diff writes
  // nothing back, and that is how they end as asked.
  if (result.end == ActionEnd::Cancelled) cli::report().setEnd("done");
  // Both conditions are needed: a signal may come after the action had already ended in another
  // way, and a stop may come without a signal.
  if (result.end == ActionEnd::Stopped && interrupted())
    reportStopped(result, report);
  else
    reportResult(result);
  return result;
}

// Tests the same two conditions as run(), so that the message and the exit status agree.
int FlowRun::status(const ActionResult& result) const {
  if (result.end == ActionEnd::Stopped && interrupted()) return interrupt.exitStatus();
  return exitStatus(result);
}

// The tests go back from the latest phase to find where the signal came: reading back, still
// reading, before the first byte was written, and last the middle of the write. In changed-only
// mode with 12 bytes planned and 5 written, that last case tells "5 of 12 bytes written".
void FlowRun::reportStopped(const ActionResult& result, const StopReport& report) const {
  const char* signal = interrupt.signalCaught() == SIGTERM ? "terminated" : "interrupted";
  const std::string what = whatIsWritten(result.kind);
  if (result.verify.asked) {
    tell(
        "tovral-cli: %s while verifying; the write itself had ended complete, the "
        "reading back did not\n",
        signal);
    return;
  }
  if (result.confirmed.empty()) {
    // Still reading: nothing has gone to the device.
    tell("tovral-cli: %s while reading %s%s (%zu bytes read); %s\n", signal, what.c_str(),
         stopPlace(result).c_str(), result.read.size(), report.untouched.c_str());
    return;
  }
  if (result.written.empty()) {
    tell(
        "tovral-cli: %s before the write began; nothing was written, the device is "
        "unchanged\n",
        signal);
    return;
  }
  tell("tovral-cli: %s: the write stopped%s (%zu of %zu bytes written)\n", signal,
       stopPlace(result).c_str(), result.written.size(), writeBatchSize(result));
  tell(
      "tovral-cli: the device now holds a mix of old and new values of %s: write %s "
      "again, or restore %s from a saved %s file\n",
      what.c_str(), report.file.empty() ? "the file" : report.file.c_str(), what.c_str(),
      restoreFileKind(result.kind));
}

// In a diff, status 1 says that something differs, so a fault gets a number of its own. The other
// statuses, such as 130 after SIGINT, pass unchanged.
int diffStatus(const FlowRun& run, const ActionResult& result) {
  const int status = run.status(result);
  return status == kExitFault ? kExitDiffFault : status;
}

int fileRefused() {
  report().setEnd("file error");
  return kExitFile;
}

bool readableFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno still belongs to the failed open; a call put in between could overwrite it.
    tell("tovral-cli: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace tovral::cli
