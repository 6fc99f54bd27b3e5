#include "cli/RecordCommand.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "cli/CommandFiles.h"
#include "cli/FlowRun.h"
#include "cli/WriteMode.h"
#include "core/files/Escape.h"
#include "core/protocol/ByteExchange.h"
#include "core/records/RecordChanges.h"
#include "core/records/RecordFile.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordTransfer.h"

namespace tovral::cli {

namespace {

class SavingEditor : public RecordEditor {
 public:
  explicit SavingEditor(std::string file) : file_(std::move(file)) {}
  bool edit(RecordLists& records) override {
    // Saved whole or not at all: a failed save leaves the user's old file.
    saved = writeOutput(file_, formatRecordFile(records));
    count = records.count();
    read = records;
    return false;
  }
  std::optional<RecordLists> read;
  bool saved = false;
  int count = 0;

 private:
  std::string file_;
};

// Puts the file's records in place of the device's and confirms (write), or
// only keeps what the device holds (diff, a dry run).
class LoadingEditor : public RecordEditor {
 public:
  explicit LoadingEditor(RecordLists records, bool confirm = true)
      : records_(std::move(records)), confirm_(confirm) {}
  void readWas(const MemoryBytes& read) override { readBytes = read; }
  bool edit(RecordLists& records) override {
    device = records;
    records = records_;
    return confirm_;
  }
  std::optional<RecordLists> device;
  MemoryBytes readBytes;

