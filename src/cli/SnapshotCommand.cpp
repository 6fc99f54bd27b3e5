#include "cli/SnapshotCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include "cli/CommandFiles.h"
#include "cli/Commands.h"
#include "cli/RecordCommand.h"
#include "cli/Report.h"
#include "cli/SettingsCommand.h"
#include "cli/TableCommand.h"
#include "core/config/ConfigTables.h"
#include "core/files/BoundedRead.h"
#include "core/files/FileStore.h"
#include "core/files/InstalledFiles.h"
#include "core/protocol/ByteExchange.h"

namespace tovral::cli {

namespace {

// One part of a snapshot: its file and the commands that read, write and
// check it, so that a snapshot's files are exactly those of the commands.
struct Part {
  const char* name;  // in the manifest and in --only
  const char* file;  // in the folder
  std::size_t limit;
  std::function<int(const std::string& file, const Options&)> read;
  std::function<int(const std::string& file, const WriteMode&, const Options&)> write;
  std::function<bool(const std::string& file, const std::string& shown)> acceptable;
};

// The table commands find the captions as their context does: Vyxstr.ini of
// the working directory, else the installed one.
bool tableAcceptable(int mode, const std::string& file, const std::string& shown) {
  return tableFileAcceptable(mode, file, shown, localisationFilePath());
}

const std::vector<Part>& parts() {
  static const std::vector<Part> all = {
      {"settings", "settings.gcf", kIniFileLimit, runSettingsRead, runSettingsWrite,
       settingsFileAcceptable},
      {"commands", "commands.cfc", kIniFileLimit,
       [](const std::string& f, const Options& o) { return runTableRead(kCommandMode, f, o); },
       [](const std::string& f, const WriteMode& how, const Options& o) {
         return runTableWrite(kCommandMode, f, how, o);
       },
       [](const std::string& f, const std::string& shown) {
         return tableAcceptable(kCommandMode, f, shown);
       }},
      {"events", "events.cfe", kIniFileLimit,
       [](const std::string& f, const Options& o) { return runTableRead(kEventMode, f, o); },
       [](const std::string& f, const WriteMode& how, const Options& o) {
         return runTableWrite(kEventMode, f, how, o);
       },
       [](const std::string& f, const std::string& shown) {
         return tableAcceptable(kEventMode, f, shown);
       }},
      {"records", "records.eep", kRecordFileLimit, runRecordsRead, runRecordsWrite,
       recordsFileAcceptable},
  };
  return all;
}

std::string inFolder(const std::string& dir, const char* name) {
  return (std::filesystem::path(dir) / name).string();
}

const char* kindName(mode_t mode) {
  return S_ISREG(mode)    ? "a regular file"
         : S_ISDIR(mode)  ? "a folder"
         : S_ISLNK(mode)  ? "a symbolic link"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISFIFO(mode) ? "a FIFO"
         : S_ISSOCK(mode) ? "a socket"
                          : "of an unknown kind";
}

// A name of the folder that must be a file of its own: a link could lead a
// restore to any file, and a FIFO would block the program that opens it.
// Looked at without following or opening it. Prints why not.
bool ownRegularFile(const std::string& path, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return true;
  tell("tovral-cli: %s is %s, not a regular file: a snapshot folder holds files of its own\n",
       path.c_str(), kindName(info.st_mode));
  return false;
}

std::string joined(const std::vector<std::string>& words, const char* between = ", ") {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : between) + w;
  return text.empty() ? "none" : text;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// What one part's command did, taken from the report as it ran.
struct PartOutcome {
  bool ran = false;
  int status = kExitOk;
  std::string end = "skipped";
  int exchanges = 0;
  std::string fault;     // what the command told, when it did not succeed
  std::string lineGone;  // why the port is gone (it could not be opened, the line hung up)
  Json data = Json::object();
};

PartOutcome runPart(const Part& part, const std::function<int()>& command) {
  Report& r = report();
  const std::size_t actions = r.actionCount(), messages = r.messageCount();
  const int exchanges = r.exchanges();
  r.setEnd("");
  r.setPart(part.name);
  PartOutcome o;
  o.ran = true;
  o.status = command();
  r.setPart("");
  o.exchanges = r.exchanges() - exchanges;
  o.data = r.takeData();
  if (o.status == kExitOk) {
    o.end = "done";
  } else {
    // A write that reads back otherwise than written ends "verify failed".
    o.end = r.end() == "done" || r.end().empty() ? "failed" : r.end();
    std::string told;
    for (const std::string& m : r.messagesFrom(messages)) told += (told.empty() ? "" : "; ") + m;
    o.fault = told.empty() ? o.end : told;
  }
  if (r.actionCount() > actions && r.lastAction()) {
    const ActionResult& last = *r.lastAction();
    if (last.end == ActionEnd::PortUnavailable)
      o.lineGone = "the port could not be opened for the " + std::string(part.name);
    else if ((last.end == ActionEnd::ReadFault || last.end == ActionEnd::WriteFault) &&
             last.fault.why == kLineClosed)
      o.lineGone = "the line hung up during the " + std::string(part.name);
  }
  return o;
}

Json outcomeJson(PartOutcome o) {
  Json part = std::move(o.data);
  part["end"] = o.end;
  part["exit_status"] = o.ran ? Json(o.status) : Json(nullptr);
  return part;
}

// ---- backup --------------------------------------------------------------

// The folder exists (made here when missing, in a parent that must exist)
// and every file of a snapshot can be replaced in it. Prints why not.
bool backupFolderReady(const std::string& dir) {
  struct stat info {};
  if (dir.empty()) {
    tell("tovral-cli: backup: the folder's name is empty\n");
    return false;
  }
  if (::stat(dir.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      tell("tovral-cli: %s is %s, not a folder\n", dir.c_str(), kindName(info.st_mode));
      return false;
    }
  } else if (errno != ENOENT) {
    tell("tovral-cli: %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
  } else if (::mkdir(dir.c_str(), 0777) != 0) {
    const int error = errno;
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string parent = std::filesystem::path(trimmed).parent_path().string();
    if (parent.empty()) parent = ".";
    if (error == ENOENT)
      tell("tovral-cli: cannot make the folder %s: its parent folder %s does not exist\n",
           dir.c_str(), parent.c_str());
    else
      tell("tovral-cli: cannot make the folder %s: %s\n", dir.c_str(), std::strerror(error));
    return false;
  }
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    tell("tovral-cli: cannot write in the folder %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
  }
  std::vector<const char*> names = {kManifestFile};
  for (const Part& p : parts()) names.push_back(p.file);
  bool ready = true;
  for (const char* name : names) {
    const std::string path = inFolder(dir, name);
    StoreFailure failure;
    if (::lstat(path.c_str(), &info) == 0 && !ownRegularFile(path, info))
      ready = false;
    else if (!checkStoreTarget(path, failure)) {
      tell("tovral-cli: %s\n", failure.message().c_str());
      ready = false;
    }
  }
  return ready;
}

Json manifestPart(const Part& part, const PartOutcome& o, bool pending) {
  Json entry = Json::object();
  entry["file"] = part.file;
  entry["read"] = o.ran && o.status == kExitOk;
  entry["end"] = pending ? "pending" : o.end;
  entry["exchanges"] = o.exchanges;
  entry["fault"] = o.fault.empty() ? Json(nullptr) : bytesJson(o.fault);
  return entry;
}

Json manifestJson(const std::string& date, const std::vector<PartOutcome>& outcomes,
                  std::size_t done) {
  Json manifest = Json::object();
  manifest["format"] = kManifestFormat;
  manifest["tool"] = "tovral-cli";
  manifest["version"] = kVersion;
  manifest["date"] = date;
  manifest["port"] = report().port().empty() ? Json(nullptr) : Json(report().port());
  Json all = Json::object();
  bool complete = true;
  for (std::size_t i = 0; i < parts().size(); ++i) {
    all[parts()[i].name] = manifestPart(parts()[i], outcomes[i], i >= done);
    complete = complete && outcomes[i].ran && outcomes[i].status == kExitOk;
  }
  manifest["parts"] = std::move(all);
  manifest["complete"] = complete;
  return manifest;
}

bool writeManifest(const std::string& dir, const Json& manifest) {
  return writeOutput(inFolder(dir, kManifestFile), manifest.dump(2) + "\n");
}

// The file of a part this snapshot did not read: an older one must not pass
// for it, by hand or in the window, so it goes. Prints why when it cannot.
bool removeOlderFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  tell("tovral-cli: cannot remove the older %s: %s; the manifest says it is not of this snapshot\n",
       path.c_str(), std::strerror(errno));
  return false;
}

// ---- restore -------------------------------------------------------------

// The manifest, when it is one this program reads. Prints why not.
std::optional<Json> readManifest(const std::string& dir) {
  const std::string path = inFolder(dir, kManifestFile);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT)
      tell(
          "tovral-cli: %s: No such file: %s is no snapshot folder ('tovral-cli backup' makes "
          "one)\n",
          path.c_str(), dir.c_str());
    else
      tell("tovral-cli: %s: %s\n", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  if (!ownRegularFile(path, info)) return std::nullopt;
  const FileRead read = readBoundedFile(path, kManifestLimit);
  if (read.status != FileReadStatus::Ok) {
    tell("tovral-cli: Unable to read %s: %s\n", path.c_str(), read.reason.c_str());
    return std::nullopt;
  }
  Json manifest = Json::parse(read.content, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    tell("tovral-cli: %s is no snapshot manifest: it does not hold a JSON object\n", path.c_str());
    return std::nullopt;
  }
  const auto format = manifest.find("format");
  if (format == manifest.end() || !format->is_number_integer() || *format != kManifestFormat) {
    const std::string shown = format == manifest.end() ? "none"
                              : format->is_number()    ? format->dump()
                                                       : std::string(format->type_name());
    tell("tovral-cli: %s: format %s; this program reads snapshots of format %d\n", path.c_str(),
         shown.c_str(), kManifestFormat);
    return std::nullopt;
  }
  const auto listed = manifest.find("parts");
  if (listed == manifest.end() || !listed->is_object()) {
    tell("tovral-cli: %s is no snapshot manifest: it lists no parts\n", path.c_str());
    return std::nullopt;
  }
  return manifest;
}

// Text of the manifest as a person reads it: escaped, and cut short.
std::string manifestText(const Json& value, std::size_t most = 80) {
  if (!value.is_string()) return "(none)";
  const std::string& text = value.get_ref<const std::string&>();
  return printable(text.substr(0, most)) + (text.size() > most ? "..." : "");
}

bool markedRead(const Json& manifest, const char* part) {
  const Json& listed = manifest["parts"];
  const auto entry = listed.find(part);
  if (entry == listed.end() || !entry->is_object()) return false;
  const auto read = entry->find("read");
  return read != entry->end() && *read == true;
}

// One part of the folder passes what its write command checks, and the
// manifest says this snapshot read it. Prints why not.
bool partAcceptable(const std::string& dir, const Json& manifest, const Part& part) {
  const std::string manifestPath = inFolder(dir, kManifestFile);
  const std::string path = inFolder(dir, part.file);
  const Json& listed = manifest["parts"];
  const auto entry = listed.find(part.name);
  if (entry == listed.end() || !entry->is_object()) {
    tell("tovral-cli: %s lists no part \"%s\"\n", manifestPath.c_str(), part.name);
    return false;
  }
  if (!markedRead(manifest, part.name)) {
    const auto fault = entry->find("fault");
    tell("tovral-cli: %s: the backup did not read the %s (%s)\n", manifestPath.c_str(), part.name,
         fault == entry->end() ? "no reason given" : manifestText(*fault, 200).c_str());
    return false;
  }
  const auto file = entry->find("file");
  if (file != entry->end() && *file != part.file) {
    tell("tovral-cli: %s names %s for the %s; a snapshot keeps them in %s\n", manifestPath.c_str(),
         manifestText(*file).c_str(), part.name, part.file);
    return false;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    tell("tovral-cli: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (!ownRegularFile(path, info)) return false;
  if (static_cast<unsigned long long>(info.st_size) > part.limit) {
    tell("tovral-cli: Unable to read %s: %s\n", path.c_str(),
         overLimitReason(static_cast<unsigned long long>(info.st_size), part.limit).c_str());
    return false;
  }
  return part.acceptable(path, path);
}

std::vector<std::string> manifestPartsRead(const Json& manifest) {
  std::vector<std::string> read;
  for (const Part& p : parts())
    if (markedRead(manifest, p.name)) read.push_back(p.name);
  return read;
}

}  // namespace

const std::vector<std::string>& snapshotPartNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const Part& p : parts()) all.push_back(p.name);
    return all;
  }();
  return names;
}

