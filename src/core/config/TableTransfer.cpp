#include "core/config/TableTransfer.h"

#include <algorithm>

namespace tovral {

namespace {

// The rows the batches walk: those before the first end mark, at most as many
// as the table can hold.
int transferredRows(const TableRows& rows) {
  const int capacity = std::min(tableCapacity(rows.Mode), kRowSlots);
  int count = 0;
  while (count < capacity && rows.RowAddresses[count] != kRowEndMark) ++count;
  return count;
}

}  // namespace

bool ReadTableRows(ConfigLink& link, TableRows& rows) {
  link.startBatch(rows.rowCount(), "Reading row");
  const int count = transferredRows(rows);
  for (int i = 0; i < count; ++i) {
    // A reply that fails part way can leave a partial value behind; the row
    // keeps what it had instead, as every row not read does.
    std::uint8_t value = rows.RowValues[i];
    if (!link.ReadConfigByte(rows.RowAddresses[i], value)) return false;
    rows.RowValues[i] = value;
  }
  return true;
}

MemoryWrites tableWritePlan(const TableRows& rows) {
  MemoryWrites plan;
  const int count = transferredRows(rows);
  for (int i = 0; i < count; ++i) plan.emplace_back(rows.RowAddresses[i], rows.RowValues[i]);
  return plan;
}

bool WriteTableRows(ConfigLink& link, const TableRows& rows) {
  return writeConfigBytes(link, tableWritePlan(rows), "Writing row");
}

}  // namespace tovral
