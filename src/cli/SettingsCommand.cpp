/*
 * Reads, writes and compares the general settings by giving runGeneralSettings an editor object in
 * place of the dialog. The editor's edit() receives the form read from the device, and its return
 * value decides whether the form is written back. Results that the flow does not carry, such as a
 * failed save or refused fields, stay in the editor and are picked up after the run. Forms are
 * passed through the settings image before they are compared, so that only differences the device
 * would hold are counted.
 */
#include "cli/SettingsCommand.h"

#include <cstdio>

#include "cli/CommandFiles.h"
#include "cli/FlowRun.h"
#include "core/action/ActionFrame.h"
#include "core/config/ConfigLink.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/NumericFields.h"
#include "core/config/SettingsImage.h"
#include "core/files/Escape.h"
#include "core/files/IniFile.h"

namespace tovral::cli {

namespace {

// Totals for the progress display: a read, a diff or a verify is shown against 255, a write
// against 255 + 238 = 493.
constexpr int kReadExchanges = 255;
constexpr int kWriteExchanges = 238;

// A form as the device will hold it once written: what the image makes of it.
GeneralSettingsForm asStored(const GeneralSettingsForm& form) {
  SettingsImageBytes image{};
  formIntoImage(form, image);
  return imageToForm(image);
}

// The fields a .gcf file and the device share, with how each differs.
struct FieldChange {
  std::string field;
  // before and after are texts ready for display: quoted for edit fields, "on" or "off" for checks
  // and the plain number for choices.
  std::string before;
  std::string after;
};

// Walks the three field tables in turn. Position i in a table belongs to position i in the
// matching array of the form, so the tables and the form must keep the same order.
std::vector<FieldChange> changes(const GeneralSettingsForm& before,
                                 const GeneralSettingsForm& after) {
  std::vector<FieldChange> found;
  const auto edits = editFields();
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // Skipped inside the loop rather than filtered out beforehand, because i must go on matching
    // texts[i].
    if (edits[i].shownOnly || !edits[i].inGcf) continue;
    if (before.texts[i] != after.texts[i])
      found.push_back({edits[i].name, "\"" + before.texts[i] + "\"", "\"" + after.texts[i] + "\""});
  }
  const auto checks = checkFields();
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (before.checks[i] == after.checks[i]) continue;
    std::string name = checks[i].control;
    // Items count from 0 and are shown from 1, so item 0 reads "item 1". A negative item adds
    // nothing to the name.
    if (checks[i].item >= 0) name += " item " + std::to_string(checks[i].item + 1);
    found.push_back({name, before.checks[i] ? "on" : "off", after.checks[i] ? "on" : "off"});
  }
  const auto choices = choiceFields();
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (before.choices[i] != after.choices[i])
      found.push_back({choices[i].control, std::to_string(before.choices[i]),
                       std::to_string(after.choices[i])});
  return found;
}

// The dialog's checks on OK: ranges and lengths. Messages name the field,
// the value and the rule.
std::vector<std::string> formProblems(const GeneralSettingsForm& form) {
  std::vector<std::string> problems;
  const auto edits = editFields();
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const EditField& f = edits[i];
    if (f.shownOnly || !f.inGcf) continue;
    const std::string& text = form.texts[i];
    // A short piece of the value, escaped: a file may hold anything.
    const std::string shown = std::string(f.name) + " " + quoteShort(text);
    // The tests form one chain, so a field gives at most one problem: length first, then a NUL
    // byte, then the range. A text of exactly maxLength characters passes the first.
    if (static_cast<int>(text.size()) > f.maxLength)
      problems.push_back(shown + ": at most " + std::to_string(f.maxLength) + " characters");
    else if (text.find('\0') != std::string::npos)
      // The device keeps texts up to their first NUL: the rest would be lost.
      problems.push_back(shown + ": holds a NUL byte");
    else if (hasRange(f.range) && rangeError(text, f.range, f.name))
      problems.push_back(shown + ": " + *rangeError(text, f.range, f.name) + ", allowed " +
                         rangeLabelText(f.range));
  }
  return problems;
}

