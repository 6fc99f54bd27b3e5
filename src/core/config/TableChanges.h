// What a write of the command or event table will change: each cell whose
// column is switched on or off, by the row's caption and the column's title;
// a row whose byte the read batch did not get is listed as not read, with
// the columns it will have.
#pragma once

#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"
#include "core/config/ConfigTables.h"

namespace tovral {

// read: the rows as the device gave them; edited: what is to be written;
// readBytes: what the read batch got.
std::vector<Change> tableChanges(const TableRows& read, const TableRows& edited,
                                 const MemoryBytes& readBytes);

// The columns a row's byte switches on, by title: "U1, Reply"; "none".
std::string tableRowColumns(const TableRows& rows, std::uint8_t value);

}  // namespace tovral
