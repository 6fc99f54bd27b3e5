// The command and event tables without a window or a device: rows from the
// captions of Vyxstr.ini, the toggle rules by row number, and .cfc / .cfe
// files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/ConfigTables.h"
#include "support/DeviceFixture.h"

namespace tovral {
namespace {

using test::TempDir;

// A localisation file with captions for the given indexes of one section.
std::string captions(const char* section, int count, const std::vector<int>& left = {}) {
  // The text is one section with the keys L1 to Lcount, each line closed with CR LF. Indexes
  // listed in left are dropped without renumbering: captions("Commands", 35, {5}) goes from L4
  // straight to L6 and holds 34 captions.
  std::string text = std::string("[") + section + "]\r\n";
  for (int i = 1; i <= count; ++i) {
    bool skip = false;
    for (int l : left) skip = skip || l == i;
    if (!skip) text += "L" + std::to_string(i) + "=Caption " + std::to_string(i) + "\r\n";
  }
  return text;
}

// Each test gets a directory of its own, and rows() replaces Vyxstr.ini there before building from
// it. A test can therefore call it repeatedly with other captions; rows it already holds are not
// rebuilt.
class TablesTest : public ::testing::Test {
 protected:
  TableRows rows(int mode, const std::string& localisation) {
    dir.write("Vyxstr.ini", localisation);
    return buildTableRows(mode, IniFile(dir.file("Vyxstr.ini")));
  }
  TableRows allCommands() { return rows(kCommandMode, captions("Commands", 35)); }
  TableRows allEvents() { return rows(kEventMode, captions("Events", 25)); }

  TempDir dir;
};

// --- the built-in tables ----------------------------------------------------------

TEST(BuiltInTables, AddressesAndNames) {
  // Asserted rather than expected: the loops below index up to entry 34, so a shorter table has to
  // end the test before they run past its end.
  ASSERT_EQ(CommandTable.size(), 35u);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(CommandTable[i].address, i) << CommandTable[i].name;
  // From here the address no longer equals the index: entries 31 to 34 sit at 0x80 to 0x83.
  for (int i = 31; i < 35; ++i) EXPECT_EQ(CommandTable[i].address, 0x80 + i - 31);
  // The names are C strings, so EXPECT_STREQ compares their characters where EXPECT_EQ would
  // compare pointers.
  EXPECT_STREQ(CommandTable[0].name, "TOGGLE_MODE_CFG");
  EXPECT_STREQ(CommandTable[4].name, "ALARM_ONTIME_CFG");
  EXPECT_STREQ(CommandTable[31].name, "GET_ROUTE_CFG");
  EXPECT_STREQ(CommandTable[34].name, "GPRS_OFFLINE_CFG");

  ASSERT_EQ(EventTable.size(), 25u);
  // These entries lie two addresses apart, so entry 19 is at 0x21 + 38 = 0x47. The last five do
  // not follow that step and are listed one by one.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(EventTable[i].address, 0x21 + 2 * i) << EventTable[i].name;
  const int lastFive[] = {0x89, 0x8B, 0x8D, 0x8F, 0x97};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(EventTable[20 + i].address, lastFive[i]);
  EXPECT_STREQ(EventTable[0].name, "TRACK_CO_CFG");
  EXPECT_STREQ(EventTable[20].name, "GPRS_ERR_CFG");
  // The blank at the end belongs to the stored name. A saved file has the key without it, so the
  // two spellings must be treated as the same key.
  EXPECT_EQ(std::string(EventTable[24].name), "FORCE_OFFLINE_CFG ");
}

// --- rows from the captions ------------------------------------------------------

TEST_F(TablesTest, EveryCommandCaptionGivesARow) {
  const TableRows t = allCommands();
  EXPECT_EQ(t.Mode, kCommandMode);
  ASSERT_EQ(t.rowCount(), 35);
  // The grid counts a row 0 and a column 0 on top of the table's own cells: 35 + 1 rows, and 5
  // bits + 1 columns.
  EXPECT_EQ(t.gridRowCount(), 36);
  EXPECT_EQ(t.gridColumnCount(), 6);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(t.RowNames[i], CommandTable[i].name);
    EXPECT_EQ(t.RowAddresses[i], CommandTable[i].address);
    EXPECT_EQ(t.RowCaptions[i], "Caption " + std::to_string(i + 1));
    EXPECT_EQ(t.RowValues[i], 0);
  }
  // Mask i belongs to grid column i + 1, so column 1 (Reply) is bit 0x10 and column 5 (U1) is bit
  // 0x01.
  EXPECT_EQ(t.ColumnMasks, (std::array<std::uint8_t, 5>{0x10, 0x08, 0x04, 0x02, 0x01}));
  EXPECT_EQ(columnTitles(kCommandMode),
            (std::vector<std::string>{"Reply", "U4", "U3", "U2", "U1"}));
}

TEST_F(TablesTest, EveryEventCaptionGivesARow) {
  const TableRows t = allEvents();
  ASSERT_EQ(t.rowCount(), 25);
  EXPECT_EQ(t.gridRowCount(), 26);
  EXPECT_EQ(t.gridColumnCount(), 5);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(t.RowNames[i], EventTable[i].name);
    EXPECT_EQ(t.RowAddresses[i], EventTable[i].address);
  }
  // Slots without a row carry the end mark in place of an address, so the address array itself
  // shows where the rows stop.
  for (int i = 25; i < kRowSlots; ++i) EXPECT_EQ(t.RowAddresses[i], kRowEndMark) << i;
  // Events have no Reply column, which moves the U bits one column to the left: column 1 is 0x08
  // here but 0x10 for commands. The fifth mask is 0 because there is no fifth column.
  EXPECT_EQ(t.ColumnMasks, (std::array<std::uint8_t, 5>{0x08, 0x04, 0x02, 0x01, 0}));
  EXPECT_EQ(columnTitles(kEventMode), (std::vector<std::string>{"U4", "U3", "U2", "U1"}));
  // Any mode but 1 is the event table.
  EXPECT_EQ(rows(0, captions("Events", 25)).RowNames, t.RowNames);
}

