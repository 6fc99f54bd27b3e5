/*
 * Moves the message records between the device and a file by giving runRecordEditor an editor
 * object that answers at once instead of a person. SavingEditor stores the records it is handed
 * and returns false, while LoadingEditor replaces them with those of the file and returns true to
 * confirm. A write checks the whole file before the FlowRun is made. With verify, the same FlowRun
 * is used again for a read back, which is compared field by field.
 */
#include "cli/RecordCommand.h"

#include <cstdio>

#include "cli/CommandFiles.h"
#include "cli/FlowRun.h"
#include "core/action/ActionFrame.h"
#include "core/files/Escape.h"
#include "core/protocol/ByteExchange.h"
#include "core/records/RecordFile.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordTransfer.h"

namespace tovral::cli {

namespace {

// Leaves its results in saved and count for runRecordsRead to look at after the run. saved stays
// false when edit() was not reached. The false it returns declines any write to the device.
class SavingEditor : public RecordEditor {
 public:
  explicit SavingEditor(std::string file) : file_(std::move(file)) {}
  bool edit(RecordLists& records) override {
    // Saved whole or not at all: a failed save leaves the user's old file.
    saved = writeOutput(file_, formatRecordFile(records));
    count = records.count();
    return false;
  }
  bool saved = false;
  int count = 0;

 private:
  std::string file_;
};

// Whatever records the flow passes in are overwritten as a whole, so nothing from the device is
// merged into what is written.
class LoadingEditor : public RecordEditor {
 public:
  explicit LoadingEditor(RecordLists records) : records_(std::move(records)) {}
  bool edit(RecordLists& records) override {
    records = records_;
    return true;
  }

 private:
  RecordLists records_;
};

// What the record memory cannot hold, named by record, field, value and rule.
std::vector<std::string> fileProblems(const RecordLists& records) {
  std::vector<std::string> problems;
  // index counts from 0 and the message from 1, so index 0 is reported as "record 1". A value
  // exactly as long as width passes.
  auto check = [&](int index, const char* field, const std::string& value, int width,
                   const std::string& rule) {
    if (static_cast<int>(value.size()) > width)
      problems.push_back("record " + std::to_string(index + 1) + " " + field + " " +
                         quoteShort(value) + ": " + rule);
  };
  for (int i = 0; i < records.count(); ++i) {
    const MessageRecord r = records.record(i);
    check(i, "id", r.id, kIdWidth, "at most 2 characters");
    // The room for events depends on the record's id, so the limit is worked out anew for each
    // record.
    check(i, "events", r.events, eventsWidth(r.id),
          "at most " + std::to_string(eventsWidth(r.id)) + " characters for id \"" + r.id + "\"");
    check(i, "message", r.message, kMessageWidth, "at most 23 characters");
  }
  return problems;
}

std::string quoted(const std::string& s) {
  return "\"" + printable(s) + "\"";
}

// Opens an action of its own for reading back. A refused action returns its own status, a failed
// read or a difference returns kExitFault, and kExitOk needs an equal count and equal fields in
// each record.
int verifyRecords(FlowRun& run, const RecordLists& written) {
  run.progress.start("verifying", 0, "records");
  ActionFrame action(run.context, ActionKind::Records, LineUse::Records, false);
  if (!action.opened()) {
    const ActionResult refused = action.finish();
    reportResult(refused);
    return exitStatus(refused);
  }
  RecordLink link(action.lease().sharedPort(), run.host, kExchangeReplyTimeoutMs, &action.trace(),
                  &run.stop);
  RecordLists device;
  const bool read = ReadRecords(link, device);
  run.progress.finish();
  // The stop is tested before the plain failure because a stopped read also returns false, and
  // would otherwise be reported as a communication fault.
  if (!read && link.stopped()) return run.verifyStopped();
  if (!read) {
    std::fprintf(stderr, "tovral-cli: verify: Communication fault! while reading back\n");
    return kExitFault;
  }
  int differences = 0;
  if (device.count() != written.count()) {
    ++differences;
    std::fprintf(stderr, "tovral-cli: verify: count: written %d, device has %d\n", written.count(),
                 device.count());
  }
  // Only records that both sides have are compared. With 5 written and 3 on the device, records 1
  // to 3 are compared and the missing two show only in the count line above.
  for (int i = 0; i < std::min(device.count(), written.count()); ++i) {
    const MessageRecord w = written.record(i), d = device.record(i);
    // The device holds what the record memory holds: the id and the events
    // padded with "0" to their widths.
    std::string id = w.id, events = w.events;
    // An id of "A" becomes "A0" here, so that padding added by the device is not taken for a
    // difference.
    id.resize(kIdWidth, '0');
    events.resize(kEventsWidth, '0');
    // This resize names no fill character and would append NUL bytes, so the padding with "0" must
    // come first and this step only cut. The width is asked for the padded id, which is the one
    // the device holds.
    events.resize(static_cast<std::size_t>(eventsWidth(id)));
    const struct {
      const char* field;
      std::string written, device;
    } fields[] = {
        {"id", id, d.id}, {"events", events, d.events}, {"message", w.message, d.message}};
    for (const auto& f : fields) {
      if (f.written == f.device) continue;
      ++differences;
      std::fprintf(stderr, "tovral-cli: verify: record %d %s: written %s, device has %s\n", i + 1,
                   f.field, quoted(f.written).c_str(), quoted(f.device).c_str());
    }
  }
  if (differences > 0) return kExitFault;
  if (run.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "Verified: %d records as written.\n", written.count());
  return kExitOk;
}

}  // namespace

int runRecordsRead(const std::string& file, const Options& options) {
  FlowRun run(options);
  SavingEditor editor(file);
  const ActionResult result = run.run(
      "reading", 0, [&](const ActionContext& context) { return runRecordEditor(context, editor); },
      "records", {shownOutput(file), shownOutput(file) + " was not written"});
  if (const int status = run.status(result); status != kExitOk) return status;
  // The flow can end well although the file could not be saved; only the editor knows, so both are
  // tested.
  if (!editor.saved) return kExitFile;
  if (options.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "%d records in %s\n", editor.count, shownOutput(file).c_str());
  return kExitOk;
}

int runRecordsWrite(const std::string& named, bool verify, const Options& options) {
  const InputFile input(named);
  if (!input.ready()) return kExitFile;
  const std::string file = shownInput(named);
  RecordLists records;
  std::string error;
  std::vector<std::string> problems;
  if (!loadRecordFile(input.path(), records, error, &problems)) {
    std::fprintf(stderr, "tovral-cli: %s\n", error.c_str());
    return kExitFile;
  }
  // A file the reading would take otherwise than it stands (a .cfc, a text
  // with lines cut off at 222) must never reach the device.
  if (problems.empty()) problems = fileProblems(records);
  if (!problems.empty()) {
    printProblems(file, problems);
    std::fprintf(stderr, "tovral-cli: nothing was written\n");
    return kExitFile;
  }
  FlowRun run(options);
  // The editor gets a copy, so records stays as loaded for the summary and for the verify below.
  LoadingEditor editor(records);
  const ActionResult result = run.run(
      "writing", 0, [&](const ActionContext& context) { return runRecordEditor(context, editor); },
      "records", {shownInput(file), "nothing was written to the device"});
  if (const int status = run.status(result); status != kExitOk) return status;
  if (options.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "%d records written from %s\n", records.count(), file.c_str());
  return verify ? verifyRecords(run, records) : kExitOk;
}

}  // namespace tovral::cli
