/*
 * Keeps the records as three parallel lists, where one index names the same record in each, and
 * applies the rules for what an edited cell stores. count() looks at IdList alone, so the lists
 * must be of equal length before records are taken out by index; equalise() restores that after a
 * read that broke off.
 */
#include "core/records/RecordLists.h"

#include <algorithm>

namespace tovral {

namespace {

// Blanks and control characters, as the editor trims them from a message.
bool isTrimmed(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // trimmed as blanks.
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

// An id typed as "FF" passes through storedId in setId and so gets 2, while "FF" loaded from a
// file keeps its case and gets 6.
int eventsWidth(const std::string& id) {
  if (id == "01" || id == "ff") return 2;
  if (id == "02" || id == "03") return 4;
  return kEventsWidth;
}

std::string storedId(const std::string& text) {
  std::string id = text;
  for (char& c : id)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return id;
}

// For a text of blanks only, first runs up to last and the result is empty. Blanks inside the text
// stay.
std::string storedMessage(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && isTrimmed(text[first])) ++first;
  while (last > first && isTrimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string editMask(RecordColumn column, const std::string& id) {
  switch (column) {
    case RecordColumn::Id:
      return std::string(kIdWidth, 'C');
    case RecordColumn::Events:
      return std::string(static_cast<std::size_t>(eventsWidth(id)), 'C');
    case RecordColumn::Message:
      return std::string(kMessageWidth, 'C');
  }
  return {};
}

// at() raises std::out_of_range for a bad index, and also when one list is shorter than the
// others.
MessageRecord RecordLists::record(int index) const {
  const auto i = static_cast<std::size_t>(index);
  return {IdList.at(i), EventsList.at(i), MessageList.at(i)};
}

std::vector<MessageRecord> RecordLists::records() const {
  std::vector<MessageRecord> out;
  for (int i = 0; i < count(); ++i) out.push_back(record(i));
  return out;
}

void RecordLists::clear() {
  IdList.clear();
  EventsList.clear();
  MessageList.clear();
}

void RecordLists::append(const MessageRecord& record) {
  IdList.push_back(record.id);
  EventsList.push_back(record.events);
  MessageList.push_back(record.message);
}

// If a read broke off in the events of the third record, the lists have 3, 2 and 2 entries; all
// three come out with 3, and the third id is kept.
void RecordLists::equalise() {
  const std::size_t n = std::max({IdList.size(), EventsList.size(), MessageList.size()});
  IdList.resize(n);
  EventsList.resize(n);
  MessageList.resize(n);
}

bool RecordLists::appendEmpty() {
  if (count() >= MaxRecords) return false;
  append();
  return true;
}

// An index equal to count() is refused, so adding at the end is left to appendEmpty.
bool RecordLists::insertEmpty(int index) {
  if (index < 0 || index >= count() || count() >= MaxRecords) return false;
  IdList.insert(IdList.begin() + index, std::string());
  EventsList.insert(EventsList.begin() + index, std::string());
  MessageList.insert(MessageList.begin() + index, std::string());
  return true;
}

bool RecordLists::remove(int index) {
  if (index < 0 || index >= count() || count() < 2) return false;
  IdList.erase(IdList.begin() + index);
  EventsList.erase(EventsList.begin() + index);
  MessageList.erase(MessageList.begin() + index);
  return true;
}

// With events "123456", the id "02" cuts them to "1234" and returns true. Changing the id to "04"
// afterwards returns false and does not bring the lost characters back.
bool RecordLists::setId(int index, const std::string& text) {
  const auto i = static_cast<std::size_t>(index);
  IdList.at(i) = storedId(text);
  // Only the short widths cut; a wider id leaves what is there.
  const auto width = static_cast<std::size_t>(eventsWidth(IdList[i]));
  std::string& events = EventsList.at(i);
  if (width >= static_cast<std::size_t>(kEventsWidth) || events.size() <= width) return false;
  events.resize(width);
  return true;
}

void RecordLists::setEvents(int index, const std::string& text) {
  EventsList.at(static_cast<std::size_t>(index)) = text;
}

void RecordLists::setMessage(int index, const std::string& text) {
  MessageList.at(static_cast<std::size_t>(index)) = storedMessage(text);
}

}  // namespace tovral
