/*
 * Turns a mode into its table of names and addresses, and that table into the rows, bit masks and
 * file texts that the configuration grid works with. buildTableRows fills a TableRows once;
 * toggling, saving and loading then work on that object and take masks and section from it. Grid
 * rows and columns count from 1 while the arrays count from 0, hence the index minus one. Ask
 * tableFileProblems before loadTableFile, which takes a missing key as 0 without complaint.
 */
#include "core/config/ConfigTables.h"

#include <cstdio>
#include <unordered_map>

#include "core/protocol/Hex.h"

namespace tovral {

namespace {

constexpr std::array<std::uint8_t, kMaxBitColumns> kCommandMasks{0x10, 0x08, 0x04, 0x02, 0x01};
// Events have no "Reply" column, so their masks start at U4; the closing 0 makes cellChecked
// answer false for column 5.
constexpr std::array<std::uint8_t, kMaxBitColumns> kEventMasks{0x08, 0x04, 0x02, 0x01, 0};

// The rows past which only some columns may be toggled, and those columns.
constexpr int kCommandFreeRows = 31;
constexpr int kEventFreeRows = 20;

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerKey(std::string key) {
  for (char& c : key) c = asciiLower(c);
  return key;
}

}  // namespace

bool isCommandMode(int mode) {
  return mode == kCommandMode;
}

std::span<const TableEntry> builtInTable(int mode) {
  if (isCommandMode(mode)) return CommandTable;
  return EventTable;
}

int tableCapacity(int mode) {
  return static_cast<int>(builtInTable(mode).size());
}

int TableRows::gridRowCount() const {
  return RowNames.empty() ? kInitialGridRows : rowCount() + 1;
}

int TableRows::gridColumnCount() const {
  return isCommandMode(Mode) ? 6 : 5;
}

TableRows buildTableRows(int mode, const IniFile& localisation) {
  TableRows rows;
  rows.Mode = mode;
  // Rows not filled below keep the end mark. With all 35 commands captioned no mark is left, so a
  // reader of the addresses must stop at kRowSlots too.
  rows.RowAddresses.fill(kRowEndMark);
  rows.ColumnMasks = isCommandMode(mode) ? kCommandMasks : kEventMasks;
  const char* section = isCommandMode(mode) ? "Commands" : "Events";
  // One read of the file, so that every caption comes from one state of it.
  // Keys compare without regard to case: indexed in lower case, so that a
  // section of many thousand keys costs one pass.
  std::unordered_map<std::string, std::string> captions;
  // emplace keeps the first of several keys that differ only in case.
  for (auto& [name, value] : localisation.readSectionValues(section))
    captions.emplace(lowerKey(name), std::move(value));
  const auto captionOf = [&captions](const std::string& key) -> std::string {
    const auto found = captions.find(lowerKey(key));
    return found == captions.end() ? std::string() : found->second;
  };
  const auto table = builtInTable(mode);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Caption keys count from 1 and follow the table, not the rows: with only L1 and L3 given,
    // commands 0x00 and 0x02 become rows 1 and 2.
    const std::string caption = captionOf("L" + std::to_string(i + 1));
    if (caption.empty()) continue;
    // RowNames.size() is the index of the new row only until the name is appended, so the address
    // goes in first.
    rows.RowAddresses[rows.RowNames.size()] = table[i].address;
    rows.RowNames.emplace_back(table[i].name);
    rows.RowCaptions.push_back(caption);
  }
  return rows;
}

std::vector<std::string> columnTitles(int mode) {
  if (isCommandMode(mode)) return {"Reply", "U4", "U3", "U2", "U1"};
  return {"U4", "U3", "U2", "U1"};
}

// Sets no upper limit on the row; toggleCell adds that check before it indexes RowValues.
bool toggleAllowed(int mode, int column, int row) {
  if (row < 1 || column < 1) return false;
  if (isCommandMode(mode)) {
    if (column > 5) return false;
    return row <= kCommandFreeRows || column == 1 || column == 5;
  }
  if (column > 4) return false;
  return row <= kEventFreeRows || column == 4;
}

