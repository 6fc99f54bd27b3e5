// The command and event tables on the device: the rows read one byte each in
// row order, and after the user's confirmation every row written back, changed
// or not. Only the addresses of the rows are ever touched.
#pragma once

#include "core/config/ConfigLink.h"
#include "core/config/ConfigTables.h"

namespace tovral {

// Read batch: the gauge runs to the number of rows, one step per row. Stops
// at the end mark, after the table's last possible row, or at the first
// failed exchange (false). A row whose exchange failed keeps its value.
bool ReadTableRows(ConfigLink& link, TableRows& rows);
// Write batch: the same walk with a write per row.
bool WriteTableRows(ConfigLink& link, const TableRows& rows);
// What the write batch writes: each row's address with its value.
MemoryWrites tableWritePlan(const TableRows& rows);

}  // namespace tovral
