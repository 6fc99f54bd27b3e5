#include "cli/TableCommand.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/CommandFiles.h"
#include "cli/FlowRun.h"
#include "cli/WriteMode.h"
#include "core/config/TableChanges.h"
#include "core/config/TableConfigFlow.h"
#include "core/config/TableTransfer.h"
#include "core/files/IniFile.h"

namespace tovral::cli {

namespace {

// Saves what was read into the file and declines to write anything back.
class SavingEditor : public TableEditor {
 public:
  explicit SavingEditor(std::string file) : file_(std::move(file)) {}
  bool edit(TableRows& rows) override {
    read = rows;
    saved = writeIniOutput(file_, [&](IniFile& ini) { saveTableFile(ini, rows); });
    return false;
  }
  bool saved = false;
  std::optional<TableRows> read;

 private:
  std::string file_;
};

// Applies the file as the dialog's Load does and confirms (write), or never
// (diff, a dry run).
class LoadingEditor : public TableEditor {
 public:
  explicit LoadingEditor(std::string file, bool confirm = true)
      : file_(std::move(file)), confirm_(confirm) {}
  void readWas(const MemoryBytes& read) override { readBytes = read; }
  bool edit(TableRows& rows) override {
    device = rows;
    try {
      loadTableFile(IniFile(file_), rows);
    } catch (const TableFileReadError& e) {
      // Changed since it was checked: nothing is written.
      error = e.what();
      return false;
    }
    confirmed = rows;
    return confirm_;
  }
  std::optional<TableRows> device;
  TableRows confirmed;
  std::string error;
  MemoryBytes readBytes;