TEST_F(TablesTest, CaptionsWithGapsEmptyValuesAndOtherLetterCase) {
  const TableRows t = rows(kCommandMode,
                           "; comment\r\n"
                           "[commands]\r\n"
                           "L1=Toggle\r\n"
                           "L2=\r\n"           // empty: no row
                           "l3=Set alarm\r\n"  // key in other case
                           "L4=\"\"\r\n"       // quoted empty: no row
                           "L05=Not L5\r\n"    // not the key L5
                           "junk line\r\n"
                           "L6=\"  \"\r\n"  // blanks kept by quotes: a row
                           "L6=second\r\n"  // a repeated key: the first counts
                           "L35=Offline\r\n"
                           "[Events]\r\n"
                           "L7=not a command\r\n");
  // Rows close up over the gaps, but each keeps the name and address of the entry its key number
  // selects: L35 becomes the fourth row and still has address 0x83.
  EXPECT_EQ(t.RowNames, (std::vector<std::string>{"TOGGLE_MODE_CFG", "SET_ALARM_CFG",
                                                  "ACT_OUT2_CFG", "GPRS_OFFLINE_CFG"}));
  EXPECT_EQ(t.RowCaptions, (std::vector<std::string>{"Toggle", "Set alarm", "  ", "Offline"}));
  EXPECT_EQ(t.RowAddresses[0], 0x00);
  EXPECT_EQ(t.RowAddresses[1], 0x02);
  EXPECT_EQ(t.RowAddresses[2], 0x05);
  EXPECT_EQ(t.RowAddresses[3], 0x83);
  EXPECT_EQ(t.RowAddresses[4], kRowEndMark);
  EXPECT_EQ(t.gridRowCount(), 5);
}

