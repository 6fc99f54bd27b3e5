#include "cli/SettingsCommand.h"

#include <cstdio>
#include <optional>

#include "cli/CommandFiles.h"
#include "cli/FlowRun.h"
#include "cli/Report.h"
#include "cli/WriteMode.h"
#include "core/config/GeneralSettingsCaptions.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/NumericFields.h"
#include "core/config/SettingsChanges.h"
#include "core/config/SettingsImage.h"
#include "core/files/Escape.h"
#include "core/files/IniFile.h"
#include "core/files/InstalledFiles.h"

namespace tovral::cli {

namespace {

// Totals for the progress display: a read, a diff or a verify is shown against 255, a write
// against 255 + 238 = 493.
constexpr int kReadExchanges = 255;
constexpr int kWriteExchanges = 238;

// The settings image of the bytes given by device address; positions of no
// address given stay zero.
SettingsImageBytes imageOf(const MemoryBytes& bytes) {
  SettingsImageBytes image{};
  for (const auto& [address, value] : bytes)
    if (const auto position = positionOfAddress(address)) image[*position] = value;
  return image;
}

// Later bytes over earlier ones, by address.
MemoryBytes overlaid(MemoryBytes under, const MemoryBytes& over) {
  for (const auto& [address, value] : over) under[address] = value;
  return under;
}

// A field whose value differs between two forms.
struct FieldChange {
  SettingField field;
  // before and after are texts ready for display: quoted for edit fields, "on" or "off" for checks
  // and the plain number for choices.
  std::string before;
  std::string after;
};

std::vector<SettingField> fieldsNamed() {
  return settingFields(IniFile(localisationFilePath()));
}

std::vector<FieldChange> changes(const std::vector<SettingField>& fields,
                                 const GeneralSettingsForm& before,
                                 const GeneralSettingsForm& after) {
  std::vector<FieldChange> found;
  for (const SettingField& f : fields) {
    const std::string a = settingValueText(f, before), b = settingValueText(f, after);
    if (a != b) found.push_back({f, a, b});
  }
  return found;
}

// A value as a person reads it on a terminal: as the change list shows it, escaped.
std::string shownValue(const SettingField& field, const std::string& value, bool showSecrets) {
  return printable(settingShownValue(field, value, showSecrets));
}

Json valueJson(const SettingField& field, const std::string& value, bool showSecrets) {
  if (field.secret && !showSecrets) return nullptr;
  return bytesJson(value);
}

// "APN (e_APN)"
std::string fieldName(const SettingField& field) {
  return printable(field.caption) + " (" + field.key + ")";
}

Json settingsJson(const std::vector<SettingField>& fields, const GeneralSettingsForm& form,
                  bool showSecrets) {
  Json all = Json::object();
  for (const SettingField& f : fields) {
    Json one = Json::object();
    one["caption"] = bytesJson(f.caption);
    one["value"] = valueJson(f, settingValueText(f, form), showSecrets);
    if (f.kind == SettingKind::Choice) one["item"] = form.choices[f.index];
    if (!f.unit.empty()) one["unit"] = bytesJson(f.unit);
    if (f.secret) one["secret"] = true;
    all[f.key] = std::move(one);
  }
  return all;
}

Json changesJson(const std::vector<FieldChange>& found, const char* beforeName,
                 const char* afterName, bool showSecrets) {
  Json list = Json::array();
  for (const FieldChange& c : found) {
    Json one = Json::object();
    one["key"] = c.field.key;
    one["caption"] = bytesJson(c.field.caption);
    one[beforeName] = valueJson(c.field, c.before, showSecrets);
    one[afterName] = valueJson(c.field, c.after, showSecrets);
    list.push_back(std::move(one));
  }
  return list;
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

// path is what is read, shown the name messages give it.
bool gcfReadable(const std::string& path, const std::string& shown) {
  if (!readableFile(path)) return false;
  const IniFile ini(path);
  if (const std::string problem = ini.readProblem(); !problem.empty()) {
    tell("tovral-cli: Unable to read %s: %s\n", shown.c_str(), problem.c_str());
    return false;
  }
  if (ini.sectionExists(kGcfSection)) return true;
  tell("tovral-cli: %s has no section [%s]: it is not a .gcf file\n", shown.c_str(), kGcfSection);
  return false;
}

class SavingEditor : public GeneralSettingsEditor {
 public:
  explicit SavingEditor(std::string file) : file_(std::move(file)) {}
  bool edit(GeneralSettingsForm& form) override {
    read = form;
    saved = writeIniOutput(file_, [&](IniFile& ini) { saveGcf(ini, form); });
    return false;
  }
  bool saved = false;
  std::optional<GeneralSettingsForm> read;

 private:
  std::string file_;
};

// Applies the file as the dialog's Load does. Confirms only when the result
// passes the dialog's checks (write), or never (diff, a dry run).
class LoadingEditor : public GeneralSettingsEditor {
 public:
  LoadingEditor(std::string file, bool confirm) : file_(std::move(file)), confirm_(confirm) {}
  void readWas(const MemoryBytes& read) override { readBytes = read; }
  bool edit(GeneralSettingsForm& form) override {
    device = form;
    try {
      loadGcf(IniFile(file_), form);
    } catch (const IniReadError& error) {
      // Changed since it was checked: nothing is written.
      problems = {error.what()};
      return false;
    }
    problems = formProblems(form);
    confirmed = form;
    edited = true;
    return confirm_ && problems.empty();
  }
  GeneralSettingsForm device;
  GeneralSettingsForm confirmed;
  std::vector<std::string> problems;
  MemoryBytes readBytes;
  bool edited = false;

 private:
  std::string file_;
  bool confirm_;
};

void tellProblems(const std::string& file, const std::vector<std::string>& problems) {
  for (const std::string& p : problems)
    tell("tovral-cli: %s: %s\n", file.c_str(), printable(p).c_str());
  tell("tovral-cli: nothing was written\n");
}

int reportProblems(const std::string& file, const std::vector<std::string>& problems) {
  tellProblems(file, problems);
  return fileRefused();
}

// What the write would send, as the flow builds it from what was read.
PlanSize settingsPlanSize(const LoadingEditor& editor) {
  SettingsImageBytes image = imageOf(editor.readBytes);
  formIntoImage(editor.confirmed, image);
  return planSize(settingsWritePlan(image), editor.readBytes);
}

// The reading back of a write, field by field: what was written against what
// the device gave back, the bytes not read back being those written.
int settingsVerified(const FlowRun& run, const ActionResult& result, bool showSecrets) {
  if (const int status = readBackStatus(run, result); status >= 0) return status;
  const MemoryBytes written = overlaid(result.read, result.confirmed);
  const MemoryBytes device = overlaid(written, result.verify.device);
  const std::vector<FieldChange> found =
      changes(fieldsNamed(), imageToForm(imageOf(written)), imageToForm(imageOf(device)));
  for (const FieldChange& c : found)
    tell("tovral-cli: verify: %s: written %s, device has %s\n", fieldName(c.field).c_str(),
         shownValue(c.field, c.before, showSecrets).c_str(),
         shownValue(c.field, c.after, showSecrets).c_str());
  if (found.empty() && verifyDiffers(result)) tellDifferingBytes(result);
  const bool agrees = !verifyDiffers(result);
  report().data()["verify"] = verifyJson(
      agrees, changesJson(found, "written", "device", showSecrets), result.verify.checked);
  if (!agrees) {
    report().setEnd("verify failed");
    return kExitFault;
  }
  if (run.verbosity != Verbosity::Quiet) tellVerified(result, "the general settings");
  return kExitOk;
}

}  // namespace

bool settingsFileAcceptable(const std::string& path, const std::string& shown) {
  if (!gcfReadable(path, shown)) return false;
  GeneralSettingsForm fromFile;
  try {
    loadGcf(IniFile(path), fromFile);
  } catch (const IniReadError& error) {
    tell("tovral-cli: %s\n", error.what());
    return false;
  }
  const auto problems = formProblems(fromFile);
  if (problems.empty()) return true;
  tellProblems(shown, problems);
  return false;
}

int runSettingsRead(const std::string& file, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  report().setFile(file);
  FlowRun run(options);
  SavingEditor editor(file);
  const ActionResult result =
      run.run("reading", kReadExchanges, "bytes",
              [&](const ActionContext& context) { return runGeneralSettings(context, editor); }, "",
              {shownOutput(file), shownOutput(file) + " was not written"});
  if (editor.read)
    report().data()["settings"] = settingsJson(fieldsNamed(), *editor.read, options.showSecrets);
  if (const int status = run.status(result); status != kExitOk) return status;
  if (!editor.saved) {
    report().setEnd("file error");
    return kExitFile;
  }
  if (verbosity != Verbosity::Quiet) tell("General settings in %s\n", shownOutput(file).c_str());
  return kExitOk;
}

int runSettingsWrite(const std::string& file, const WriteMode& mode, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  report().setFile(file);
  const InputFile input(file);
  // The file alone must pass, before the line is even opened.
  if (!input.ready() || !settingsFileAcceptable(input.path(), shownInput(file)))
    return fileRefused();
  FlowRun run(options);
  mode.applyTo(run.context);
  LoadingEditor editor(input.path(), !mode.dryRun);
  // A changed-only batch is not known ahead: the flow's gauge tells it.
  const int total = mode.dryRun        ? kReadExchanges
                    : mode.changedOnly ? 0
                                       : kReadExchanges + kWriteExchanges * (mode.verify ? 2 : 1);
  const ActionResult result =
      run.run(mode.dryRun ? "reading" : "writing", total, "exchanges",
              [&](const ActionContext& context) { return runGeneralSettings(context, editor); },
              mode.changedOnly && !mode.dryRun ? "bytes" : "",
              {shownInput(file), "nothing was written to the device"});
  if (!editor.problems.empty()) return reportProblems(shownInput(file), editor.problems);
  const auto fields = fieldsNamed();
  std::vector<Change> changeList;
  std::optional<PlanSize> plan;
  if (result.readComplete && editor.edited) {
    report().data()["settings"] =
        settingsJson(fields, storedForm(editor.confirmed), options.showSecrets);
    report().data()["changes"] =
        changesJson(changes(fields, storedForm(editor.device), storedForm(editor.confirmed)),
                    "device", "file", options.showSecrets);
    changeList = settingsChanges(fields, editor.device, editor.confirmed, editor.readBytes,
                                 options.showSecrets);
    if (mode.dryRun) plan = settingsPlanSize(editor);
  }
  const auto secret = [&](const Change& c) {
    for (const SettingField& f : fields)
      if (f.key == c.key) return f.secret && !options.showSecrets;
    return false;
  };
  noteWriteData(mode, editor.edited ? changeListJson(changeList, secret) : Json(nullptr), result,
                plan ? &*plan : nullptr);
  const int status = run.status(result);
  // A write whose reading back began had ended complete.
  if (status != kExitOk && !result.verify.asked) return status;
  if (mode.dryRun) {
    printDryRun(mode, options, ActionKind::GeneralSettings, changeList, plan.value_or(PlanSize{}));
    return kExitOk;
  }
  if (verbosity != Verbosity::Quiet)
    tellWritten(result, "General settings written from " + shownInput(file), shownInput(file));
  return mode.verify ? settingsVerified(run, result, options.showSecrets) : kExitOk;
}

int runSettingsDiff(const std::string& file, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  report().setFile(file);
  const InputFile input(file);
  if (!input.ready() || !gcfReadable(input.path(), shownInput(file))) return fileRefused();
  FlowRun run(options);
  LoadingEditor editor(input.path(), false);
  const ActionResult result =
      run.run("reading", kReadExchanges, "bytes",
              [&](const ActionContext& context) { return runGeneralSettings(context, editor); }, "",
              {shownInput(file), "nothing was compared"});
  if (const int status = diffStatus(run, result); status != kExitOk) return status;
  if (!editor.problems.empty()) {
    // A file the write would refuse: what it holds cannot be compared as the
    // device would take it.
    for (const std::string& p : editor.problems)
      tell("tovral-cli: %s: %s\n", shownInput(file).c_str(), printable(p).c_str());
    return fileRefused();
  }
  const auto fields = fieldsNamed();
  const std::vector<FieldChange> found =
      changes(fields, storedForm(editor.device), storedForm(editor.confirmed));
  if (!options.json)
    for (const FieldChange& c : found)
      std::printf("%s: %s -> %s\n", fieldName(c.field).c_str(),
                  shownValue(c.field, c.before, options.showSecrets).c_str(),
                  shownValue(c.field, c.after, options.showSecrets).c_str());
  Json diff = Json::object();
  diff["differs"] = !found.empty();
  diff["changes"] = changesJson(found, "device", "file", options.showSecrets);
  report().data()["diff"] = std::move(diff);
  if (verbosity != Verbosity::Quiet)
    tell("%zu field%s would change\n", found.size(), found.size() == 1 ? "" : "s");
  return found.empty() ? kExitOk : kExitDiffers;
}

}  // namespace tovral::cli
