// The message records as the editor holds them: three lists of texts, one
// entry each per record, in record order. Texts are bytes. The editing
// operations keep the lists the same length and never beyond MaxRecords;
// deleting never leaves fewer than one record.
#pragma once

#include <string>
#include <vector>

namespace tovral {

// The records the device's record memory holds.
inline constexpr int MaxRecords = 222;

// Field widths in the record memory.
inline constexpr int kIdWidth = 2;
inline constexpr int kEventsWidth = 6;
inline constexpr int kMessageWidth = 23;

struct MessageRecord {
  std::string id;
  std::string events;
  std::string message;
  bool operator==(const MessageRecord&) const = default;
};

// The event characters that belong to a record with this device id: 2 for
// "01" and "ff", 4 for "02" and "03", 6 for any other (exact comparison, so
// "FF" takes 6).
int eventsWidth(const std::string& id);

// What the editor stores of a typed text: an id with A to Z in lower case, a
// message without leading and trailing blanks and control characters.
std::string storedId(const std::string& text);
std::string storedMessage(const std::string& text);

// The columns of the record grid, from 1 (column 0 is the blank fixed one).
enum class RecordColumn { Id = 1, Events = 2, Message = 3 };

// The edit mask of a cell: one "C" per position, each taking any character.
std::string editMask(RecordColumn column, const std::string& id);

class RecordLists {
 public:
  std::vector<std::string> IdList;
  std::vector<std::string> EventsList;
  std::vector<std::string> MessageList;

  int count() const { return static_cast<int>(IdList.size()); }
  MessageRecord record(int index) const;
  std::vector<MessageRecord> records() const;
  void clear();

  // Appends without a limit; the callers keep to MaxRecords.
  void append(const MessageRecord& record = {});
  // Brings the three lists to the length of the longest by appending empty
  // texts, so that a record cut short keeps the fields it has.
  void equalise();

  // The editing operations; false when the rules forbid them.
  bool appendEmpty();           // fewer than MaxRecords
  bool insertEmpty(int index);  // before index, 0 <= index < count, fewer than MaxRecords
  bool remove(int index);       // 0 <= index < count, at least two records

  // Stores an edited cell. Returns true when the events of the record were
  // cut to the width that a new id gives them.
  bool setId(int index, const std::string& text);
  void setEvents(int index, const std::string& text);
  void setMessage(int index, const std::string& text);

  bool operator==(const RecordLists&) const = default;
};

}  // namespace tovral
