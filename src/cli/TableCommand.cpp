/*
 * Reads or writes the command or event table by giving runTableConfig an editor object in place of
 * the dialog. The rows of a table follow from the mode and the captions file, so the captions are
 * checked before the row count is taken and the flow is started. A write also compares the file
 * with those rows first, and the editor loads it again during the flow. With verify, the confirmed
 * rows are read back from the device and compared one by one.
 */
#include "cli/TableCommand.h"

#include <cstdio>
#include <filesystem>

#include "cli/CommandFiles.h"
#include "cli/FlowRun.h"
#include "core/action/ActionFrame.h"
#include "core/config/ConfigLink.h"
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
    saved = writeIniOutput(file_, [&](IniFile& ini) { saveTableFile(ini, rows); });
    return false;
  }
  bool saved = false;

 private:
  std::string file_;
};

// Applies the file as the dialog's Load does and confirms.
class LoadingEditor : public TableEditor {
 public:
  explicit LoadingEditor(std::string file) : file_(std::move(file)) {}
  bool edit(TableRows& rows) override {
    try {
      loadTableFile(IniFile(file_), rows);
    } catch (const TableFileReadError& e) {
      // Changed since it was checked: nothing is written.
      error = e.what();
      return false;
    }
    // Kept for the verify, which needs the rows as they were handed over for writing. error stays
    // empty on this way out, and runTableWrite relies on that.
    confirmed = rows;
    return true;
  }
  TableRows confirmed;
  std::string error;

 private:
  std::string file_;
};

// Builds the rows from the captions alone, without the device, so that the total for the progress
// display is known before the flow starts.
int tableRowCount(const ActionContext& context, int mode) {
  return buildTableRows(mode, IniFile(context.captions())).rowCount();
}

// The captions decide which rows there are: a captions file that is there
// but cannot be read stops the command before the line is taken.
bool captionsReadable(const ActionContext& context) {
  const IniFile captions(context.captions());
  const std::string problem = captions.readProblem();
  if (problem.empty()) return true;
  std::fprintf(stderr, "tovral-cli: Unable to read %s: %s\n", captions.path().c_str(),
               problem.c_str());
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

// Reads the rows back and reports every one that differs from what was written.
int verifyTable(FlowRun& run, const TableRows& written) {
  run.progress.start("verifying", written.rowCount());
  ActionFrame action(run.context,
                     written.Mode == kEventMode ? ActionKind::EventTable : ActionKind::CommandTable,
                     LineUse::Configuration, false);
  if (!action.opened()) {
    const ActionResult refused = action.finish();
    reportResult(refused);
    return exitStatus(refused);
  }
  ConfigLink link(action.lease().sharedPort(), run.host, kExchangeReplyTimeoutMs, &action.trace(),
                  &run.stop);
  // The copy supplies the mode, names and addresses that the read needs. The values are then
  // cleared so that written ones cannot pass for values read back.
  TableRows device = written;
  device.RowValues.fill(0);
  const bool read = ReadTableRows(link, device);
  run.progress.finish();
  // The stop goes first, as a stopped read also returns false and would be reported as a fault.
  if (!read && link.stopped()) return run.verifyStopped();
  int differences = 0;
  for (int r = 0; r < written.rowCount(); ++r) {
    if (read && device.RowValues[r] == written.RowValues[r]) continue;
    if (!read && r >= link.ExchangeCount() - 1) break;
    ++differences;
    std::fprintf(stderr, "tovral-cli: verify: row %d %s (address %s): written %s, device has %s\n",
                 r + 1, written.RowNames[r].c_str(), hex2(written.RowAddresses[r]).c_str(),
                 hex2(written.RowValues[r]).c_str(), hex2(device.RowValues[r]).c_str());
  }
  if (!read) {
    std::fprintf(stderr, "tovral-cli: verify: Communication fault! while reading back\n");
    return kExitFault;
  }
  if (differences > 0) return kExitFault;
  if (run.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "Verified: %d rows as written.\n", written.rowCount());
  return kExitOk;
}

}  // namespace

int runTableRead(int mode, const std::string& file, const Options& options) {
  FlowRun run(options);
  // The run must exist first, since its context names the captions file. Making sure of the
  // captions here also covers the row count taken from them below.
  if (!captionsReadable(run.context)) return kExitFile;
  SavingEditor editor(file);
  const int rows = tableRowCount(run.context, mode);
  const ActionResult result =
      run.run("reading", rows,
              [&](const ActionContext& context) { return runTableConfig(context, editor, mode); },
              "", {shownOutput(file), shownOutput(file) + " was not written"});
  if (const int status = run.status(result); status != kExitOk) return status;
  // The status speaks for the flow and saved for the file, so success needs both.
  if (!editor.saved) return kExitFile;
  if (options.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "%d rows in %s\n", rows, shownOutput(file).c_str());
  return kExitOk;
}

// Refuses a file in three steps before the flow starts: it must be readable, the captions must be
// readable, and its rows must fit the table of this mode. Each refusal returns kExitFile with the
// device untouched.
int runTableWrite(int mode, const std::string& named, bool verify, const Options& options) {
  const InputFile input(named);
  if (!input.ready()) return kExitFile;
  const std::string& file = input.path();
  const std::string shown = shownInput(named);
  if (!readableFile(file)) return kExitFile;
  FlowRun run(options);
  if (!captionsReadable(run.context)) return kExitFile;
  // A file that lacks rows would zero them on the device, and the verify
  // would then call that right: refused before the line is taken.
  std::vector<std::string> problems;
  try {
    // The rows to expect are built from the captions and the mode, so a file saved under other
    // captions can be refused here.
    problems =
        tableFileProblems(IniFile(file), buildTableRows(mode, IniFile(run.context.captions())));
  } catch (const TableFileReadError& e) {
    std::fprintf(stderr, "tovral-cli: %s\n", e.what());
    return kExitFile;
  }
  if (!problems.empty()) {
    std::fprintf(stderr, "tovral-cli: %s is no %s file of this table:\n", shown.c_str(),
                 mode == kCommandMode ? ".cfc" : ".cfe");
    printProblems(shown, problems);
    std::fprintf(stderr, "tovral-cli: nothing was written\n");
    return kExitFile;
  }
  LoadingEditor editor(file);
  const int rows = tableRowCount(run.context, mode);
  const ActionResult result =
      run.run("writing", 2 * rows,
              [&](const ActionContext& context) { return runTableConfig(context, editor, mode); },
              "", {shown, "nothing was written to the device"});
  // Tested before the status, because an editor that declines does not by itself make the run a
  // failure, and the summary below would then report rows as written.
  if (!editor.error.empty()) {
    std::fprintf(stderr, "tovral-cli: %s\ntovral-cli: nothing was written\n", editor.error.c_str());
    return kExitFile;
  }
  if (const int status = run.status(result); status != kExitOk) return status;
  if (options.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "%d rows written from %s\n", rows, shown.c_str());
  // The comparison uses the rows the editor confirmed, not another reading of the file, which may
  // have changed since.
  return verify ? verifyTable(run, editor.confirmed) : kExitOk;
}

}  // namespace tovral::cli