int runBackup(const std::string& dir, const Options& options) {
  report().setFile(dir);
  report().data()["dir"] = dir;
  // Refused before the line is taken.
  if (!backupFolderReady(dir)) return fileRefused();
  const std::string date = utcNow();
  std::vector<PartOutcome> outcomes(parts().size());
  // Until a part is read, the manifest says it is not: a backup that dies
  // on the way leaves no older file that restore would take for this one.
  if (!writeManifest(dir, manifestJson(date, outcomes, 0))) return fileRefused();
  report().takeData();

  Event stop{Event::Reset::Manual};
  InterruptGuard interrupt{stop};
  int status = kExitOk;
  std::string stoppedBy;  // why the parts after the current one are not read
  std::size_t worst = parts().size();
  for (std::size_t i = 0; i < parts().size(); ++i) {
    const Part& part = parts()[i];
    const std::string path = inFolder(dir, part.file);
    PartOutcome& o = outcomes[i];
    if (stoppedBy.empty() && interrupt.interrupted()) {
      stoppedBy = "a signal came before the " + std::string(part.name);
      status = std::max(status, interrupt.exitStatus());
    }
    if (!stoppedBy.empty()) {
      o.fault = "not read: " + stoppedBy;
      if (!removeOlderFile(path)) status = std::max(status, int(kExitFile));
      continue;
    }
    o = runPart(part, [&] { return part.read(path, options); });
    if (o.status != kExitOk) {
      if (!removeOlderFile(path)) status = std::max(status, int(kExitFile));
      if (worst == parts().size() || o.status > outcomes[worst].status) worst = i;
      status = std::max(status, o.status);
      if (interrupt.interrupted())
        stoppedBy = "a signal came during the " + std::string(part.name);
      else if (!o.lineGone.empty())
        stoppedBy = o.lineGone;
    }
    if (i + 1 < parts().size() && !writeManifest(dir, manifestJson(date, outcomes, i + 1)))
      status = std::max(status, int(kExitFile));
  }
  const Json manifest = manifestJson(date, outcomes, parts().size());
  if (!writeManifest(dir, manifest)) status = std::max(status, int(kExitFile));
  Json partsJson = Json::object();
  std::vector<std::string> read, notRead;
  for (std::size_t i = 0; i < parts().size(); ++i) {
    partsJson[parts()[i].name] = outcomeJson(outcomes[i]);
    (outcomes[i].ran && outcomes[i].status == kExitOk ? read : notRead).push_back(parts()[i].name);
  }
  report().setFile(dir);
  report().data()["dir"] = dir;
  report().data()["parts"] = std::move(partsJson);
  report().data()["manifest"] = manifest;
  if (!stoppedBy.empty()) tell("tovral-cli: the backup stopped: %s\n", stoppedBy.c_str());
  if (notRead.empty()) {
    if (status == kExitOk) report().setEnd("done");
    if (options.verbosity != Verbosity::Quiet)
      tell("Backup of %s in %s: settings, commands, events and records\n",
           printable(report().port()).c_str(), dir.c_str());
  } else {
    if (worst < parts().size()) report().setEnd(outcomes[worst].end);
    const std::string restorable =
        read.empty() ? "there is nothing to restore"
                     : "restore takes only the parts read (--only " + joined(read, ",") + ")";
    tell("tovral-cli: the backup in %s is incomplete, not read: %s. Its manifest says so; %s\n",
         dir.c_str(), joined(notRead).c_str(), restorable.c_str());
  }
  return status;
}