TEST_F(TablesTest, NoCaptionKeepsTheNamelessRows) {
  for (const char* file : {"", "[Commands]\r\n[Events]\r\n", "\x01\xFFgarbage"}) {
    SCOPED_TRACE(file);
    for (int mode : {kCommandMode, kEventMode}) {
      const TableRows t = rows(mode, file);
      EXPECT_EQ(t.rowCount(), 0);
      // With no rows the grid keeps its initial height instead of shrinking to 0 + 1, so
      // gridRowCount() is not simply rowCount() + 1.
      EXPECT_EQ(t.gridRowCount(), kInitialGridRows);
      for (auto address : t.RowAddresses) EXPECT_EQ(address, kRowEndMark);
    }
  }
  // A localisation file that does not exist counts as one without captions; it raises no error.
  std::remove(dir.file("Vyxstr.ini").c_str());
  EXPECT_EQ(buildTableRows(kCommandMode, IniFile(dir.file("Vyxstr.ini"))).rowCount(), 0);
}

// --- toggling ------------------------------------------------------------------------

struct ToggleCase {
  int column;
  int row;
  bool allowed;
};

TEST(ToggleRule, CommandsPastRow31TakeOnlyReplyAndU1) {
  // Rows 31 and 32 bracket the limit: column 2 is allowed at row 31 and refused at 32, while
  // columns 1 and 5 are still allowed there. Columns 0 and 6 are refused at row 5, well inside the
  // limit, because they hold no bit.
  const ToggleCase cases[] = {
      {1, 1, true},  {5, 1, true},   {2, 31, true},  {3, 31, true},  {4, 31, true},  {1, 32, true},
      {5, 32, true}, {2, 32, false}, {3, 32, false}, {4, 32, false}, {1, 35, true},  {4, 35, false},
      {0, 5, false}, {1, 0, false},  {0, 0, false},  {6, 5, false},  {2, 36, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toggleAllowed(kCommandMode, c.column, c.row), c.allowed)
        << "column " << c.column << " row " << c.row;
}

TEST(ToggleRule, EventsPastRow20TakeOnlyU1) {
  // The limit lies between rows 20 and 21, and past it the one column left is 4, which is U1 in
  // this table. Column 5, valid for commands, is refused even at row 3.
  const ToggleCase cases[] = {
      {1, 20, true},  {2, 20, true},  {3, 20, true}, {4, 20, true}, {4, 21, true}, {1, 21, false},
      {2, 21, false}, {3, 25, false}, {4, 25, true}, {5, 3, false}, {0, 3, false}, {2, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toggleAllowed(kEventMode, c.column, c.row), c.allowed)
        << "column " << c.column << " row " << c.row;
}

TEST_F(TablesTest, ToggleFlipsOneBitAndKeepsTheHiddenOnes) {
  TableRows t = allCommands();
  // 0xE5 is 1110 0101. The low five bits have columns and show 0x04 and 0x01; the upper three have
  // none and must survive each toggle. Flipping 0x10 gives 0xF5, flipping 0x01 gives 0xF4, and
  // flipping it again restores 0xF5.
  t.RowValues[0] = 0xE5;
  std::vector<bool> shown;
  for (int c = 1; c <= 5; ++c) shown.push_back(cellChecked(t, c, 1));
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true, false, true}));  // U3 and U1
  EXPECT_TRUE(toggleCell(t, 1, 1));
  EXPECT_EQ(t.RowValues[0], 0xF5);
  EXPECT_TRUE(toggleCell(t, 5, 1));
  EXPECT_EQ(t.RowValues[0], 0xF4);
  EXPECT_TRUE(toggleCell(t, 5, 1));
  EXPECT_EQ(t.RowValues[0], 0xF5);
  // Refused: nothing changes, and a set bit stays shown.
  t.RowValues[31] = 0x08;
  EXPECT_FALSE(toggleCell(t, 2, 32));
  EXPECT_EQ(t.RowValues[31], 0x08);
  EXPECT_TRUE(cellChecked(t, 2, 32));
  EXPECT_FALSE(toggleCell(t, 0, 1));
  // Grid row r is RowValues[r - 1], so row 0 has no value behind it and must be refused before any
  // indexing.
  EXPECT_FALSE(toggleCell(t, 1, 0));
}

