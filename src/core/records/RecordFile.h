// Record files (.eep): one line per record, "<id> TAB <events> TAB <message>"
// ended by CR LF; no header, count or checksum. Texts are bytes.
//
// Reading follows the old text-file rules the files were made with: a line
// ends at CR (an LF right after it is skipped, an LF alone is part of the
// line) and the file ends at its last byte or at a Ctrl-Z (26). The first
// line is read before the end is tested, so an empty file is one empty
// record. The text before the first TAB is the id, up to the next TAB the
// events, the rest (further TABs included) the message; a line without TAB
// is all message. Loaded texts stand as they are: no case change, no widths.
#pragma once

#include <string>

#include "core/records/RecordLists.h"

namespace tovral {

// At most MaxRecords records; later lines are not looked at.
RecordLists parseRecordFile(const std::string& bytes);
std::string formatRecordFile(const RecordLists& records);

// Reads a file into records. On failure records is left unchanged and error
// says why ("Cannot read <path>: <reason>").
bool loadRecordFile(const std::string& path, RecordLists& records, std::string& error);
// Creates or overwrites the file. False with the reason when any part of it
// could not be written.
bool saveRecordFile(const std::string& path, const RecordLists& records, std::string& error);

}  // namespace tovral
