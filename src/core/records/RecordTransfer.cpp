/*
 * Moves message records between the device's memory and the three text lists, one byte per
 * exchange. Reading follows the link's cursor, which is set anew for each record and each message;
 * writing first turns the lists into a plan of address, value and record, which a caller may thin
 * out before writeRecordPlan sends it in order. An ExchangeError ends the read or write pass and
 * comes out as false. Lists should go through completeReadRecords after a read and
 * fitRecordsToMemory before a plan.
 */
#include "core/records/RecordTransfer.h"

#include <algorithm>

#include "core/action/WriteSelection.h"
#include "core/protocol/ProgressMeter.h"

namespace tovral {

// Index 221, the last record, gives 0x0400 + 32 * 221 = 0x1FA0, well inside 16 bits.
std::uint16_t recordAddress(int index) {
  return static_cast<std::uint16_t>(kFirstRecordAddress + kRecordSize * index);
}

bool ReadRecords(RecordLink& link, RecordLists& records) {
  records.clear();
  ExchangeOutput& output = link.output();
  try {
    const int count = std::min<int>(link.ReadRecordByte(kRecordCountAddress), MaxRecords);
    ProgressMeter meter;
    meter.begin(output, "Reading record", count);
    for (int n = 0; n < count; ++n) {
      link.RecordAddress = recordAddress(n);
      std::string id;
      for (int i = 0; i < kIdWidth; ++i) id += link.ReadNextChar();
      // Each field is stored as soon as it is complete, so a failure in the third record's message
      // leaves 3 ids, 3 events and 2 messages; the characters of the unfinished field are lost.
      records.IdList.push_back(id);

      std::string events;
      // The id just read decides how many event bytes are asked for, so it must be read first.
      const int width = eventsWidth(id);
      for (int i = 0; i < width; ++i) events += link.ReadNextChar();
      records.EventsList.push_back(events);

      // After a short events field the cursor is not yet at the message: with id "01" it stands at
      // +4, not +8.
      link.RecordAddress = static_cast<std::uint16_t>(recordAddress(n) + kMessageOffset);
      std::string message;
      for (int i = 0; i < kMessageWidth; ++i) {
        const char c = link.ReadNextTextChar();
        if (c == '\0') break;
        message += c;
      }
      records.MessageList.push_back(message);
      meter.step(n + 1);
    }
  } catch (const ExchangeError&) {
    return false;
  }
  return true;
}

void completeReadRecords(RecordLists& records, bool failed) {
  if (failed) {
    records.equalise();
    // Room to load a record file or type one in, even after a short read.
    if (records.count() < MaxRecords) records.append();
  }
  // Matters only after a successful read of a count of 0, since a failed read with no records has
  // already gained one above.
  if (records.count() == 0) records.append();
}

std::vector<std::string> fitRecordsToMemory(RecordLists& records) {
  std::vector<std::string> notes;
  if (records.count() > MaxRecords) {
    notes.push_back("Records " + std::to_string(MaxRecords + 1) + " to " +
                    std::to_string(records.count()) + " not written: the device holds " +
                    std::to_string(MaxRecords));
    // count() looks at IdList alone, so the three lists must be equally long on entry. Dropping
    // the surplus first also spares those records notes about their fields.
    records.IdList.resize(MaxRecords);
    records.EventsList.resize(MaxRecords);
    records.MessageList.resize(MaxRecords);
  }
  struct Field {
    std::vector<std::string>* list;
    const char* name;
    std::size_t width;
  };
  const Field fields[] = {{&records.IdList, "Device ID", kIdWidth},
                          {&records.EventsList, "Events", kEventsWidth},
                          {&records.MessageList, "Message", kMessageWidth}};
  for (int n = 0; n < records.count(); ++n) {
    for (const Field& f : fields) {
      std::string& text = (*f.list)[static_cast<std::size_t>(n)];
      if (text.size() <= f.width) continue;
      text.resize(f.width);
      notes.push_back("Record " + std::to_string(n + 1) + ": " + f.name + " cut to " +
                      std::to_string(f.width) + " characters");
    }
  }
  return notes;
}

std::vector<RecordWrite> recordsWritePlan(const RecordLists& records) {
  std::vector<RecordWrite> plan;
  const int count = std::min(records.count(), MaxRecords);
  plan.push_back({kRecordCountAddress, static_cast<std::uint8_t>(count), -1});
  for (int n = 0; n < count; ++n) {
    const MessageRecord r = records.record(n);
    std::uint16_t address = recordAddress(n);
    // Advances address with every byte, so consecutive calls fill consecutive places.
    auto put = [&](const std::string& text) {
      for (char c : text) plan.push_back({address++, static_cast<std::uint8_t>(c), n});
    };
    std::string id = r.id.substr(0, kIdWidth);
    // Padding goes on the right: "1" is sent as "10" and an empty id as "00".
    id.resize(kIdWidth, '0');
    put(id);
    std::string events = r.events.substr(0, kEventsWidth);
    events.resize(kEventsWidth, '0');
    put(events);
    address = static_cast<std::uint16_t>(recordAddress(n) + kMessageOffset);
    put(r.message.substr(0, kMessageWidth));
    // The zero directly follows the text: a 5-character message puts it at +13, and +14 to +31 are
    // not written.
    plan.push_back({address, 0, n});
  }
  return plan;
}

// Keeps the plan's order, which runRecordEditor relies on when it matches the selected writes to
// the plan in a single forward walk.
MemoryWrites memoryWrites(const std::vector<RecordWrite>& plan) {
  MemoryWrites writes;
  for (const RecordWrite& w : plan) writes.emplace_back(w.address, w.value);
  return writes;
}

std::set<int> unusedEventBytes(const RecordLists& records) {
  std::set<int> unused;
  const int count = std::min(records.count(), MaxRecords);
  for (int n = 0; n < count; ++n) {
    std::string id = records.IdList[static_cast<std::size_t>(n)].substr(0, kIdWidth);
    // Must pad as recordsWritePlan does, so that the width is judged by the id the device will
    // hold. For id "01" in the first record the unused places are 0x0404 to 0x0407.
    id.resize(kIdWidth, '0');
    for (int e = eventsWidth(id); e < kEventsWidth; ++e)
      unused.insert(recordAddress(n) + kIdWidth + e);
  }
  return unused;
}

// 0x041F gives 1 and 0x0420 gives 2; there is no upper limit.
int recordOfAddress(int address) {
  return address < kFirstRecordAddress ? -1 : (address - kFirstRecordAddress) / kRecordSize + 1;
}

bool WriteRecords(RecordLink& link, const RecordLists& records) {
  return writeRecordPlan(link, recordsWritePlan(records), true);
}

bool writeRecordPlan(RecordLink& link, const std::vector<RecordWrite>& plan, bool byRecord) {
  ProgressMeter meter;
  int records = 0;
  // The count's entry has record -1 and so adds nothing to the maximum.
  for (const RecordWrite& w : plan) records = std::max(records, w.record + 1);
  if (byRecord)
    meter.begin(link.output(), "Writing record", records);
  else
    meter.begin(link.output(), "Writing byte", static_cast<int>(plan.size()));
  try {
    for (std::size_t i = 0; i < plan.size(); ++i) {
      link.WriteRecordByte(plan[i].address, plan[i].value);
      // A record is through with its last byte.
      const bool last = i + 1 == plan.size() || plan[i + 1].record != plan[i].record;
      // By record, the gauge moves when the next entry belongs to another record, which needs each
      // record's bytes to stand together in the plan.
      if (!byRecord)
        meter.step(static_cast<int>(i + 1));
      else if (plan[i].record >= 0 && last)
        meter.step(plan[i].record + 1);
    }
  } catch (const ExchangeError&) {
    // A stop also ends here; the caller tells it from a fault by link.stopped().
    return false;
  }
  return true;
}

void readBackRecords(RecordLink& link, const MemoryWrites& written, ActionResult::Verify& verify) {
  ProgressMeter meter;
  meter.begin(link.output(), "Checking byte", static_cast<int>(written.size()));
  int done = 0;
  readBack(
      written,
      [&](int address, std::uint8_t& value) {
        try {
          value = link.ReadRecordByte(static_cast<std::uint16_t>(address));
        } catch (const ExchangeError&) {
          // Hands the failure to readBack as a result, so no ExchangeError passes through it.
          return false;
        }
        meter.step(++done);
        return true;
      },
      verify);
}

}  // namespace tovral
