// The command table and the event table of the configuration memory: one
// byte per command the device understands and per event it reports. In a
// row's byte bit 0 is U1, bit 1 U2, bit 2 U3, bit 3 U4 and, for commands only,
// bit 4 "Reply"; the other bits are the device's own and pass through as read.
//
// Rows exist only for the entries whose caption Vyxstr.ini gives ("Commands"
// and "Events", keys L1..L35 and L1..L25), in table order without gaps. Rows
// and columns are counted as the grid counts them: row 0 holds the column
// titles and column 0 the captions, so data rows and bit columns start at 1.
//
// .cfc and .cfe files: section "CFC" or "CFE", one key per row shown, the
// entry's built-in name with the byte as two upper-case hexadecimal digits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files/IniFile.h"

namespace tovral {

struct TableEntry {
  const char* name;
  std::uint8_t address;
};

inline constexpr std::array<TableEntry, 35> CommandTable{{
    {"TOGGLE_MODE_CFG", 0x00},  {"CHECK_STATUS_CFG", 0x01},    {"SET_ALARM_CFG", 0x02},
    {"CANCEL_ALARM_CFG", 0x03}, {"ALARM_ONTIME_CFG", 0x04},    {"ACT_OUT2_CFG", 0x05},
    {"DEACT_OUT2_CFG", 0x06},   {"OUT2_ONTIME_CFG", 0x07},     {"BLOCK_CFG", 0x08},
    {"UNBLOCK_CFG", 0x09},      {"TRACKMODE_START_CFG", 0x0A}, {"TRACKMODE_STOP_CFG", 0x0B},
    {"CHECK_CO_CFG", 0x0C},     {"CHECK_ADC_CFG", 0x0D},       {"SET_STATE_CFG", 0x0E},
    {"SET_SPEED_CFG", 0x0F},    {"SET_SHIFT_CFG", 0x10},       {"PROGRAM_CFG", 0x11},
    {"SHOW_U1_CFG", 0x12},      {"SHOW_U2_CFG", 0x13},         {"SHOW_U3_CFG", 0x14},
    {"SHOW_U4_CFG", 0x15},      {"ERASE_U2_CFG", 0x16},        {"ERASE_U3_CFG", 0x17},
    {"ERASE_U4_CFG", 0x18},     {"CHANGE_U1_CFG", 0x19},       {"CHANGE_U2_CFG", 0x1A},
    {"CHANGE_U3_CFG", 0x1B},    {"CHANGE_U4_CFG", 0x1C},       {"CHANGE_MODULE_CFG", 0x1D},
    {"CHANGE_PIN_CFG", 0x1E},   {"GET_ROUTE_CFG", 0x80},       {"GET_LOG_CFG", 0x81},
    {"GPRS_ONLINE_CFG", 0x82},  {"GPRS_OFFLINE_CFG", 0x83},
}};

// The last name ends in a blank. Ini files trim their keys, so in a .cfe
// file it is written and matched without it.
inline constexpr std::array<TableEntry, 25> EventTable{{
    {"TRACK_CO_CFG", 0x21},       {"IN1_ALARM_CFG", 0x23},
    {"IN1_NORMA_CFG", 0x25},      {"IN2_ALARM_CFG", 0x27},
    {"IN2_NORMA_CFG", 0x29},      {"IN3_ALARM_CFG", 0x2B},
    {"IN3_NORMA_CFG", 0x2D},      {"ARM_CFG", 0x2F},
    {"DISARM_CFG", 0x31},         {"BATLOW_CFG", 0x33},
    {"BATNORMA_CFG", 0x35},       {"PWR_FAIL_CFG", 0x37},
    {"PWR_NORMA_CFG", 0x39},      {"SPEED_OVER_CFG", 0x3B},
    {"SHIFT_OVER_CFG", 0x3D},     {"LOST_CO_CFG", 0x3F},
    {"POWER_RESET_CFG", 0x41},    {"PROGRAM_MODE_CFG", 0x43},
    {"TEST_TIME_CFG", 0x45},      {"BLOCK_ON_CFG", 0x47},
    {"GPRS_ERR_CFG", 0x89},       {"ROUTE_UPLOAD_ERR_CFG", 0x8B},
    {"LOG_UPLOAD_ERR_CFG", 0x8D}, {"GPRS_ONLINE_ERR_CFG", 0x8F},
    {"FORCE_OFFLINE_CFG ", 0x97},
}};

// Mode 1 is the command table; every other mode is the event table.
inline constexpr int kCommandMode = 1;
inline constexpr int kEventMode = 2;
bool isCommandMode(int mode);
std::span<const TableEntry> builtInTable(int mode);
// The most rows a table can hold: 35 commands, 25 events.
int tableCapacity(int mode);

inline constexpr int kRowSlots = 35;  // RowValues and RowAddresses, rows 1 to 35
inline constexpr std::uint8_t kRowEndMark = 0xFF;
// Bit columns: 5 with commands ("Reply", "U4".."U1"), 4 with events.
inline constexpr int kMaxBitColumns = 5;
// Without any caption the grid keeps its 35 nameless rows and its title row.
inline constexpr int kInitialGridRows = 36;

// The rows of one table as the dialog shows them and the transfer moves them.
struct TableRows {
  int Mode = kCommandMode;
  // Built-in names of the rows shown, in row order: row r has entry r - 1.
  std::vector<std::string> RowNames;
  // Their captions from Vyxstr.ini, as bytes.
  std::vector<std::string> RowCaptions;
  // Byte of row r at index r - 1; rows without a name stay in use while the
  // dialog shows them but are never transferred or saved.
  std::array<std::uint8_t, kRowSlots> RowValues{};
  // Device address of row r at index r - 1; the first end mark ends the rows.
  std::array<std::uint8_t, kRowSlots> RowAddresses{};
  // Mask of bit column c at index c - 1; 0 for a column the mode does not have.
  std::array<std::uint8_t, kMaxBitColumns> ColumnMasks{};

