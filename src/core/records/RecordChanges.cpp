#include "core/records/RecordChanges.h"

#include <algorithm>

#include "core/records/RecordTransfer.h"

namespace tovral {

namespace {

std::string recordName(int index) {
  return "Record " + std::to_string(index + 1);
}

// The fields of a changed record that differ, before and after.
void describeChange(const MessageRecord& was, const MessageRecord& will, Change& change) {
  struct Field {
    const char* name;
    const std::string MessageRecord::*text;
  };
  constexpr Field fields[] = {{"id", &MessageRecord::id},
                              {"events", &MessageRecord::events},
                              {"message", &MessageRecord::message}};
  for (const Field& f : fields) {
    if (was.*f.text == will.*f.text) continue;
    const std::string sep = change.before.empty() ? "" : ", ";
    change.before += sep + f.name + " \"" + was.*f.text + "\"";
    change.after += sep + f.name + " \"" + will.*f.text + "\"";
  }
}

}  // namespace

std::string recordText(const MessageRecord& record) {
  return "\"" + record.id + "\" \"" + record.events + "\" \"" + record.message + "\"";
}

int recordsReadWhole(const RecordLists& read, const MemoryBytes& readBytes) {
  if (!readBytes.count(kRecordCountAddress)) return 0;
  int whole = 0;
  for (int n = 0; n < read.count(); ++n) {
    // The last byte the read pass asks of a record: the message's end, its
    // zero byte, or the last of its 23 characters.
    const MessageRecord r = read.record(n);
    const std::size_t length = std::min<std::size_t>(r.message.size(), kMessageWidth);
    const int last = recordAddress(n) + kMessageOffset +
                     static_cast<int>(length == kMessageWidth ? length - 1 : length);
    if (!readBytes.count(last)) break;
    ++whole;
  }
  return whole;
}

std::vector<Change> recordChanges(const RecordLists& read, const RecordLists& edited,
                                  const MemoryBytes& readBytes) {
  const int whole = recordsReadWhole(read, readBytes);
  const std::vector<MessageRecord> a = read.records(), b = edited.records();
  const std::size_t n = static_cast<std::size_t>(whole), m = b.size();
  // Longest common run of records, by table: 222 by 222 at most.
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<Change> changes;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ++i, ++j;
      continue;
    }
    // A record replaced in place reads better as changed than as one
    // removed and one added.
    const bool replaced = i < n && j < m && common[i + 1][j + 1] >= common[i + 1][j] &&
                          common[i + 1][j + 1] >= common[i][j + 1];
    Change c;
    if (replaced) {
      c.what = recordName(static_cast<int>(j));
      c.key = std::to_string(j + 1);
      describeChange(a[i], b[j], c);
      ++i, ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      c.kind = ChangeKind::Added;
      c.what = recordName(static_cast<int>(j));
      c.key = std::to_string(j + 1);
      c.after = recordText(b[j]);
      // Past the records read whole, the device's are not known.
      c.notRead = j >= n && whole < read.count();
      ++j;
    } else {
      c.kind = ChangeKind::Removed;
      c.what = recordName(static_cast<int>(i)) + " of the device";
      c.key = std::to_string(i + 1);
      c.before = recordText(a[i]);
      ++i;
    }
    changes.push_back(std::move(c));
  }
  return changes;
}

}  // namespace tovral