 private:
  RecordLists records_;
  bool confirm_;
};

// A record as the record memory holds it: the id and the events padded with
// "0" to their widths.
MessageRecord asDeviceHolds(const MessageRecord& r) {
  MessageRecord held = r;
  held.id.resize(kIdWidth, '0');
  held.events.resize(kEventsWidth, '0');
  held.events.resize(static_cast<std::size_t>(eventsWidth(held.id)));
  return held;
}

Json recordJson(int index, const MessageRecord& r) {
  Json one = Json::object();
  one["n"] = index + 1;
  one["id"] = bytesJson(r.id);
  one["events"] = bytesJson(r.events);
  one["message"] = bytesJson(r.message);
  return one;
}

Json recordsJson(const RecordLists& records) {
  Json list = Json::array();
  for (int i = 0; i < records.count(); ++i) list.push_back(recordJson(i, records.record(i)));
  return list;
}

struct RecordChange {
  int index;
  const char* what;  // "added", "removed", "changed"
  std::optional<MessageRecord> device, file;
};

// The records that differ between what the device holds and what the file
// would give it, by position.
std::vector<RecordChange> positionalChanges(const RecordLists& device, const RecordLists& file) {
  std::vector<RecordChange> found;
  const int n = std::max(device.count(), file.count());
  for (int i = 0; i < n; ++i) {
    if (i >= device.count()) {
      found.push_back({i, "added", std::nullopt, asDeviceHolds(file.record(i))});
    } else if (i >= file.count()) {
      found.push_back({i, "removed", device.record(i), std::nullopt});
    } else {
      const MessageRecord d = device.record(i), f = asDeviceHolds(file.record(i));
      if (d.id != f.id || d.events != f.events || d.message != f.message)
        found.push_back({i, "changed", d, f});
    }
  }
  return found;
}

Json recordChangesJson(const std::vector<RecordChange>& found, const char* beforeName,
                       const char* afterName) {
  Json list = Json::array();
  for (const RecordChange& c : found) {
    Json one = Json::object();
    one["n"] = c.index + 1;
    one["change"] = c.what;
    one[beforeName] = c.device ? recordJson(c.index, *c.device) : Json(nullptr);
    one[afterName] = c.file ? recordJson(c.index, *c.file) : Json(nullptr);
    list.push_back(std::move(one));
  }
  return list;
}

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

// The records as the read pass would take them from record memory of these
// bytes: the count (at most 222), then each record up to its message's end.
// A byte not given reads as zero.
RecordLists recordsInMemory(const MemoryBytes& memory) {
  const auto at = [&](int address) -> std::uint8_t {
    const auto found = memory.find(address);
    return found == memory.end() ? 0 : found->second;
  };
  RecordLists records;
  const int count = std::min<int>(at(kRecordCountAddress), MaxRecords);
  for (int n = 0; n < count; ++n) {
    const int start = recordAddress(n);
    std::string id;
    for (int i = 0; i < kIdWidth; ++i) id += recordChar(at(start + i));
    std::string events;
    for (int i = 0; i < eventsWidth(id); ++i) events += recordChar(at(start + kIdWidth + i));
    std::string message;
    for (int i = 0; i < kMessageWidth; ++i) {
      const char c = recordTextChar(at(start + kMessageOffset + i));
      if (c == '\0') break;
      message += c;
    }
    records.append({id, events, message});
  }
  return records;
}

MemoryBytes overlaid(MemoryBytes under, const MemoryBytes& over) {
  for (const auto& [address, value] : over) under[address] = value;
  return under;
}

// The records written (those before them) and what the reading back made of
// them, field by field; a byte not read back is as written.
int recordsVerified(const FlowRun& run, const ActionResult& result) {
  if (const int status = readBackStatus(run, result); status >= 0) return status;
  const MemoryBytes writtenBytes = overlaid(result.read, result.confirmed);
  const RecordLists written = recordsInMemory(writtenBytes);
  const RecordLists device = recordsInMemory(overlaid(writtenBytes, result.verify.device));
  int differences = 0;
  if (device.count() != written.count()) {
    ++differences;
    tell("tovral-cli: verify: count: written %d, device has %d\n", written.count(), device.count());
  }
  for (int i = 0; i < std::min(device.count(), written.count()); ++i) {
    const MessageRecord w = written.record(i), d = device.record(i);
    const struct {
      const char* field;
      std::string written, device;
    } fields[] = {
        {"id", w.id, d.id}, {"events", w.events, d.events}, {"message", w.message, d.message}};
    for (const auto& f : fields) {
      if (f.written == f.device) continue;
      ++differences;
      tell("tovral-cli: verify: record %d %s: written %s, device has %s\n", i + 1, f.field,
           quoted(f.written).c_str(), quoted(f.device).c_str());
    }
  }
  if (differences == 0 && verifyDiffers(result)) tellDifferingBytes(result);
  const bool agrees = !verifyDiffers(result);
  report().data()["verify"] =
      verifyJson(agrees, recordChangesJson(positionalChanges(device, written), "device", "written"),
                 result.verify.checked);
  if (!agrees) {
    report().setEnd("verify failed");
    return kExitFault;
  }
  if (run.verbosity != Verbosity::Quiet) {
    // The records a changed-only write touched; the count byte is none.
    std::set<int> touched;
    for (const auto& [address, value] : result.verify.device)
      if (address != kRecordCountAddress) touched.insert(recordOfAddress(address));
    tellVerified(result, counted(result.changedOnly ? touched.size()
                                                    : static_cast<std::size_t>(written.count()),
                                 "record", "records"));
  }
  return kExitOk;
}

}  // namespace

int runRecordsRead(const std::string& file, const Options& options) {
  report().setFile(file);
  FlowRun run(options);
  SavingEditor editor(file);
  const ActionResult result =
      run.run("reading", 0, "exchanges",
              [&](const ActionContext& context) { return runRecordEditor(context, editor); },
              "records", {shownOutput(file), shownOutput(file) + " was not written"});
  if (editor.read) {
    report().data()["record_count"] = editor.read->count();
    report().data()["records"] = recordsJson(*editor.read);
  }
  if (const int status = run.status(result); status != kExitOk) return status;
  if (!editor.saved) return fileRefused();
  if (options.verbosity != Verbosity::Quiet)
    tell("%d records in %s\n", editor.count, shownOutput(file).c_str());
  return kExitOk;
}

namespace {

// The file's records, refused (and why printed) when the reading would take
// them otherwise than they stand or the record memory cannot hold them.
std::optional<RecordLists> recordFile(const std::string& path, const std::string& shown) {
  RecordLists records;
  std::string error;
  std::vector<std::string> problems;
  if (!loadRecordFile(path, records, error, &problems)) {
    tell("tovral-cli: %s\n", error.c_str());
    return std::nullopt;
  }
  // A file the reading would take otherwise than it stands (a .cfc, a text
  // with lines cut off at 222) must never reach the device.
  if (problems.empty()) problems = fileProblems(records);
  if (!problems.empty()) {
    printProblems(shown, problems);
    tell("tovral-cli: nothing was written\n");
    return std::nullopt;
  }
  return records;
}

}  // namespace

bool recordsFileAcceptable(const std::string& path, const std::string& shown) {
  return recordFile(path, shown).has_value();
}

int runRecordsWrite(const std::string& named, const WriteMode& mode, const Options& options) {
  report().setFile(named);
  const InputFile input(named);
  if (!input.ready()) return fileRefused();
  const std::string file = shownInput(named);
  const std::optional<RecordLists> records = recordFile(input.path(), file);
  if (!records) return fileRefused();
  FlowRun run(options);
  mode.applyTo(run.context);
  LoadingEditor editor(*records, !mode.dryRun);
  const ActionResult result =
      run.run(mode.dryRun ? "reading" : "writing", 0, "exchanges",
              [&](const ActionContext& context) { return runRecordEditor(context, editor); },
              "records", {shownInput(file), "nothing was written to the device"});
  // What the device will hold: the ids and events padded as the record
  // memory keeps them.
  RecordLists held;
  for (int i = 0; i < records->count(); ++i) held.append(asDeviceHolds(records->record(i)));
  std::vector<Change> changeList;
  std::optional<PlanSize> plan;
  if (editor.device) {
    report().data()["record_count"] = records->count();
    report().data()["records"] = recordsJson(*records);
    report().data()["changes"] =
        recordChangesJson(positionalChanges(*editor.device, *records), "device", "file");
    changeList = recordChanges(*editor.device, held, editor.readBytes);
    // As the flow plans it: the count always goes, the event places a
    // record's id leaves unused never do.
    if (mode.dryRun)
      plan = planSize(memoryWrites(recordsWritePlan(*records)), editor.readBytes,
                      {kRecordCountAddress}, unusedEventBytes(*records));
  }
  noteWriteData(mode, editor.device ? changeListJson(changeList) : Json(nullptr), result,
                plan ? &*plan : nullptr);
  const int status = run.status(result);
  // A write whose reading back began had ended complete.
  if (status != kExitOk && !result.verify.asked) return status;
  if (mode.dryRun) {
    printDryRun(mode, options, ActionKind::Records, changeList, plan.value_or(PlanSize{}));
    return kExitOk;
  }
  if (options.verbosity != Verbosity::Quiet)
    tellWritten(result, std::to_string(records->count()) + " records written from " + file, file);
  return mode.verify ? recordsVerified(run, result) : kExitOk;
}

int runRecordsDiff(const std::string& named, const Options& options) {
  report().setFile(named);
  const InputFile input(named);
  if (!input.ready()) return fileRefused();
  const std::string file = shownInput(named);
  const std::optional<RecordLists> records = recordFile(input.path(), file);
  if (!records) return fileRefused();
  FlowRun run(options);
  LoadingEditor editor(*records, false);
  const ActionResult result =
      run.run("reading", 0, "exchanges",
              [&](const ActionContext& context) { return runRecordEditor(context, editor); },
              "records", {file, "nothing was compared"});
  if (const int status = diffStatus(run, result); status != kExitOk) return status;
  if (!editor.device) return fileRefused();
  const std::vector<RecordChange> found = positionalChanges(*editor.device, *records);
  const auto fields = [](const std::optional<MessageRecord>& r) {
    return r ? quoted(r->id) + " " + quoted(r->events) + " " + quoted(r->message)
             : std::string("(none)");
  };
  if (!options.json)
    for (const RecordChange& c : found)
      std::printf("record %d %s: %s -> %s\n", c.index + 1, c.what, fields(c.device).c_str(),
                  fields(c.file).c_str());
  Json diff = Json::object();
  diff["differs"] = !found.empty();
  diff["device_count"] = editor.device->count();
  diff["file_count"] = records->count();
  diff["changes"] = recordChangesJson(found, "device", "file");
  report().data()["diff"] = std::move(diff);
  if (options.verbosity != Verbosity::Quiet)
    tell("%zu record%s would change\n", found.size(), found.size() == 1 ? "" : "s");
  return found.empty() ? kExitOk : kExitDiffers;
}

}  // namespace tovral::cli