int runRestore(const std::string& dir, const std::vector<std::string>& only, const WriteMode& mode,
               const Options& options) {
  report().setFile(dir);
  report().data()["dir"] = dir;
  std::vector<const Part*> asked;
  for (const Part& p : parts())
    if (only.empty() || std::find(only.begin(), only.end(), p.name) != only.end())
      asked.push_back(&p);

  // The whole folder is checked before anything is sent.
  const auto refused = [] {
    tell("tovral-cli: restore refused: nothing was sent to the device\n");
    return fileRefused();
  };
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    tell("tovral-cli: %s: %s\n", dir.c_str(), std::strerror(errno));
    return refused();
  }
  if (!S_ISDIR(info.st_mode)) {
    tell("tovral-cli: %s is %s, not a snapshot folder\n", dir.c_str(), kindName(info.st_mode));
    return refused();
  }
  const std::optional<Json> manifest = readManifest(dir);
  if (!manifest) return refused();
  bool acceptable = true;
  bool unread = false;
  for (const Part* p : asked) {
    if (partAcceptable(dir, *manifest, *p)) continue;
    acceptable = false;
    unread = unread || !markedRead(*manifest, p->name);
  }
  if (!acceptable) {
    const std::vector<std::string> read = manifestPartsRead(*manifest);
    if (unread && !read.empty())
      tell("tovral-cli: the parts this snapshot read can be restored alone: --only %s\n",
           joined(read, ",").c_str());
    return refused();
  }
  // Each part's data goes under its name.
  report().takeData();

  Event stop{Event::Reset::Manual};
  InterruptGuard interrupt{stop};
  int status = kExitOk;
  Json partsJson = Json::object();
  std::vector<std::string> restored, notRestored;
  std::string stoppedAt;
  for (const Part* p : asked) {
    PartOutcome o;
    if (status == kExitOk && interrupt.interrupted()) {
      status = interrupt.exitStatus();
      stoppedAt = "by a signal";
    }
    if (status == kExitOk) {
      const std::string path = inFolder(dir, p->file);
      // A dry run's lines say which part they are of.
      WriteMode part = mode;
      if (mode.dryRun) part.listPrefix = std::string(p->name) + ": ";
      o = runPart(*p, [&] { return p->write(path, part, options); });
      if (o.status == kExitOk) {
        restored.push_back(p->name);
      } else {
        status = o.status;
        stoppedAt = "at the " + std::string(p->name);
        if (o.end == "verify failed") stoppedAt += " (written, but not read back as written)";
        report().setEnd(o.end);
      }
    }
    if (!o.ran || o.status != kExitOk) notRestored.push_back(p->name);
    partsJson[p->name] = outcomeJson(std::move(o));
  }
  report().setFile(dir);
  report().data()["dir"] = dir;
  report().data()["dry_run"] = mode.dryRun;
  report().data()["changed_only"] = mode.changedOnly;
  report().data()["parts"] = std::move(partsJson);
  if (status != kExitOk) {
    if (mode.dryRun)
      tell("tovral-cli: the dry run stopped %s: listed %s; not listed %s; nothing was written\n",
           stoppedAt.c_str(), joined(restored).c_str(), joined(notRestored).c_str());
    else
      tell("tovral-cli: the restore stopped %s: restored %s; not restored %s\n", stoppedAt.c_str(),
           joined(restored).c_str(), joined(notRestored).c_str());
    return status;
  }
  report().setEnd("done");
  if (mode.dryRun) {
    if (options.verbosity != Verbosity::Quiet)
      tell("Dry run of a restore from %s to %s: %s read and compared, nothing written\n",
           dir.c_str(), printable(report().port()).c_str(), joined(restored).c_str());
    return kExitOk;
  }
  if (options.verbosity != Verbosity::Quiet)
    tell("Restored %s to %s from %s (backup of %s, %s)\n", joined(restored).c_str(),
         printable(report().port()).c_str(), dir.c_str(),
         manifestText(manifest->value("port", Json(nullptr))).c_str(),
         manifestText(manifest->value("date", Json(nullptr))).c_str());
  return kExitOk;
}

}  // namespace tovral::cli