 private:
  std::string file_;
  bool confirm_;
};

// Builds the rows from the captions alone, without the device, so that the total for the progress
// display is known before the flow starts.
int tableRowCount(const ActionContext& context, int mode) {
  return buildTableRows(mode, IniFile(context.captions())).rowCount();
}

// The captions decide which rows there are: a captions file that is there
// but cannot be read stops the command before the line is taken.
bool captionsReadable(const std::string& captionsFile) {
  const IniFile captions(captionsFile);
  const std::string problem = captions.readProblem();
  if (problem.empty()) return true;
  tell("tovral-cli: Unable to read %s: %s\n", captions.path().c_str(), problem.c_str());
  return false;
}

char hexDigitOf(int v) {
  // The mask keeps the index within 0 to 15 for any value, so hex2 shows the low byte only.
  return "0123456789ABCDEF"[v & 15];
}
// For 58 the high digit is 58 >> 4 = 3 and the low one 58 & 15 = 10, which gives "3A".
std::string hex2(int v) {
  return {hexDigitOf(v >> 4), hexDigitOf(v)};
}

const char* tableWord(int mode) {
  return mode == kEventMode ? "events" : "commands";
}

// The flags of a row as the grid shows them: the titles of its checked columns.
std::vector<std::string> rowFlags(const TableRows& rows, int row) {
  std::vector<std::string> flags;
  const std::vector<std::string> titles = columnTitles(rows.Mode);
  for (int c = 1; c <= static_cast<int>(titles.size()); ++c)
    if (cellChecked(rows, c, row)) flags.push_back(titles[c - 1]);
  return flags;
}

std::string flagsText(const TableRows& rows, int row) {
  std::string text;
  for (const std::string& f : rowFlags(rows, row)) text += (text.empty() ? "" : ",") + f;
  return (text.empty() ? "-" : text) + " (" + hex2(rows.RowValues[row - 1]) + ")";
}

Json rowJson(const TableRows& rows, int r) {
  Json row = Json::object();
  row["row"] = r + 1;
  row["key"] = bytesJson(rows.RowNames[r]);
  row["caption"] = bytesJson(rows.RowCaptions[r]);
  row["address"] = rows.RowAddresses[r];
  row["value"] = rows.RowValues[r];
  Json flags = Json::object();
  const std::vector<std::string> titles = columnTitles(rows.Mode);
  for (int c = 1; c <= static_cast<int>(titles.size()); ++c)
    flags[titles[c - 1]] = cellChecked(rows, c, r + 1);
  row["flags"] = std::move(flags);
  return row;
}

Json rowsJson(const TableRows& rows) {
  Json list = Json::array();
  for (int r = 0; r < rows.rowCount(); ++r) list.push_back(rowJson(rows, r));
  return list;
}

// Rows whose byte differs, each with both sides.
Json rowChangesJson(const TableRows& before, const TableRows& after, const char* beforeName,
                    const char* afterName) {
  Json list = Json::array();
  for (int r = 0; r < before.rowCount() && r < after.rowCount(); ++r) {
    if (before.RowValues[r] == after.RowValues[r]) continue;
    Json one = Json::object();
    one["row"] = r + 1;
    one["key"] = bytesJson(before.RowNames[r]);
    one["caption"] = bytesJson(before.RowCaptions[r]);
    one["address"] = before.RowAddresses[r];
    one[beforeName] = rowJson(before, r)["flags"];
    one[afterName] = rowJson(after, r)["flags"];
    one[std::string(beforeName) + "_value"] = before.RowValues[r];
    one[std::string(afterName) + "_value"] = after.RowValues[r];
    list.push_back(std::move(one));
  }
  return list;
}

// A table file refused before the line is taken: it lacks rows, or holds the
// other table; writing it would zero rows on the device. Prints why.
bool tableFileRefused(int mode, const std::string& file, const std::string& shown,
                      const std::string& captions) {
  std::vector<std::string> problems;
  try {
    problems = tableFileProblems(IniFile(file), buildTableRows(mode, IniFile(captions)));
  } catch (const TableFileReadError& e) {
    tell("tovral-cli: %s\n", e.what());
    return true;
  }
  if (problems.empty()) return false;
  tell("tovral-cli: %s is no %s file of this table:\n", shown.c_str(),
       mode == kCommandMode ? ".cfc" : ".cfe");
  printProblems(shown, problems);
  tell("tovral-cli: nothing was written\n");
  return true;
}

// The reading back of a write, row by row: each row's byte as the device
// gave it back, the rows not read back being as written.
int tableVerified(const FlowRun& run, const ActionResult& result, const TableRows& written) {
  if (const int status = readBackStatus(run, result); status >= 0) return status;
  TableRows device = written;
  int differences = 0;
  for (int r = 0; r < written.rowCount(); ++r) {
    const auto back = result.verify.device.find(written.RowAddresses[r]);
    if (back == result.verify.device.end()) continue;
    device.RowValues[r] = back->second;
    if (device.RowValues[r] == written.RowValues[r]) continue;
    ++differences;
    tell("tovral-cli: verify: row %d %s (address %s): written %s, device has %s\n", r + 1,
         printable(written.RowNames[r]).c_str(), hex2(written.RowAddresses[r]).c_str(),
         hex2(written.RowValues[r]).c_str(), hex2(device.RowValues[r]).c_str());
  }
  if (differences == 0 && verifyDiffers(result)) tellDifferingBytes(result);
  const bool agrees = !verifyDiffers(result);
  report().data()["verify"] = verifyJson(
      agrees, rowChangesJson(written, device, "written", "device"), result.verify.checked);
  if (!agrees) {
    report().setEnd("verify failed");
    return kExitFault;
  }
  if (run.verbosity != Verbosity::Quiet)
    tellVerified(result, counted(static_cast<std::size_t>(result.verify.checked), "row", "rows"),
                 "row");
  return kExitOk;
}

}  // namespace

bool tableFileAcceptable(int mode, const std::string& file, const std::string& shown,
                         const std::string& captions) {
  return readableFile(file) && captionsReadable(captions) &&
         !tableFileRefused(mode, file, shown, captions);
}

int runTableRead(int mode, const std::string& file, const Options& options) {
  report().setFile(file);
  report().data()["table"] = tableWord(mode);
  FlowRun run(options);
  if (!captionsReadable(run.context.captions())) return fileRefused();
  SavingEditor editor(file);
  const int rows = tableRowCount(run.context, mode);
  const ActionResult result =
      run.run("reading", rows, "rows",
              [&](const ActionContext& context) { return runTableConfig(context, editor, mode); },
              "", {shownOutput(file), shownOutput(file) + " was not written"});
  if (editor.read) report().data()["rows"] = rowsJson(*editor.read);
  if (const int status = run.status(result); status != kExitOk) return status;
  if (!editor.saved) return fileRefused();
  if (options.verbosity != Verbosity::Quiet)
    tell("%d rows in %s\n", rows, shownOutput(file).c_str());
  return kExitOk;
}

int runTableWrite(int mode, const std::string& named, const WriteMode& how,
                  const Options& options) {
  report().setFile(named);
  report().data()["table"] = tableWord(mode);
  const InputFile input(named);
  if (!input.ready()) return fileRefused();
  const std::string& file = input.path();
  const std::string shown = shownInput(named);
  FlowRun run(options);
  how.applyTo(run.context);
  if (!tableFileAcceptable(mode, file, shown, run.context.captions())) return fileRefused();
  LoadingEditor editor(file, !how.dryRun);
  const int rows = tableRowCount(run.context, mode);
  // A changed-only batch is not known ahead: the flow's gauge tells it.
  const int total = how.dryRun ? rows : how.changedOnly ? 0 : rows * (how.verify ? 3 : 2);
  const ActionResult result = run.run(
      how.dryRun ? "reading" : "writing", total, "exchanges",
      [&](const ActionContext& context) { return runTableConfig(context, editor, mode); },
      how.changedOnly && !how.dryRun ? "rows" : "", {shown, "nothing was written to the device"});
  if (!editor.error.empty()) {
    tell("tovral-cli: %s\ntovral-cli: nothing was written\n", editor.error.c_str());
    return fileRefused();
  }
  std::vector<Change> changeList;
  std::optional<PlanSize> plan;
  if (editor.device) {
    report().data()["rows"] = rowsJson(editor.confirmed);
    report().data()["changes"] = rowChangesJson(*editor.device, editor.confirmed, "device", "file");
    changeList = tableChanges(*editor.device, editor.confirmed, editor.readBytes);
    if (how.dryRun) plan = planSize(tableWritePlan(editor.confirmed), editor.readBytes);
  }
  noteWriteData(how, editor.device ? changeListJson(changeList) : Json(nullptr), result,
                plan ? &*plan : nullptr);
  const int status = run.status(result);
  // A write whose reading back began had ended complete.
  if (status != kExitOk && !result.verify.asked) return status;
  if (how.dryRun) {
    printDryRun(how, options,
                mode == kEventMode ? ActionKind::EventTable : ActionKind::CommandTable, changeList,
                plan.value_or(PlanSize{}));
    return kExitOk;
  }
  if (options.verbosity != Verbosity::Quiet)
    tellWritten(result, std::to_string(rows) + " rows written from " + shown, shown);
  return how.verify ? tableVerified(run, result, editor.confirmed) : kExitOk;
}

int runTableDiff(int mode, const std::string& named, const Options& options) {
  report().setFile(named);
  report().data()["table"] = tableWord(mode);
  const InputFile input(named);
  if (!input.ready()) return fileRefused();
  const std::string& file = input.path();
  const std::string shown = shownInput(named);
  FlowRun run(options);
  if (!tableFileAcceptable(mode, file, shown, run.context.captions())) return fileRefused();
  LoadingEditor editor(file, false);
  const int rows = tableRowCount(run.context, mode);
  const ActionResult result =
      run.run("reading", rows, "rows",
              [&](const ActionContext& context) { return runTableConfig(context, editor, mode); },
              "", {shown, "nothing was compared"});
  if (const int status = diffStatus(run, result); status != kExitOk) return status;
  if (!editor.error.empty() || !editor.device) {
    tell("tovral-cli: %s\n", editor.error.c_str());
    return fileRefused();
  }
  const TableRows& device = *editor.device;
  int differences = 0;
  for (int r = 0; r < device.rowCount(); ++r) {
    if (device.RowValues[r] == editor.confirmed.RowValues[r]) continue;
    ++differences;
    if (!options.json)
      std::printf("row %d %s (%s, address %s): %s -> %s\n", r + 1,
                  printable(device.RowCaptions[r]).c_str(), printable(device.RowNames[r]).c_str(),
                  hex2(device.RowAddresses[r]).c_str(), flagsText(device, r + 1).c_str(),
                  flagsText(editor.confirmed, r + 1).c_str());
  }
  Json diff = Json::object();
  diff["differs"] = differences > 0;
  diff["changes"] = rowChangesJson(device, editor.confirmed, "device", "file");
  report().data()["diff"] = std::move(diff);
  if (options.verbosity != Verbosity::Quiet)
    tell("%d row%s would change\n", differences, differences == 1 ? "" : "s");
  return differences > 0 ? kExitDiffers : kExitOk;
}

}  // namespace tovral::cli
