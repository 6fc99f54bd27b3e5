// The record memory and the two passes over it.
//
//   0x03FF            N, the number of records (a stored value above 222 reads as 222)
//   0x0400 + 32*n     record n, 32 bytes:
//     +0   2 bytes    device id, two characters
//     +2   6 bytes    events; the first 2, 4 or 6 belong to the record, by the id
//     +8  24 bytes    message, up to 23 characters and a zero byte after them
//
// Both passes stop at the first failed exchange; a failed write leaves the
// device with the new count in front of records partly written.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/records/RecordLink.h"
#include "core/records/RecordLists.h"

namespace tovral {

inline constexpr std::uint16_t kRecordCountAddress = 0x03FF;
inline constexpr std::uint16_t kFirstRecordAddress = 0x0400;
inline constexpr int kRecordSize = 32;
inline constexpr int kMessageOffset = 8;

std::uint16_t recordAddress(int index);

// Read pass into records (emptied first). The gauge's maximum is the count
// and its position the records read. False when an exchange failed; records
// then holds what was read up to it, the lists possibly of unequal length.
bool ReadRecords(RecordLink& link, RecordLists& records);
// After the read pass: a failed read gets its lists evened out and one empty
// record more while there is room; no record at all gets one empty record.
void completeReadRecords(RecordLists& records, bool failed);

// Cuts what the record memory cannot hold: texts longer than their field
// (possible from a record file) and records past MaxRecords. Returns a memo
// line for each cut, naming the record (from 1) and the field.
std::vector<std::string> fitRecordsToMemory(RecordLists& records);
// Write pass: the count, then each record in full, id padded to 2 and events
// to 6 with "0", the message followed by its zero byte. Expects records
// already fitted. False when an exchange failed.
bool WriteRecords(RecordLink& link, const RecordLists& records);

// What the write pass writes, in its order: the count, then each record's
// bytes. record is the record a byte belongs to (from 0; -1 for the count).
struct RecordWrite {
  std::uint16_t address;
  std::uint8_t value;
  int record;
};
std::vector<RecordWrite> recordsWritePlan(const RecordLists& records);
// Write pass over a plan (all of recordsWritePlan() or a part of it, in its
// order): progress by record when byRecord, else by byte. False when an
// exchange failed.
bool writeRecordPlan(RecordLink& link, const std::vector<RecordWrite>& plan, bool byRecord);
// Reads back each byte written, for the action's verify.
void readBackRecords(RecordLink& link, const MemoryWrites& written, ActionResult::Verify& verify);
MemoryWrites memoryWrites(const std::vector<RecordWrite>& plan);
// The addresses of the event places that the records' ids leave unused
// (past the 2 or 4 events of ids "01", "02", ...), as the write pass pads them.
std::set<int> unusedEventBytes(const RecordLists& records);
// The record (from 1) that a record-memory address lies in; -1 for the count.
int recordOfAddress(int address);

}  // namespace tovral