bool toggleCell(TableRows& rows, int column, int row) {
  if (!toggleAllowed(rows.Mode, column, row) || row > kRowSlots) return false;
  // Flips one bit and leaves the others: 0x85 with command column 5 (mask 0x01) becomes 0x84.
  // toggleAllowed has already kept the column within the masks.
  rows.RowValues[row - 1] ^= rows.ColumnMasks[column - 1];
  return true;
}

bool cellChecked(const TableRows& rows, int column, int row) {
  if (row < 1 || row > kRowSlots || column < 1 || column > kMaxBitColumns) return false;
  return (rows.RowValues[row - 1] & rows.ColumnMasks[column - 1]) != 0;
}

const char* tableFileSection(int mode) {
  return isCommandMode(mode) ? "CFC" : "CFE";
}

TableFileKind tableFileKind(int mode) {
  if (isCommandMode(mode)) return {"Config for COMMAND|*.cfc", "*.cfc", "cfc"};
  return {"Config for EVENT|*.cfe", "*.cfe", "cfe"};
}

std::string tableFileText(std::uint8_t value) {
  // Two digits and the closing null; a byte never needs more.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::uint8_t tableFileValue(const std::string& text) {
  // Only the low byte counts, so the digits before the last two cannot
  // matter: no overflow to guard against however long the run.
  unsigned value = 0;
  // "123" runs through 0x01, 0x12 and 0x123, which the mask cuts to 0x23.
  for (char c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0) break;
    value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFu;
  }
  return static_cast<std::uint8_t>(value);
}

void saveTableFile(IniFile& file, const TableRows& rows) {
  const char* section = tableFileSection(rows.Mode);
  file.beginBatch();
  for (int i = 0; i < rows.rowCount(); ++i)
    file.writeString(section, rows.RowNames[i], tableFileText(rows.RowValues[i]));
  file.commitBatch();
}

std::vector<std::string> tableFileProblems(const IniFile& file, const TableRows& rows) {
  // Throws first, so that an unreadable file is not reported as one that lacks its section.
  file.requireReadable();
  std::vector<std::string> problems;
  const char* section = tableFileSection(rows.Mode);
  const char* other = tableFileSection(isCommandMode(rows.Mode) ? kEventMode : kCommandMode);
  const bool own = file.sectionExists(section);
  if (!own) problems.push_back(std::string("has no section [") + section + "]");
  if (file.sectionExists(other))
    problems.push_back(std::string("holds section [") + other + "] of the " +
                       (isCommandMode(rows.Mode) ? "event" : "command") + " table");
  // Without the section every row key would be missing as well; one sentence is enough.
  if (!own) return problems;
  std::vector<std::string> missing;
  for (const std::string& name : rows.RowNames)
    if (!file.keyExists(section, name)) {
      // The blank that ends one event name is dropped for the message only; the lookup above uses
      // the full name.
      std::string shown = name;
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      missing.push_back(shown);
    }
  if (missing.empty()) return problems;
  constexpr std::size_t kListed = 10;
  std::string text = "lacks " + std::to_string(missing.size()) + " of its " +
                     std::to_string(rows.rowCount()) + " row keys: ";
  for (std::size_t i = 0; i < missing.size() && i < kListed; ++i)
    text += (i ? ", " : "") + missing[i];
  // With 12 keys missing, ten are named and the text ends in "and 2 more".
  if (missing.size() > kListed)
    text += " and " + std::to_string(missing.size() - kListed) + " more";
  problems.push_back(text);
  return problems;
}

void loadTableFile(const IniFile& file, TableRows& rows) {
  // Has to come before the first assignment, so that a throw leaves the rows unchanged.
  file.requireReadable();
  const char* section = tableFileSection(rows.Mode);
  for (int i = 0; i < rows.rowCount(); ++i)
    rows.RowValues[i] = tableFileValue(file.readString(section, rows.RowNames[i], "0"));
}

}  // namespace tovral
