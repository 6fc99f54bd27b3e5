/*
 * Turns the record of an action's exchanges into result data, and that data into the one-line
 * summary for the memo. takeTrace() and noteConfirmed() fill the result; summaryLine() only reads
 * it, so it has to run once the end, the fault and the time are set. It picks the phrases by the
 * kind of action, then adds the exchanges, the duration and the faults.
 */
#include "core/action/ActionResult.h"

#include <cstdio>

namespace tovral {

std::string actionKindName(ActionKind kind) {
  switch (kind) {
    case ActionKind::GeneralSettings:
      return "general settings";
    case ActionKind::CommandTable:
      return "command table";
    case ActionKind::EventTable:
      return "event table";
    case ActionKind::Records:
      return "records";
    case ActionKind::LogDownload:
      return "log download";
    case ActionKind::Terminal:
      return "terminal";
  }
  // Reached only by a value outside the enumeration; without a default case, compilers can warn
  // when a new kind is not named above.
  return "action";
}

std::string actionEndName(ActionEnd end) {
  switch (end) {
    case ActionEnd::Done:
      return "done";
    case ActionEnd::Cancelled:
      return "cancelled";
    case ActionEnd::PortUnavailable:
      return "port unavailable";
    case ActionEnd::ReadFault:
      return "read fault";
    case ActionEnd::WriteFault:
      return "write fault";
    case ActionEnd::FileError:
      return "file error";
    case ActionEnd::Stopped:
      return "stopped";
  }
  return "ended";
}

// Replaces the fields it fills, so it may run more than once on the same result, but anything
// added to them earlier is lost.
void takeTrace(ActionResult& result, const ExchangeTrace& trace) {
  result.exchanges = trace.exchanges;
  result.faults = trace.faults;
  result.read = trace.read;
  result.written.clear();
  result.changed.clear();
  for (const auto& [address, value] : trace.written) {
    result.written.push_back(address);
    const auto before = trace.read.find(address);
    // A byte that was never read counts as changed. With 05 read at an address, writing 05 there
    // leaves it out of changed and writing 07 puts it in.
    if (before == trace.read.end() || before->second != value) result.changed.push_back(address);
  }
}

void noteConfirmed(ActionResult& result, const MemoryWrites& plan) {
  result.confirmed.clear();
  // The map keeps one value for an address: if the plan writes it twice, the later byte stands.
  for (const auto& [address, value] : plan) result.confirmed[address] = value;
}

}  // namespace tovral

namespace tovral {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string secondsText(double seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    // Rounded to whole seconds before the split, so that the seconds part stays below 60: 119.7
    // becomes 120 and reads "2:00 min".
    const long whole = static_cast<long>(seconds + 0.5);
    std::snprintf(text, sizeof text, "%ld:%02ld min", whole / 60, whole % 60);
  }
  return text;
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::vector<std::string> memoryParts(const ActionResult& r) {
  std::vector<std::string> parts;
  if (!r.read.empty()) parts.push_back("read " + counted(r.read.size(), "byte", "bytes"));
  const bool wroteAll = r.written.size() == r.planned.size();
  // A write fault is reported even when no byte was acknowledged, as in "wrote 0 of 5 bytes". The
  // singular is used only for a plan of one byte that was written.
  if (!r.written.empty() || (r.end == ActionEnd::WriteFault && !r.planned.empty())) {
    std::string part = "wrote " + std::to_string(r.written.size());
    if (!wroteAll) part += " of " + std::to_string(r.planned.size());
    part += r.planned.size() == 1 && wroteAll ? " byte" : " bytes";
    if (r.changedOnly) part += " (only what changed)";
    parts.push_back(part);
  } else if (r.end == ActionEnd::Done) {
    // Said only of an action that ran to its end; for the others summaryLine() puts the way it
    // ended in front.
    parts.push_back(r.changedOnly ? "nothing to write" : "nothing written");
  }
  // Nothing written leaves nothing to read back.
  if (r.verify.asked && !(r.verify.complete && r.verify.checked == 0)) {
    std::string part =
        "read back " + counted(static_cast<std::size_t>(r.verify.checked), "byte", "bytes");
    // Differing bytes are reported even if the reading back broke off, but "as written" needs a
    // complete one.
    if (!r.verify.differing.empty())
      part += ", " + std::to_string(r.verify.differing.size()) + " not as written";
    else if (r.verify.complete)
      part += " as written";
    parts.push_back(part);
  }
  return parts;
}

std::vector<std::string> logParts(const ActionResult& r) {
  std::vector<std::string> parts;
  parts.push_back("fetched " + std::to_string(r.log.fetched) + " of " +
                  counted(static_cast<std::size_t>(r.log.recordCount), "record", "records"));
  parts.push_back(std::to_string(r.log.inFile) + " in the file");
  // A confirmed erase outranks the question, so "kept" covers both a refusal and an erase that was
  // not confirmed. If the erase was never asked for, nothing is said.
  if (r.log.erased)
    parts.push_back("the device log erased");
  else if (r.log.eraseAsked)
    parts.push_back("the device log kept");
  return parts;
}

}  // namespace

std::string summaryLine(const ActionResult& r) {
  std::vector<std::string> parts;
  switch (r.kind) {
    case ActionKind::LogDownload:
      parts = logParts(r);
      break;
    case ActionKind::Terminal:
      parts.push_back("received " + counted(r.terminal.bytesReceived, "byte", "bytes"));
      parts.push_back("sent " + counted(static_cast<std::size_t>(r.terminal.commandsSent),
                                        "command", "commands"));
      break;
    default:
      parts = memoryParts(r);
      break;
  }
  if (r.end != ActionEnd::Done) {
    std::string end = actionEndName(r.end);
    // The other ends stand without detail; a stopped action's fault says just "stopped", which
    // would only repeat the word.
    if ((r.end == ActionEnd::ReadFault || r.end == ActionEnd::WriteFault) && !r.fault.why.empty())
      end += " (" + faultText(r.fault) + ")";
    parts.insert(parts.begin(), end);
  }
  std::string line = capitalised(actionKindName(r.kind)) + ":";
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : " ") + parts[i];
  // A terminal session leaves out the count when it made no exchanges; the other kinds state it
  // even at 0.
  if (r.kind != ActionKind::Terminal || r.exchanges > 0)
    line += (parts.empty() ? " " : ", ") +
            counted(static_cast<std::size_t>(r.exchanges), "exchange", "exchanges");
  line += " in " + secondsText(r.seconds) + ", ";
  // Counts every fault recorded, ignored read faults included, so an action that is done can still
  // end its line with "2 faults".
  line += r.faults.empty() ? "no faults" : counted(r.faults.size(), "fault", "faults");
  return line + ".";
}

}  // namespace tovral
