// "Config for COMMAND " and "Config for EVENT": read the table's rows from the
// device, let an editor change them, and on confirmation write every row
// back. The rows are those Vyxstr.ini gives a caption; on the wire one read
// per row in row order, then (after the editor confirmed, a 200 ms pause and
// a purge) one write per row in the same order.
#pragma once

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/config/ConfigTables.h"

namespace tovral {

// Who shows the rows to the user: the table dialog in the window program, a
// scripted editor in tests and on the command line.
class TableEditor {
 public:
  virtual ~TableEditor() = default;
  // Before edit(): the bytes the read batch got, by device address. After a
  // read that failed part way and was ignored, what is missing was not read:
  // the editor shows it as such and its question lists it.
  virtual void readWas(const MemoryBytes& read) { (void)read; }
  // Returns true only when the user confirmed; the rows' values then hold
  // what is to be written. Only the values are taken back.
  virtual bool edit(TableRows& rows) = 0;
};

inline constexpr int kTablePauseBeforeWriteMs = 200;

// The whole action for mode 1 (commands) or 2 (events): memo cleared, line
// taken, rows built, read batch (a failure asks "Ignore?"), keep-alive while
// the editor has the rows, pause and purge, write batch, "Ok" or
// "Communication fault!", line given back. The row captions come from the
// context's captions file; one that is there but cannot be read (over the
// size limit, a folder, ...) ends the action as a file error, with a memo
// line that says why, before anything is sent.
ActionResult runTableConfig(const ActionContext& context, TableEditor& editor, int mode);

}  // namespace tovral
