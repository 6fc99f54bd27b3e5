// What a write of the message records will change: records added, removed
// or changed, found by lining the edited list up with the one read (so that
// a record put in the middle is one record added, not every later one
// changed); records the read pass did not get are listed as not read.
#pragma once

#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"
#include "core/records/RecordLists.h"

namespace tovral {

// How a record reads in a list: "01" "000000" "Alarm".
std::string recordText(const MessageRecord& record);

// The records (from 0) whose bytes the read pass got whole, of those read.
int recordsReadWhole(const RecordLists& read, const MemoryBytes& readBytes);

// read: the records as the device gave them (after a failed read, with what
// the editor was given past it); edited: what is to be written; readBytes:
// what the read pass got.
std::vector<Change> recordChanges(const RecordLists& read, const RecordLists& edited,
                                  const MemoryBytes& readBytes);

}  // namespace tovral