TEST_F(TablesTest, TheLimitFollowsTheRowNumberWhenACaptionIsMissing) {
  // Without L5 the later commands move up one row. GET_ROUTE_CFG, normally row 32 and limited to
  // Reply and U1, lands on row 31 and takes U4 as well: the rule looks at the row number, not at
  // the command.
  TableRows t = rows(kCommandMode, captions("Commands", 35, {5}));
  ASSERT_EQ(t.rowCount(), 34);
  EXPECT_EQ(t.RowNames[30], "GET_ROUTE_CFG");  // row 31
  EXPECT_EQ(t.RowNames[31], "GET_LOG_CFG");    // row 32
  EXPECT_TRUE(toggleCell(t, 2, 31));
  EXPECT_EQ(t.RowValues[30], 0x08);
  EXPECT_FALSE(toggleCell(t, 2, 32));
  EXPECT_TRUE(toggleCell(t, 1, 32));
  EXPECT_EQ(t.RowValues[31], 0x10);

  // The same shift for events: GPRS_ERR_CFG moves from row 21 to row 20 and so accepts column 1,
  // while the row after it accepts only column 4.
  TableRows e = rows(kEventMode, captions("Events", 25, {5}));
  ASSERT_EQ(e.rowCount(), 24);
  EXPECT_EQ(e.RowNames[19], "GPRS_ERR_CFG");  // row 20
  EXPECT_TRUE(toggleCell(e, 1, 20));
  EXPECT_EQ(e.RowValues[19], 0x08);
  EXPECT_FALSE(toggleCell(e, 1, 21));
  EXPECT_TRUE(toggleCell(e, 4, 21));
  EXPECT_EQ(e.RowValues[20], 0x01);
}

TEST_F(TablesTest, NamelessRowsToggleToo) {
  // rowCount() is 0 here, yet the grid still has rows that can be toggled, even beyond the 25
  // events. Column 4 is used because rows past 20 accept no other.
  TableRows t = rows(kEventMode, "");
  EXPECT_TRUE(toggleCell(t, 4, 35));
  EXPECT_EQ(t.RowValues[34], 0x01);
  EXPECT_FALSE(toggleCell(t, 4, 36));  // past the grid
}

// --- .cfc / .cfe files ------------------------------------------------------------

