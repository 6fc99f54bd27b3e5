// What a write will change on the device, as a person reads it before saying
// yes: one entry per field, table cell or record, compared with what the
// action read. Built by each action's own rules (settings by caption, tables
// by row and column, records added, removed or changed); shown the same way
// by the window's question and the command line's --dry-run.
#pragma once

#include <string>
#include <vector>

#include "core/action/Prompts.h"

namespace tovral {

enum class ChangeKind { Changed, Added, Removed };

struct Change {
  ChangeKind kind = ChangeKind::Changed;
  std::string what;    // "APN", "Check status, U2", "Record 3": bytes, escaped at the edge
  std::string key;     // "e_APN", "CHECK_STATUS_CFG.U2", "3": stable, for scripts
  std::string before;  // as the device holds it; empty when added or not read
  std::string after;   // what will be written; empty when removed
  // The device's value is not known: its read failed, and what the form
  // shows there is no value of the device's.
  bool notRead = false;
};

// "APN: "internet" -> "web"", "Record 21 removed: ...",
// "Server IP: not read from the device, will be "10.0.0.1"". Bytes; the
// caller escapes them for its display.
std::string changeText(const Change& change);

// The lines a question or a dry run lists: at most `limit` of them, then
// "and N more". Not-read entries first, since they matter most.
std::vector<std::string> changeLines(const std::vector<Change>& changes, std::size_t limit);

// One line that says how many: "3 changes, 1 of them not read from the
// device", "nothing changed".
std::string changeCount(const std::vector<Change>& changes);

// A device dialog closing with OK: "Save?" (caption "QUESTION", Yes and No),
// with what the write will change beneath it, or that nothing has. Yes is
// the default, No when something was not read from the device.
MessageRequest saveQuestion(const std::vector<Change>& changes);

}  // namespace tovral
