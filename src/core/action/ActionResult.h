// How a device action ended and what it did, as data. Every action returns
// one: the window shows it, the command-line program takes its exit status and
// its messages from it. Nothing needs to read the memo to know what happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/protocol/ByteExchange.h"

namespace tovral {

enum class ActionKind { GeneralSettings, CommandTable, EventTable, Records, LogDownload, Terminal };

enum class ActionEnd {
  Done,             // ran to its end as asked
  Cancelled,        // the user (or the editor) chose not to go on
  PortUnavailable,  // the line could not be taken; advice says why and what to do
  ReadFault,        // an exchange of the read batch failed; fault says where and why
  WriteFault,       // an exchange of the write batch failed; fault says where and why
  FileError,        // a file could not be read or written; file and fileReason say which and why
  Stopped,          // stopped from outside (Stop, a signal), or the line hung up
};

// "general settings", "command table", ...
std::string actionKindName(ActionKind kind);
// "done", "cancelled", "port unavailable", "read fault", ...
std::string actionEndName(ActionEnd end);

// Bytes of device memory by address.
using MemoryBytes = std::map<int, std::uint8_t>;

struct ActionResult {
  ActionKind kind = ActionKind::GeneralSettings;
  ActionEnd end = ActionEnd::Done;
  std::string port;        // "Com1" or the device path; empty when the port is "Off"
  std::string advice;      // PortUnavailable: the reason and the fix, as the warning shows them
  ExchangeFault fault;     // ReadFault, WriteFault: the exchange that failed;
                           // Stopped: the address no longer read or written
  std::string file;        // FileError: the file
  std::string fileReason;  // FileError: why, in the system's words

  int exchanges = 0;                  // sentences sent, answered or not
  std::vector<ExchangeFault> faults;  // every failed exchange, in order

  // The configuration and record actions.
  bool readComplete = false;  // the read batch ran to its end
  bool readIgnored = false;   // it did not, and the user chose to go on
  MemoryBytes read;           // every byte read
  MemoryBytes confirmed;      // what the editor confirmed, as the write batch writes it
  std::vector<int> written;   // the addresses whose write was acknowledged, in order
  std::vector<int> changed;   // of those, the ones whose byte differs from what was read
  // The write batch sent only the bytes that differ from what was read (and
  // those not read); planned is what it set out to send, in order.
  bool changedOnly = false;
  MemoryWrites planned;
  // Reading back what was written, when asked for: each byte written read
  // again and compared.
  struct Verify {
    bool asked = false;
    bool complete = false;       // every byte written was read back
    int checked = 0;             // bytes read back
    std::vector<int> differing;  // addresses whose byte is not what was written
    MemoryBytes device;          // what the reading back got
    MemoryBytes expected;        // what had been written there
    bool agrees() const { return asked && complete && differing.empty(); }
  } verify;

  // The log download.
  struct Log {
    int recordCount = 0;  // what the device said it holds
    int fetched = 0;      // records asked for and answered
    int inFile = 0;       // records written to the file
    int missing = 0;      // records left out: their checksum was wrong
    bool eraseAsked = false;
    bool eraseSent = false;
    bool erased = false;  // the device confirmed the erase
    // The output file now holds this download's records; false: an existing
    // file was left as it was.
    bool fileReplaced = false;
    // Clean: every record answered in time, whole, with a checksum that holds,
    // and is in the file. Only a clean download may be erased.
    bool clean = false;
    int timeouts = 0;
    int checksumFailures = 0;
    int strayBytes = 0;                // outside a reply or after its line feed
    int errorReplies = 0;              // "$ERR" sentences in place of a record
    std::vector<std::string> reasons;  // why it is not clean, short phrases
    // The run of faults (time-outs, wrong checksums, error sentences) with no
    // record or count between them that was at its longest.
    int mostFaultsInRow = 0;
    // The second reading before the erase: the log read again and compared
    // with the records written to the file, count and record for record.
    bool checked = false;      // it was begun
    bool checkAgreed = false;  // every record and the count agreed: only then is the erase sent
    int checkCount = -1;       // the count it got; -1 when none came
    int checkDifferentAt = 0;  // the first record (from 1) that differed; 0 when none did
    std::string checkFailure;  // why it did not agree, a short phrase; empty when it did
  } log;

  // The terminal.
  struct Terminal {
    std::size_t bytesReceived = 0;
    int commandsSent = 0;
  } terminal;

  double seconds = 0;  // from the line taken to the action's end

  bool done() const { return end == ActionEnd::Done; }
};

// The memo's last line of an action: what was read or written, how many
// exchanges, how long, and the faults. "General settings: read 255 bytes,
// wrote 1 byte (only what changed), 256 exchanges in 7.9 s, no faults."
std::string summaryLine(const ActionResult& result);

// Fills exchanges, faults, read, written and changed from what the exchanges
// of the action did; changed compares each write with what was read.
void takeTrace(ActionResult& result, const ExchangeTrace& trace);
// Notes what the editor confirmed, as the bytes the write batch will write.
void noteConfirmed(ActionResult& result, const MemoryWrites& plan);

}  // namespace tovral
