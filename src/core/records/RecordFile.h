// Record files (.eep): one line per record, "<id> TAB <events> TAB <message>"
// ended by CR LF; no header, count or checksum. Texts are bytes.
//
// Reading follows the old text-file rules the files were made with, except
// that a line ends at CR LF, LF or CR alike (files that passed through other
// systems' editors keep their records), and the file ends at its last byte or
// at a Ctrl-Z (26). The first
// line is read before the end is tested, so an empty file is one empty
// record. The text before the first TAB is the id, up to the next TAB the
// events, the rest (further TABs included) the message; a line without TAB
// is all message. Loaded texts stand as they are: no case change, no widths.
#pragma once

#include <string>
#include <vector>

#include "core/records/RecordLists.h"

namespace tovral {

// At most MaxRecords records; later lines are not looked at.
RecordLists parseRecordFile(const std::string& bytes);
std::string formatRecordFile(const RecordLists& records);

// What makes bytes not a clean record file, one text per finding, in file
// order: "the file holds no record", "line N: ..." for a line that is not
// "<id> TAB <events> TAB <message>" or holds a NUL byte (which would end the
// text in the device's memory), quoting a short, escaped piece of it,
// and "line 223: ..." when there are more lines than the memory holds
// records. Empty when the reading above takes the file as it stands.
std::vector<std::string> recordFileProblems(const std::string& bytes);

// Reads a file into records. On failure records is left unchanged and error
// says why ("Cannot read <path>: <reason>"). Reading is bounded: a file over
// kRecordFileLimit, or a line of a record longer than kLineLimit (a file
// without line ends, /dev/zero), is refused, quoting a short piece of it.
// problems, when given, gets recordFileProblems of what was read.
bool loadRecordFile(const std::string& path, RecordLists& records, std::string& error,
                    std::vector<std::string>* problems = nullptr);
// Creates or replaces the file through the file store (core/files/FileStore.h):
// whole or not at all. False with "Cannot write <path>: <reason>" otherwise.
bool saveRecordFile(const std::string& path, const RecordLists& records, std::string& error);

}  // namespace tovral
