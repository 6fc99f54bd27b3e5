// How a write command (settings, table and records write, restore) writes,
// and what it reports of it. By default the whole batch goes, as the device
// has always been written. --changed-only sends only the bytes that differ
// from what the same action read (and those it could not read); --verify
// reads back exactly what was written; --dry-run reads the device, lists
// what the write would change and writes nothing.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cli/FlowRun.h"
#include "cli/Report.h"
#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"

namespace tovral::cli {

struct WriteMode {
  bool dryRun = false;
  bool changedOnly = false;
  bool verify = false;
  // Put before each line of a dry run's list: restore names the part there.
  std::string listPrefix;
  // The flow's share of it: a dry run never gets as far as writing.
  void applyTo(ActionContext& context) const {
    context.changedOnly = changedOnly;
    context.verify = verify && !dryRun;
  }
};

// The bytes of a full write batch, and how many of them a changed-only
// write sends: what a dry run tells of the write it leaves undone. always
// and unused as the flow's write plan takes them.
struct PlanSize {
  std::size_t full = 0;
  std::size_t changed = 0;
};
PlanSize planSize(const MemoryWrites& full, const MemoryBytes& read,
                  const std::set<int>& always = {}, const std::set<int>& unused = {});

// The change list in the order it is shown: entries not read from the
// device first, as the window's question lists them.
std::vector<Change> shownOrder(const std::vector<Change>& changes);

// The change list for scripts, in shown order: {"kind", "what", "key",
// "before", "after", "not_read", "text"}. before is null for an entry added
// or not read, after for one removed, both for an entry hidden(change) says
// is a secret.
Json changeListJson(const std::vector<Change>& changes,
                    const std::function<bool(const Change&)>& hidden = {});

// Puts what a write did into the report's data: dry_run, changed_only,
// change_list, full_batch, planned, written and written_addresses. A dry run
// gives its plan, a write its result; the counts are null where the command
// never got as far as planning.
void noteWriteData(const WriteMode& mode, const Json& changeList, const ActionResult& result,
                   const PlanSize* dryPlan);

// A dry run's change list, one line each on standard output (not with
// --json, whose report holds it), and its count on standard error.
void printDryRun(const WriteMode& mode, const Options& options, ActionKind kind,
                 const std::vector<Change>& changes, const PlanSize& plan);

// What a write that ended complete wrote: fullWrite ("35 rows written from
// c.cfc") for a full one; for a changed-only one how much of the batch went,
// or that the device held it all already.
void tellWritten(const ActionResult& result, const std::string& fullWrite, const std::string& file);

// After a write whose reading back began: -1 when every byte written was read
// back, so that the command compares them; otherwise the exit status (a
// signal's, or 1 for a fault, the report's end then "read fault").
int readBackStatus(const FlowRun& run, const ActionResult& result);

// The report's "verify": {"agrees", "differences", "checked"}.
Json verifyJson(bool agrees, Json differences, int checked);

// A reading back that found bytes not as written, though no field the
// command decodes shows it: each byte, so that the failure is never silent.
void tellDifferingBytes(const ActionResult& result);

// "Verified: the general settings as written." (what: what was written),
// and for a changed-only write how much of it was read back.
void tellVerified(const ActionResult& result, const std::string& what, const char* unit = "byte");

// "1 row", "35 rows".
std::string counted(std::size_t n, const char* one, const char* many);

}  // namespace tovral::cli