// path is what is read, file what the user named.
bool gcfReadable(const std::string& path, const std::string& file) {
  // The tests run from the outside in: the file itself, then its reading as an ini file, then the
  // section. A file that reads well but lacks the section is still refused.
  if (!readableFile(path)) return false;
  const IniFile ini(path);
  if (const std::string problem = ini.readProblem(); !problem.empty()) {
    std::fprintf(stderr, "tovral-cli: Unable to read %s: %s\n", shownInput(file).c_str(),
                 problem.c_str());
    return false;
  }
  if (ini.sectionExists(kGcfSection)) return true;
  std::fprintf(stderr, "tovral-cli: %s has no section [%s]: it is not a .gcf file\n",
               shownInput(file).c_str(), kGcfSection);
  return false;
}

// Returns false after saving, so the settings on the device stay as they are. saved tells
// runSettingsRead whether the file was really stored, and stays false when edit() was not reached.
class SavingEditor : public GeneralSettingsEditor {
 public:
  explicit SavingEditor(std::string file) : file_(std::move(file)) {}
  bool edit(GeneralSettingsForm& form) override {
    saved = writeIniOutput(file_, [&](IniFile& ini) { saveGcf(ini, form); });
    return false;
  }
  bool saved = false;

 private:
  std::string file_;
};

// Applies the file as the dialog's Load does. Confirms only when the result
// passes the dialog's checks (write), or never (diff).
class LoadingEditor : public GeneralSettingsEditor {
 public:
  LoadingEditor(std::string file, bool confirm) : file_(std::move(file)), confirm_(confirm) {}
  bool edit(GeneralSettingsForm& form) override {
    // Copied before loadGcf changes form in place; the diff needs the device's own values as its
    // "before" side.
    device = form;
    try {
      loadGcf(IniFile(file_), form);
    } catch (const IniReadError& error) {
      // Changed since it was checked: nothing is written.
      problems = {error.what()};
      return false;
    }
    problems = formProblems(form);
    // Kept even when there are problems, so that a diff can list the changes next to the refused
    // fields. After a confirmed write it is the form that the verify compares with.
    confirmed = form;
    return confirm_ && problems.empty();
  }
  GeneralSettingsForm device;
  GeneralSettingsForm confirmed;
  std::vector<std::string> problems;

 private:
  std::string file_;
  bool confirm_;
};

// Returns kExitFile in every case, so that a caller can report and leave in one statement. The
// problems may quote bytes from the file and are made printable here.
int reportProblems(const std::string& file, const std::vector<std::string>& problems) {
  for (const std::string& p : problems)
    std::fprintf(stderr, "tovral-cli: %s: %s\n", file.c_str(), printable(p).c_str());
  std::fprintf(stderr, "tovral-cli: nothing was written\n");
  return kExitFile;
}

// Reads the settings back in an action of its own. A refused action returns its own status, and a
// failed read or any differing field returns kExitFault.
int verifySettings(FlowRun& run, const GeneralSettingsForm& written) {
  run.progress.start("verifying", kReadExchanges);
  ActionFrame action(run.context, ActionKind::GeneralSettings, LineUse::Configuration, false);
  if (!action.opened()) {
    const ActionResult refused = action.finish();
    reportResult(refused);
    return exitStatus(refused);
  }
  ConfigLink link(action.lease().sharedPort(), run.host, kExchangeReplyTimeoutMs, &action.trace(),
                  &run.stop);
  SettingsImageBytes image{};
  const bool read = ReadGeneralSettings(link, image);
  run.progress.finish();
  // A stopped read also returns false, so the stop must be asked for first or it would pass as a
  // communication fault.
  if (!read && link.stopped()) return run.verifyStopped();
  if (!read) {
    std::fprintf(stderr, "tovral-cli: verify: Communication fault! while reading back\n");
    return kExitFault;
  }
  // What was written takes the same way through the image as what was read, so a value that the
  // image merely puts into another form is not reported as a difference.
  const std::vector<FieldChange> found = changes(asStored(written), imageToForm(image));
  for (const FieldChange& c : found)
    std::fprintf(stderr, "tovral-cli: verify: %s: written %s, device has %s\n", c.field.c_str(),
                 printable(c.before).c_str(), printable(c.after).c_str());
  if (!found.empty()) return kExitFault;
  if (run.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "Verified: the general settings as written.\n");
  return kExitOk;
}

}  // namespace

