// The memo's last line of an action, from its result alone: what was read
// and written, how it ended when not done, the exchanges, the time and the
// faults, as a technician reads them after the fact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/action/ActionResult.h"

namespace tovral {
namespace {

// n bytes read from address 0 on.
MemoryBytes readBytes(int n) {
  MemoryBytes read;
  // Each byte's value is its address cut to eight bits; readBytes(255) fills addresses 0 to 254.
  for (int a = 0; a < n; ++a) read[a] = static_cast<std::uint8_t>(a);
  return read;
}

MemoryWrites planOf(int n) {
  MemoryWrites plan;
  for (int a = 0; a < n; ++a) plan.emplace_back(a, static_cast<std::uint8_t>(a));
  return plan;
}

// These are the first n addresses of planOf, as when a batch breaks off: writtenOf(9) with
// planOf(238) is a write that stopped after nine bytes.
std::vector<int> writtenOf(int n) {
  std::vector<int> written;
  for (int a = 0; a < n; ++a) written.push_back(a);
  return written;
}

// The counts become containers of that size, since the summary takes its byte counts from them.
// Changed-only, read-back and faults keep their defaults, and the cases that need them set them
// afterwards.
ActionResult memoryAction(ActionKind kind, ActionEnd end, int read, int planned, int written,
                          int exchanges, double seconds) {
  ActionResult r;
  r.kind = kind;
  r.end = end;
  r.read = readBytes(read);
  r.planned = planOf(planned);
  r.written = writtenOf(written);
  r.exchanges = exchanges;
  r.seconds = seconds;
  return r;
}

// The result is a copy, so the caller's stays as it was. The fault goes in twice: r.fault for the
// address and reason in the line, r.faults for the count at its end. The -1 stands for no record.
ActionResult withFault(ActionResult r, int address, const std::string& why) {
  r.fault = {address, -1, why};
  r.faults.push_back(r.fault);
  return r;
}

TEST(SummaryLine, SaysWhatTheActionDidAndHowItEnded) {
  struct Case {
    const char* legend;
    ActionResult result;
    const char* line;
  };
  // One planned byte gives the singular "1 byte", and 7.94 seconds are shown as 7.9.
  ActionResult changedOnly =
      memoryAction(ActionKind::GeneralSettings, ActionEnd::Done, 255, 1, 1, 256, 7.94);
  changedOnly.changedOnly = true;
  // An empty plan with changedOnly set reads "nothing to write"; the case without rows, where it
  // is not set, reads "nothing written".
  ActionResult nothingChanged =
      memoryAction(ActionKind::GeneralSettings, ActionEnd::Done, 255, 0, 0, 255, 3.0);
  nothingChanged.changedOnly = true;
  ActionResult verified = memoryAction(ActionKind::Records, ActionEnd::Done, 40, 12, 12, 64, 1.5);
  verified.verify.asked = true;
  verified.verify.complete = true;
  verified.verify.checked = 12;
  ActionResult log;
  log.kind = ActionKind::LogDownload;
  log.log.recordCount = 40;
  log.log.fetched = 40;
  log.log.inFile = 40;
  log.log.eraseAsked = true;
  log.log.erased = true;
  log.exchanges = 43;
  // From a minute on the time is shown as minutes and seconds: 74.6 rounds to 75, which is 1:15.
  log.seconds = 74.6;
  // The copy keeps eraseAsked set, so with erased false the line says that the device log was
  // kept.
  ActionResult logKept = log;
  logKept.log.erased = false;
  logKept.log.fetched = 39;
  logKept.log.inFile = 39;
  // This fault has a record and no address, and only the list gets it: the line counts it but does
  // not describe it.
  logKept.faults.push_back({-1, 12, "checksum wrong"});
  // The exchanges add up as in a real action: 255 reads and 238 writes make 493. A failed exchange
  // counts too, so the write fault after nine bytes has 255 + 9 + 1 = 265.
  const Case cases[] = {
      {"a whole write",
       memoryAction(ActionKind::GeneralSettings, ActionEnd::Done, 255, 238, 238, 493, 0.42),
       "General settings: read 255 bytes, wrote 238 bytes, 493 exchanges in 0.4 s, no faults."},
      {"only what changed", changedOnly,
       "General settings: read 255 bytes, wrote 1 byte (only what changed), 256 exchanges in "
       "7.9 s, no faults."},
      {"only what changed, and nothing did", nothingChanged,
       "General settings: read 255 bytes, nothing to write, 255 exchanges in 3.0 s, no faults."},
      {"a write fault: how much of the plan went",
       withFault(
           memoryAction(ActionKind::GeneralSettings, ActionEnd::WriteFault, 255, 238, 9, 265, 2.0),
           0x98, "no reply within 1000 ms"),
       "General settings: write fault (address 0x98: no reply within 1000 ms), read 255 bytes, "
       "wrote 9 of 238 bytes, 265 exchanges in 2.0 s, 1 fault."},
      {"a write fault at the first byte",
       withFault(memoryAction(ActionKind::EventTable, ActionEnd::WriteFault, 25, 25, 0, 26, 1.0),
                 0x21, "the line was closed"),
       "Event table: write fault (address 0x21: the line was closed), read 25 bytes, wrote 0 of "
       "25 bytes, 26 exchanges in 1.0 s, 1 fault."},
      {"a read fault",
       withFault(memoryAction(ActionKind::CommandTable, ActionEnd::ReadFault, 1, 0, 0, 2, 0.21),
                 0x01, "no reply within 250 ms"),
       "Command table: read fault (address 0x01: no reply within 250 ms), read 1 byte, 2 "
       "exchanges in 0.2 s, 1 fault."},
      {"cancelled in the editor",
       memoryAction(ActionKind::EventTable, ActionEnd::Cancelled, 25, 0, 0, 25, 0.1),
       "Event table: cancelled, read 25 bytes, 25 exchanges in 0.1 s, no faults."},
      {"no rows: nothing to read or write",
       memoryAction(ActionKind::CommandTable, ActionEnd::Done, 0, 0, 0, 0, 0.3),
       "Command table: nothing written, 0 exchanges in 0.3 s, no faults."},
      {"read back", verified,
       "Records: read 40 bytes, wrote 12 bytes, read back 12 bytes as written, 64 exchanges in "
       "1.5 s, no faults."},
      {"a log download that erased", log,
       "Log download: fetched 40 of 40 records, 40 in the file, the device log erased, 43 "
       "exchanges in 1:15 min, no faults."},
      {"a log download that kept the log", logKept,
       "Log download: fetched 39 of 40 records, 39 in the file, the device log kept, 43 "
       "exchanges in 1:15 min, 1 fault."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The whole line is compared, so a change in wording, order or punctuation fails too. EXPECT
    // lets the remaining cases run after a mismatch.
    EXPECT_EQ(summaryLine(c.result), c.line);
  }
}

}  // namespace
}  // namespace tovral
