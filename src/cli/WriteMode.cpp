#include "cli/WriteMode.h"

#include <cstdio>

#include "core/action/WriteSelection.h"

namespace tovral::cli {

namespace {

const char* kindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
      return "added";
    case ChangeKind::Removed:
      return "removed";
    case ChangeKind::Changed:
      break;
  }
  return "changed";
}

std::string bytesWord(std::size_t n) {
  return counted(n, "byte", "bytes");
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

}  // namespace

PlanSize planSize(const MemoryWrites& full, const MemoryBytes& read, const std::set<int>& always,
                  const std::set<int>& unused) {
  std::size_t changed = 0;
  for (const auto& write : changedWrites(full, read, always))
    changed += unused.count(write.first) ? 0 : 1;
  return {full.size(), changed};
}

std::vector<Change> shownOrder(const std::vector<Change>& changes) {
  std::vector<Change> ordered;
  for (bool notRead : {true, false})
    for (const Change& c : changes)
      if (c.notRead == notRead) ordered.push_back(c);
  return ordered;
}

Json changeListJson(const std::vector<Change>& changes,
                    const std::function<bool(const Change&)>& hidden) {
  Json list = Json::array();
  for (const Change& c : shownOrder(changes)) {
    const bool secret = hidden && hidden(c);
    const bool hasBefore = !c.notRead && c.kind != ChangeKind::Added;
    const bool hasAfter = c.kind != ChangeKind::Removed;
    Json one = Json::object();
    one["kind"] = kindName(c.kind);
    one["what"] = bytesJson(c.what);
    one["key"] = bytesJson(c.key);
    one["before"] = hasBefore && !secret ? bytesJson(c.before) : Json(nullptr);
    one["after"] = hasAfter && !secret ? bytesJson(c.after) : Json(nullptr);
    one["not_read"] = c.notRead;
    // The line as the dry run prints it: a secret shows there as "(hidden)".
    one["text"] = bytesJson(changeText(c));
    list.push_back(std::move(one));
  }
  return list;
}

void noteWriteData(const WriteMode& mode, const Json& changeList, const ActionResult& result,
                   const PlanSize* dryPlan) {
  Json& data = report().data();
  data["dry_run"] = mode.dryRun;
  data["changed_only"] = mode.changedOnly;
  if (!changeList.is_null()) data["change_list"] = changeList;
  if (mode.dryRun) {
    data["full_batch"] = dryPlan ? Json(dryPlan->full) : Json(nullptr);
    data["planned"] =
        dryPlan ? Json(mode.changedOnly ? dryPlan->changed : dryPlan->full) : Json(nullptr);
  } else {
    // confirmed is the full plan, noted once the editor confirmed.
    const bool planned = !result.confirmed.empty();
    data["full_batch"] = planned ? Json(result.confirmed.size()) : Json(nullptr);
    data["planned"] = planned ? Json(result.planned.size()) : Json(nullptr);
  }
  data["written"] = result.written.size();
  data["written_addresses"] = result.written;
}

void printDryRun(const WriteMode& mode, const Options& options, ActionKind kind,
                 const std::vector<Change>& changes, const PlanSize& plan) {
  if (!options.json)
    for (const std::string& line : changeLines(changes, changes.size()))
      std::printf("%s%s\n", mode.listPrefix.c_str(), printable(line).c_str());
  std::fflush(stdout);
  if (options.verbosity == Verbosity::Quiet) return;
  char sends[128];
  if (mode.changedOnly)
    std::snprintf(sends, sizeof sends, "with --changed-only the write sends %zu of %s",
                  plan.changed, bytesWord(plan.full).c_str());
  else
    std::snprintf(sends, sizeof sends, "the write sends %s, %zu with --changed-only",
                  bytesWord(plan.full).c_str(), plan.changed);
  tell("%s: dry run, nothing written: %s (%s)\n", capitalised(actionKindName(kind)).c_str(),
       changeCount(changes).c_str(), sends);
}

void tellWritten(const ActionResult& result, const std::string& fullWrite,
                 const std::string& file) {
  const std::string what = capitalised(actionKindName(result.kind));
  if (!result.changedOnly)
    tell("%s\n", fullWrite.c_str());
  else if (result.planned.empty())
    tell("%s: nothing written, the device already holds what %s gives it\n", what.c_str(),
         file.c_str());
  else
    tell("%s written from %s, only what changed: %zu of %s\n", what.c_str(), file.c_str(),
         result.planned.size(), bytesWord(result.confirmed.size()).c_str());
}

int readBackStatus(const FlowRun& run, const ActionResult& result) {
  if (result.verify.complete) return -1;
  if (result.end == ActionEnd::Stopped) return run.status(result);
  report().setEnd("read fault");
  return kExitFault;
}

Json verifyJson(bool agrees, Json differences, int checked) {
  Json verify = Json::object();
  verify["agrees"] = agrees;
  verify["differences"] = std::move(differences);
  verify["checked"] = checked;
  return verify;
}

void tellDifferingBytes(const ActionResult& result) {
  const int digits = result.kind == ActionKind::Records ? 4 : 2;
  for (int address : result.verify.differing)
    tell("tovral-cli: verify: address 0x%0*X: written %02X, device has %02X\n", digits,
         static_cast<unsigned>(address), static_cast<unsigned>(result.verify.expected.at(address)),
         static_cast<unsigned>(result.verify.device.at(address)));
}

void tellVerified(const ActionResult& result, const std::string& what, const char* unit) {
  if (!result.changedOnly) {
    tell("Verified: %s as written.\n", what.c_str());
    return;
  }
  const std::size_t n = static_cast<std::size_t>(result.verify.checked);
  if (n == 0) {
    tell("Verified: nothing needed writing, so nothing was read back.\n");
    return;
  }
  tell("Verified: %s as written (only the %s sent %s read back).\n", what.c_str(),
       counted(n, unit, (std::string(unit) + "s").c_str()).c_str(), n == 1 ? "was" : "were");
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tovral::cli
