// Readable failure output for message records.
#pragma once

#include <ostream>

#include "core/records/RecordLists.h"

namespace tovral {

inline void PrintTo(const MessageRecord& record, std::ostream* out) {
  *out << "{id \"" << record.id << "\", events \"" << record.events << "\", message \""
       << record.message << "\"}";
}

}  // namespace tovral
