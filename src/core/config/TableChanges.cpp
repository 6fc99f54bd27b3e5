#include "core/config/TableChanges.h"

namespace tovral {

std::string tableRowColumns(const TableRows& rows, std::uint8_t value) {
  const std::vector<std::string> titles = columnTitles(rows.Mode);
  std::string text;
  for (std::size_t c = titles.size(); c-- > 0;) {
    const std::uint8_t mask = rows.ColumnMasks[c];
    if (mask && (value & mask)) text += (text.empty() ? "" : ", ") + titles[c];
  }
  return text.empty() ? "none" : text;
}

std::vector<Change> tableChanges(const TableRows& read, const TableRows& edited,
                                 const MemoryBytes& readBytes) {
  std::vector<Change> changes;
  const std::vector<std::string> titles = columnTitles(read.Mode);
  for (int r = 0; r < read.rowCount(); ++r) {
    if (read.RowAddresses[r] == kRowEndMark) break;
    const std::string& caption = read.RowCaptions[static_cast<std::size_t>(r)];
    std::string name = read.RowNames[static_cast<std::size_t>(r)];
    // One name ends in a blank that the table files leave out too.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::uint8_t was = read.RowValues[r], will = edited.RowValues[r];
    if (!readBytes.count(read.RowAddresses[r])) {
      Change c;
      c.what = caption;
      c.key = name;
      c.after = tableRowColumns(edited, will);
      c.notRead = true;
      changes.push_back(std::move(c));
      continue;
    }
    // Listed from the left, as the grid shows the columns.
    for (std::size_t c = 0; c < titles.size(); ++c) {
      const std::uint8_t mask = read.ColumnMasks[c];
      if (!mask || (was & mask) == (will & mask)) continue;
      Change change;
      change.what = caption + ", " + titles[c];
      change.key = name + "." + titles[c];
      change.before = (was & mask) ? "on" : "off";
      change.after = (will & mask) ? "on" : "off";
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace tovral
