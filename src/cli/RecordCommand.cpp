#include "cli/RecordCommand.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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
// only keeps what the device holds (diff).
class LoadingEditor : public RecordEditor {
 public:
  explicit LoadingEditor(RecordLists records, bool confirm = true)
      : records_(std::move(records)), confirm_(confirm) {}
  bool edit(RecordLists& records) override {
    device = records;
    records = records_;
    return confirm_;
  }
  std::optional<RecordLists> device;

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
std::vector<RecordChange> recordChanges(const RecordLists& device, const RecordLists& file) {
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
  auto check = [&](int index, const char* field, const std::string& value, int width,
                   const std::string& rule) {
    if (static_cast<int>(value.size()) > width)
      problems.push_back("record " + std::to_string(index + 1) + " " + field + " " +
                         quoteShort(value) + ": " + rule);
  };
  for (int i = 0; i < records.count(); ++i) {
    const MessageRecord r = records.record(i);
    check(i, "id", r.id, kIdWidth, "at most 2 characters");
    check(i, "events", r.events, eventsWidth(r.id),
          "at most " + std::to_string(eventsWidth(r.id)) + " characters for id \"" + r.id + "\"");
    check(i, "message", r.message, kMessageWidth, "at most 23 characters");
  }
  return problems;
}

std::string quoted(const std::string& s) {
  return "\"" + printable(s) + "\"";
}

int verifyRecords(FlowRun& run, const RecordLists& written) {
  run.progress.start("verifying", 0, "exchanges", "records");
  ActionFrame action(run.context, ActionKind::Records, LineUse::Records, false);
  if (!action.opened()) {
    const ActionResult refused = action.finish();
    report().noteAction("verify", refused);
    reportResult(refused);
    return exitStatus(refused);
  }
  RecordLink link(action.lease().sharedPort(), run.host, kExchangeReplyTimeoutMs, &action.trace(),
                  &run.stop);
  RecordLists device;
  const bool read = ReadRecords(link, device);
  run.progress.finish();
  report().noteAction("verify", action.finish(read             ? ActionEnd::Done
                                              : link.stopped() ? ActionEnd::Stopped
                                                               : ActionEnd::ReadFault));
  if (read) {
    const auto found = recordChanges(device, written);
    Json verify = Json::object();
    verify["agrees"] = found.empty();
    verify["differences"] = recordChangesJson(found, "device", "written");
    report().data()["verify"] = std::move(verify);
  }
  if (!read && link.stopped()) return run.verifyStopped();
  if (!read) {
    tell("tovral-cli: verify: Communication fault! while reading back\n");
    return kExitFault;
  }
  int differences = 0;
  if (device.count() != written.count()) {
    ++differences;
    tell("tovral-cli: verify: count: written %d, device has %d\n", written.count(), device.count());
  }
  for (int i = 0; i < std::min(device.count(), written.count()); ++i) {
    const MessageRecord w = asDeviceHolds(written.record(i)), d = device.record(i);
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
  if (differences > 0) return kExitFault;
  if (run.verbosity != Verbosity::Quiet)
    tell("Verified: %d records as written.\n", written.count());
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

int runRecordsWrite(const std::string& named, bool verify, const Options& options) {
  report().setFile(named);
  const InputFile input(named);
  if (!input.ready()) return fileRefused();
  const std::string file = shownInput(named);
  const std::optional<RecordLists> records = recordFile(input.path(), file);
  if (!records) return fileRefused();
  FlowRun run(options);
  LoadingEditor editor(*records);
  const ActionResult result =
      run.run("writing", 0, "exchanges",
              [&](const ActionContext& context) { return runRecordEditor(context, editor); },
              "records", {shownInput(file), "nothing was written to the device"});
  if (editor.device) {
    report().data()["record_count"] = records->count();
    report().data()["records"] = recordsJson(*records);
    report().data()["changes"] =
        recordChangesJson(recordChanges(*editor.device, *records), "device", "file");
  }
  if (const int status = run.status(result); status != kExitOk) return status;
  if (options.verbosity != Verbosity::Quiet)
    tell("%d records written from %s\n", records->count(), file.c_str());
  return verify ? verifyRecords(run, *records) : kExitOk;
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
  const std::vector<RecordChange> found = recordChanges(*editor.device, *records);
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