int runSettingsRead(const std::string& file, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  FlowRun run(options);
  SavingEditor editor(file);
  const ActionResult result =
      run.run("reading", kReadExchanges,
              [&](const ActionContext& context) { return runGeneralSettings(context, editor); }, "",
              {shownOutput(file), shownOutput(file) + " was not written"});
  // A failed run is reported first; a run that went well can still leave the file unsaved, which
  // the next test catches.
  if (const int status = run.status(result); status != kExitOk) return status;
  if (!editor.saved) return kExitFile;
  if (verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "General settings in %s\n", shownOutput(file).c_str());
  return kExitOk;
}

// Checks the settings twice: the file loaded into a fresh form before the run, then the file
// loaded over the device's form inside the editor. Only a form that passes the second check is
// confirmed for writing.
int runSettingsWrite(const std::string& file, bool verify, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  const InputFile input(file);
  if (!input.ready() || !gcfReadable(input.path(), file)) return kExitFile;
  // The file alone must pass, before the line is even opened.
  GeneralSettingsForm fromFile;
  try {
    loadGcf(IniFile(input.path()), fromFile);
  } catch (const IniReadError& error) {
    std::fprintf(stderr, "tovral-cli: %s\n", error.what());
    return kExitFile;
  }
  if (const auto problems = formProblems(fromFile); !problems.empty())
    return reportProblems(shownInput(file), problems);

  FlowRun run(options);
  // The editor opens the path again in the middle of the flow, so input must stay in scope until
  // the run is over.
  LoadingEditor editor(input.path(), true);
  const ActionResult result =
      run.run("writing", kReadExchanges + kWriteExchanges,
              [&](const ActionContext& context) { return runGeneralSettings(context, editor); }, "",
              {shownInput(file), "nothing was written to the device"});
  // Must come before the status. An editor that refuses returns false just as the one for reading
  // does, and a run that ends that way can still have a good status, so the summary would claim a
  // write that was not made.
  if (!editor.problems.empty()) return reportProblems(shownInput(file), editor.problems);
  if (const int status = run.status(result); status != kExitOk) return status;
  if (verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "General settings written from %s\n", shownInput(file).c_str());
  // The verify takes the form confirmed in the editor and not fromFile, because the confirmed one
  // was built on the device's own values.
  return verify ? verifySettings(run, editor.confirmed) : kExitOk;
}

// Runs the flow of a write with an editor that never confirms, so the device is only read.
// Differences and refused fields are printed but leave the exit status at success.
int runSettingsDiff(const std::string& file, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  const InputFile input(file);
  if (!input.ready() || !gcfReadable(input.path(), file)) return kExitFile;
  FlowRun run(options);
  LoadingEditor editor(input.path(), false);
  const ActionResult result =
      run.run("reading", kReadExchanges,
              [&](const ActionContext& context) { return runGeneralSettings(context, editor); }, "",
              {shownInput(file), "nothing was compared"});
  if (const int status = run.status(result); status != kExitOk) return status;
  // Both sides go through the image, so a change that would vanish on the way to the device is not
  // listed.
  const std::vector<FieldChange> found =
      changes(asStored(editor.device), asStored(editor.confirmed));
  for (const FieldChange& c : found)
    std::printf("%s: %s -> %s\n", c.field.c_str(), printable(c.before).c_str(),
                printable(c.after).c_str());
  for (const std::string& p : editor.problems) std::printf("refused: %s\n", printable(p).c_str());
  if (verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "%zu field%s would change\n", found.size(), found.size() == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace tovral::cli