  int rowCount() const { return static_cast<int>(RowNames.size()); }
  int gridRowCount() const;     // title row included
  int gridColumnCount() const;  // caption column included

  bool operator==(const TableRows&) const = default;
};

// SetMode: the rows of the mode's table that Vyxstr.ini gives a caption (a
// key that is missing or empty gives none), all values zero. A missing file
// reads as one without keys, and so does one that cannot be read (the callers
// that must not go on without captions ask localisation.readProblem()).
TableRows buildTableRows(int mode, const IniFile& localisation);

// Titles of bit columns 1 to 4 or 5.
std::vector<std::string> columnTitles(int mode);

// Whether the cell at bit column `column` of grid row `row` may be toggled.
// The limit is by row number, not by entry: commands past row 31 take only
// "Reply" and "U1", events past row 20 only "U1".
bool toggleAllowed(int mode, int column, int row);
// Flips the cell's bit when allowed; false when nothing changed.
bool toggleCell(TableRows& rows, int column, int row);
// Whether the cell shows a check mark: a data cell whose bit is set, allowed
// to be toggled or not.
bool cellChecked(const TableRows& rows, int column, int row);

// .cfc / .cfe files.
const char* tableFileSection(int mode);  // "CFC" or "CFE"
struct TableFileKind {
  const char* filter;  // "Config for COMMAND|*.cfc"
  const char* initialName;
  const char* defaultSuffix;
};
TableFileKind tableFileKind(int mode);

// A byte as the file stores it: "05", "F5".
std::string tableFileText(std::uint8_t value);
// A stored text read back: its leading hexadecimal digits (either case) as a
// number, of which the low byte counts; reading stops at the first other
// character, and no digit at all reads as 0. "1f" -> 0x1F, "123" -> 0x23,
// "G1" -> 0, "" -> 0.
std::uint8_t tableFileValue(const std::string& text);

// Writes one key per named row, in row order, in one rewrite of the file.
// Throws IniWriteError when it cannot be written; the file then stays as it
// was.
void saveTableFile(IniFile& file, const TableRows& rows);
// Raised by loadTableFile for a file that is there but cannot be read (no
// permission, a folder, a file over the size limit or with a line over the
// line limit); what() is "Unable to read <path>: <reason>".
using TableFileReadError = IniReadError;

// What makes a file no table file for rows' table, each a sentence: no
// section of its own ("has no section [CFC]"), the other table's section,
// and the row keys it lacks (the first ten named, then "and N more"). Empty
// when every named row has its key. Loading such a file would set the rows
// it does not name to 0, so the program refuses it rather than write that.
// Throws TableFileReadError as loadTableFile does.
std::vector<std::string> tableFileProblems(const IniFile& file, const TableRows& rows);

// Sets every named row from its key; a missing key, or a missing file, reads
// as 0. Rows without a name are left alone. A file that exists but cannot be
// read (no permission, a folder) throws TableFileReadError and changes nothing.
void loadTableFile(const IniFile& file, TableRows& rows);

}  // namespace tovral