TEST(TableFileValue, LeadingHexadecimalDigitsAndTheLowByte) {
  // Parsing takes hexadecimal digits from the start, stops at the first other character and keeps
  // the low byte: 123 is 0x123 and gives 0x23, 1G gives 1, and 0x1F stops at the x and gives 0.
  // Twelve digits are more than 32 bits hold, and the low byte must still come out right. The last
  // text is written as two literals because \xFF1 would be read as a single escape.
  const std::vector<std::pair<const char*, int>> cases{
      {"1F", 0x1F},
      {"1f", 0x1F},
      {"05", 0x05},
      {"5", 0x05},
      {"123", 0x23},
      {"G1", 0},
      {"", 0},
      {"1G", 0x01},
      {"fF", 0xFF},
      {"0x1F", 0},
      {"$1F", 0},
      {"-1", 0},
      {"1 2", 0x01},
      {"123456789ABC", 0xBC},
      {"\xFF"
       "1",
       0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(tableFileValue(text), value) << text;
  // Writing uses two upper-case digits with a leading zero, a form the parser above reads back to
  // the same byte.
  EXPECT_EQ(tableFileText(0x05), "05");
  EXPECT_EQ(tableFileText(0x1F), "1F");
  EXPECT_EQ(tableFileText(0xF5), "F5");
  EXPECT_EQ(tableFileText(0x00), "00");
}

TEST(TableFileKinds, SectionsAndDialogs) {
  EXPECT_STREQ(tableFileSection(kCommandMode), "CFC");
  EXPECT_STREQ(tableFileSection(kEventMode), "CFE");
  EXPECT_STREQ(tableFileKind(kCommandMode).filter, "Config for COMMAND|*.cfc");
  EXPECT_STREQ(tableFileKind(kCommandMode).initialName, "*.cfc");
  EXPECT_STREQ(tableFileKind(kCommandMode).defaultSuffix, "cfc");
  EXPECT_STREQ(tableFileKind(kEventMode).filter, "Config for EVENT|*.cfe");
  EXPECT_STREQ(tableFileKind(kEventMode).initialName, "*.cfe");
  EXPECT_STREQ(tableFileKind(kEventMode).defaultSuffix, "cfe");
}

TEST_F(TablesTest, SaveWritesOneKeyPerRowInRowOrder) {
  TableRows t = rows(kCommandMode, captions("Commands", 35, {5}));
  t.RowValues[0] = 0x1F;
  t.RowValues[2] = 0x05;
  t.RowValues[33] = 0xF5;
  // A foreign section is already in the file, to show that saving adds its own section and leaves
  // the rest as it was.
  dir.write("table.cfc", "[Other]\r\nkeep=1\r\n");
  IniFile file(dir.file("table.cfc"));
  saveTableFile(file, t);
  std::string expected = "[Other]\r\nkeep=1\r\n[CFC]\r\n";
  for (int i = 0; i < 34; ++i)
    expected += t.RowNames[i] + "=" + tableFileText(t.RowValues[i]) + "\r\n";
  EXPECT_EQ(dir.read("table.cfc"), expected);
  // ALARM_ONTIME_CFG is the command of L5. It has no row, so it gets no key either.
  EXPECT_EQ(expected.find("ALARM_ONTIME_CFG"), std::string::npos);
  // The expected text was built with tableFileText itself; these spelled-out lines pin the format
  // independently of that function.
  EXPECT_NE(expected.find("TOGGLE_MODE_CFG=1F\r\n"), std::string::npos);
  EXPECT_NE(expected.find("SET_ALARM_CFG=05\r\n"), std::string::npos);
  EXPECT_NE(expected.find("GPRS_OFFLINE_CFG=F5\r\n"), std::string::npos);
}

TEST_F(TablesTest, SavedEventsEndWithTheLastNameWithoutItsBlank) {
  TableRows t = allEvents();
  t.RowValues[24] = 0x01;
  IniFile file(dir.file("table.cfe"));
  saveTableFile(file, t);
  const std::string text = dir.read("table.cfe");
  EXPECT_EQ(text.rfind("[CFE]\r\nTRACK_CO_CFG=00\r\n", 0), 0u);
  // The final line is 22 characters with its CR LF. A blank left before the equals sign would make
  // it 23 and the comparison would fail.
  EXPECT_EQ(text.substr(text.size() - 22), "FORCE_OFFLINE_CFG=01\r\n");
}

TEST_F(TablesTest, SaveToAPlaceThatCannotBeWrittenSaysSo) {
  TableRows t = allCommands();
  // Naming a path in a folder that does not exist is accepted here; the error comes when the table
  // is saved.
  IniFile file(dir.file("no-such-folder/table.cfc"));
  try {
    saveTableFile(file, t);
    // FAIL() returns from the test instead of throwing, so the handler below does not swallow it.
    FAIL() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.file("no-such-folder/table.cfc") +
                                         ": " + std::strerror(ENOENT));
  }
}

TEST_F(TablesTest, LoadReadsEveryNamedRow) {
  TableRows t = rows(kEventMode, captions("Events", 25, {5}));
  // A filler other than 0 tells a slot that loading left alone from one it set to 0.
  t.RowValues.fill(0x77);
  dir.write("table.cfe",
            "[cfe]\r\n"
            "track_co_cfg=1f\r\n"    // keys and digits in lower case
            "IN1_ALARM_CFG=123\r\n"  // more than two digits
            "IN1_NORMA_CFG=G1\r\n"   // no digit
            "IN2_ALARM_CFG=\r\n"     // empty
            "IN2_NORMA_CFG=0F\r\n"   // a key of the entry without a row
            "junk without equals\r\n"
            "\x01\x02\xFE=\xFF\xFF\r\n"  // binary bytes
            "IN3_ALARM_CFG = 0A \r\n"    // blanks around
            "IN3_NORMA_CFG=\"0B\"\r\n"   // quoted
            "ARM_CFG=F5;comment\r\n"
            "FORCE_OFFLINE_CFG=09\r\n"
            "[CFC]\r\n"
            "DISARM_CFG=0C\r\n");
  // Rows whose key is absent or has no digits become 0. DISARM_CFG is one of them, since its only
  // key stands in [CFC], which an event load does not read. For ARM_CFG the digits end at the
  // semicolon, leaving 0xF5.
  loadTableFile(IniFile(dir.file("table.cfe")), t);
  const std::vector<std::pair<std::string, int>> expected{
      {"TRACK_CO_CFG", 0x1F}, {"IN1_ALARM_CFG", 0x23}, {"IN1_NORMA_CFG", 0},
      {"IN2_ALARM_CFG", 0},   {"IN3_ALARM_CFG", 0x0A}, {"IN3_NORMA_CFG", 0x0B},
      {"ARM_CFG", 0xF5},      {"DISARM_CFG", 0},       {"BATLOW_CFG", 0},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Checking the name first ensures that the value below is compared for the intended row, as
    // the missing caption has shifted the later ones.
    EXPECT_EQ(t.RowNames[i], expected[i].first);
    EXPECT_EQ(t.RowValues[i], expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(t.RowValues[23], 0x09);  // the last row, FORCE_OFFLINE_CFG
  EXPECT_EQ(t.RowValues[24], 0x77);  // no row: untouched
}

// A file that does not name every row is no table file: loading it would set
// the rows it lacks to 0.
TEST_F(TablesTest, ProblemsNameTheMissingKeysAndTheOtherTablesSection) {
  const TableRows commands = allCommands();
  const TableRows events = allEvents();
  // Builds a file with a key for each row of t, except the row with index skip; -1 leaves none
  // out.
  auto full = [](const TableRows& t, const char* section, int skip = -1) {
    std::string text = std::string("[") + section + "]\r\n";
    for (int i = 0; i < t.rowCount(); ++i)
      if (i != skip) text += t.RowNames[i] + "=01\r\n";
    return text;
  };
  struct Case {
    const char* legend;
    std::string file;
    // A reference, so the tables built above have to outlive the cases.
    const TableRows& rows;
    std::vector<std::string> problems;
  };
  // The missing keys are named up to ten, and the rest are counted: 35 - 10 leaves 25 more. When
  // the section itself is absent, that is reported instead of its keys. The other table's section
  // is a problem even beside a complete one of its own. In the lower-case case, substr(7) cuts off
  // the seven characters of [CFE] and its line end.
  const Case cases[] = {
      {"every command key", full(commands, "CFC"), commands, {}},
      {"every event key, the section in lower case",
       "[cfe]\r\n" + full(events, "CFE").substr(7),
       events,
       {}},
      {"only the section",
       "[CFC]\r\n",
       commands,
       {"lacks 35 of its 35 row keys: TOGGLE_MODE_CFG, CHECK_STATUS_CFG, SET_ALARM_CFG, "
        "CANCEL_ALARM_CFG, ALARM_ONTIME_CFG, ACT_OUT2_CFG, DEACT_OUT2_CFG, OUT2_ONTIME_CFG, "
        "BLOCK_CFG, UNBLOCK_CFG and 25 more"}},
      {"one key missing",
       full(events, "CFE", 24),
       events,
       {"lacks 1 of its 25 row keys: FORCE_OFFLINE_CFG"}},
      {"the other table's file",
       full(commands, "CFC"),
       events,
       {"has no section [CFE]", "holds section [CFC] of the command table"}},
      {"both sections",
       full(commands, "CFC") + full(events, "CFE"),
       commands,
       {"holds section [CFE] of the event table"}},
      {"an .eep file", "01\tA1\tAlarm\r\n", commands, {"has no section [CFC]"}},
      {"empty file", "", events, {"has no section [CFE]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    dir.write("t.tbl", c.file);
    EXPECT_EQ(tableFileProblems(IniFile(dir.file("t.tbl")), c.rows), c.problems);
  }
  EXPECT_EQ(tableFileProblems(IniFile(dir.file("missing.cfc")), commands),
            std::vector<std::string>{"has no section [CFC]"});
  std::filesystem::create_directory(dir.file("folder.cfc"));
  // A missing file is reported as a problem, but one that exists and cannot be read throws, so a
  // caller has to handle both.
  EXPECT_THROW(tableFileProblems(IniFile(dir.file("folder.cfc")), commands), TableFileReadError);
}

TEST_F(TablesTest, LoadOfAMissingFileSetsEveryNamedRowToZero) {
  TableRows t = allCommands();
  t.RowValues.fill(0x13);
  // Loading does not refuse an incomplete file: a missing one acts like a file without keys and
  // clears the rows. A caller that wants to keep its values has to ask tableFileProblems first.
  loadTableFile(IniFile(dir.file("missing.cfc")), t);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(t.RowValues[i], 0) << i;

  // Values are loaded by row, so a table without rows stays untouched although the file holds a
  // valid key.
  TableRows none = rows(kCommandMode, "");
  none.RowValues.fill(0x13);
  dir.write("table.cfc", "[CFC]\r\nTOGGLE_MODE_CFG=01\r\n");
  loadTableFile(IniFile(dir.file("table.cfc")), none);
  for (auto value : none.RowValues) EXPECT_EQ(value, 0x13);
}

TEST_F(TablesTest, LoadOfAFileThatCannotBeReadSaysSoAndChangesNothing) {
  TableRows t = allCommands();
  t.RowValues.fill(0x13);
  std::filesystem::create_directory(dir.file("folder.cfc"));
  try {
    loadTableFile(IniFile(dir.file("folder.cfc")), t);
    FAIL() << "no error";
  } catch (const TableFileReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to read " + dir.file("folder.cfc") + ": Is a directory");
  }
  // The whole array is checked: the read error has to come before the first row is changed.
  for (auto value : t.RowValues) EXPECT_EQ(value, 0x13);
}

TEST_F(TablesTest, LoadWithoutReadPermissionSaysSoAndChangesNothing) {
  TableRows t = allCommands();
  t.RowValues.fill(0x13);
  const std::string path = dir.file("locked.cfc");
  dir.write("locked.cfc", "[CFC]\r\nTOGGLE_MODE_CFG=1F\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // Root reads any file: the load runs as an ordinary user in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child works on its own copy of t, so its exit code is the one thing that reports back. It
  // leaves with _exit so that it does not go on to run the parent's remaining tests.
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. A run that is not root keeps its own ids.
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    try {
      loadTableFile(IniFile(path), t);
    } catch (const TableFileReadError&) {
      ::_exit(t.RowValues[0] == 0x13 ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code means something only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: rows changed, 3: no ordinary user";
}

TEST_F(TablesTest, SavedFileLoadsBackTheSameBytes) {
  TableRows saved = allCommands();
  // The cast keeps the low byte: row index 19 gives 133 + 128 = 261, stored as 0x05, which needs
  // its leading zero in the file. The 35 values all differ, so swapped rows would show.
  for (int i = 0; i < 35; ++i) saved.RowValues[i] = static_cast<std::uint8_t>(i * 7 + 0x80);
  IniFile file(dir.file("round.cfc"));
  saveTableFile(file, saved);
  // Fresh rows start at 0, so matching values can only have come from the file.
  TableRows loaded = allCommands();
  loadTableFile(file, loaded);
  EXPECT_EQ(loaded.RowValues, saved.RowValues);
}

}  // namespace
}  // namespace tovral
