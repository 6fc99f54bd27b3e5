/*
 * Turns action kinds and ends into words and copies what the exchanges and the editor did into the
 * result. The copying functions replace the fields they fill, so repeating a call does not pile up
 * entries.
 */
#include "core/action/ActionResult.h"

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
  // Reached only by a value outside the enumeration.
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

void takeTrace(ActionResult& result, const ExchangeTrace& trace) {
  result.exchanges = trace.exchanges;
  result.faults = trace.faults;
  result.read = trace.read;
  result.written.clear();
  result.changed.clear();
  for (const auto& [address, value] : trace.written) {
    result.written.push_back(address);
    const auto before = trace.read.find(address);
    // An address that was never read counts as changed. If 5 was read, writing 5 lists the address
    // as written only, while writing 7 lists it as changed too.
    if (before == trace.read.end() || before->second != value) result.changed.push_back(address);
  }
}

void noteConfirmed(ActionResult& result, const MemoryWrites& plan) {
  result.confirmed.clear();
  // Should the plan name an address twice, the later value stays.
  for (const auto& [address, value] : plan) result.confirmed[address] = value;
}

}  // namespace tovral
