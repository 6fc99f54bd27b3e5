// "Edit": read the message records from the device, let an editor change
// them, and on confirmation write them all back. On the wire: the count at
// 0x03FF and each record's bytes read one by one; after the editor confirmed,
// a 300 ms pause and a purge, then the count and every record written.
#pragma once

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/records/RecordLists.h"

namespace tovral {

// Who shows the records to the user: the record editor window in the window
// program, a scripted editor in tests and on the command line.
class RecordEditor {
 public:
  virtual ~RecordEditor() = default;
  // Before edit(): the bytes the read batch got, by device address. After a
  // read that failed part way and was ignored, what is missing was not read:
  // the editor shows it as such and its question lists it.
  virtual void readWas(const MemoryBytes& read) { (void)read; }
  // Gets at least one record. Returns true only when the user asked for the
  // records to be written; records then holds them.
  virtual bool edit(RecordLists& records) = 0;
};

inline constexpr int kRecordsPauseBeforeWriteMs = 300;

// The whole action: memo cleared, line taken, read pass (a failure asks
// "Ignore?"; Cancel ends the action), keep-alive while the editor has the
// records, pause and purge, over-long texts cut with a memo line each, write
// pass ("Communication fault!" in a box when it fails), line given back.
ActionResult runRecordEditor(const ActionContext& context, RecordEditor& editor);

}  // namespace tovral
