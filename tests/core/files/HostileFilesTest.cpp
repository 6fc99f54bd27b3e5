// Every file the program reads, given what no real one looks like: too big,
// a valid body followed by 20 MB of line feeds, a line without end, a folder,
// /dev/zero. Each is refused with a message that names the file and the
// reason and quotes at most a short piece of it, and the reader's target is
// left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/action/OpenPort.h"
#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/files/BoundedRead.h"
#include "core/files/IniFile.h"
#include "core/records/RecordFile.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {
namespace {

// What a message may hold beyond the path: the reason and a short quote.
constexpr std::size_t kShortMessage = 200;

// One way of spoiling a file, with the reason each reader is expected to give. make returns the
// path to open, which need not lie in dir: the /dev/zero case ignores all its arguments. Both
// reasons are matched as substrings, so parts that vary with the body, such as a line number, can
// be left out.
struct Hostile {
  const char* legend;
  // Makes the file at path from a valid body of its kind.
  std::function<std::string(TempDir& dir, const std::string& name, const std::string& body)> make;
  std::string iniReason;  // what the message of an ini-style file says
  std::string eepReason;  // and that of an .eep
};

std::string place(TempDir& dir, const std::string& name, const std::string& content) {
  dir.write(name, content);
  return dir.file(name);
}

// Built once and shared by the loops below. The cases hold only recipes and texts; each loop hands
// them a new TempDir, so no file passes from one case to the next.
const std::vector<Hostile>& hostileFiles() {
  static const std::vector<Hostile> cases = {
      {"one byte over the size limit",
       [](TempDir& dir, const std::string& name, const std::string& body) {
         // Fills up to exactly 1048576 + 1 bytes whatever the body's length, which must stay below
         // the limit or the unsigned subtraction wraps. A run of semicolons is a comment line to
         // an ini reader, so the content stays valid. It is also far longer than the line limit,
         // so the expected reason shows that the size is judged first.
         return place(dir, name, body + std::string(kIniFileLimit + 1 - body.size(), ';'));
       },
       "1048577 bytes, more than the 1048576 bytes (1 MiB)",
       "1048577 bytes, more than the 1048576 bytes (1 MiB)"},
      {"20 MB of line feeds after a valid body",
       [](TempDir& dir, const std::string& name, const std::string& body) {
         // The empty lines never reach the line limit, so only the size can stop this file. The
         // total differs with the body, hence a reason that begins after the number.
         return place(dir, name, body + std::string(20'000'000, '\n'));
       },
       "bytes, more than the 1048576 bytes (1 MiB)", "bytes, more than the 1048576 bytes (1 MiB)"},
      {"a line without end, longer than the line limit",
       [](TempDir& dir, const std::string& name, const std::string& body) {
         // The line opens with a terminal escape sequence that would set a window title if a
         // message printed it raw; the reason expects it spelled out as \x1B and \x07. At 10 +
         // 65536 + 10 bytes the line breaks the line limit while the file stays well under 1 MiB.
         return place(dir, name, body + "\x1B]0;title\x07" + std::string(kLineLimit + 10, 'x'));
       },
       "is longer than 65536 bytes: \"\\x1B]0;title\\x07xxx",
       "is longer than 65536 bytes: \"\\x1B]0;title\\x07xxx"},
      {"a folder",
       [](TempDir& dir, const std::string& name, const std::string&) {
         std::filesystem::create_directory(dir.file(name));
         return dir.file(name);
       },
       "Is a directory", "Is a directory"},
      {"/dev/zero",
       [](TempDir&, const std::string&, const std::string&) { return std::string("/dev/zero"); },
       "not a regular file but a character device",
       // Not refused for its kind (a pipe may stand for an .eep), but bounded.
       "line 1 is longer than 65536 bytes: \"\\x00\\x00"},
  };
  return cases;
}

// Callers may pass the message's whole opening as path, such as "Unable to read <path>: ", and the
// 200 bytes then count from the end of that opening. Failure output is cut to 400 bytes so that a
// message quoting a whole hostile file cannot flood the log.
void expectShortMessageNaming(const std::string& message, const std::string& path,
                              const std::string& reason) {
  EXPECT_NE(message.find(path), std::string::npos) << message.substr(0, 400);
  EXPECT_NE(message.find(reason), std::string::npos) << message.substr(0, 400);
  EXPECT_LE(message.size(), path.size() + kShortMessage) << message.substr(0, 400);
}

// 33 bytes long, which the dialog test's 20000033 relies on. The e_APN here differs from the
// "kept" put into the forms, so even a partly loaded form would show.
const std::string kGcfBody = "[GCF]\r\ne_APN=from.file\r\ne_z24=5\r\n";
const std::string kCfcBody = "[CFC]\r\nTOGGLE_MODE_CFG=1F\r\n";
// One caption in each section, so a table of either mode has exactly one row.
const std::string kCaptionsBody = "[Commands]\r\nL1=Toggle mode\r\n[Events]\r\nL1=Alarm\r\n";
const std::string kSettingsBody = "[Port]\r\nCom=1\r\n";
const std::string kEepBody = "01\tA1\tAlarm zone 1\r\n02\tB1\tDoor\r\n";

TEST(HostileFiles, GcfIsRefusedAndTheFormKept) {
  for (const Hostile& c : hostileFiles()) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    const std::string path = c.make(dir, "site.gcf", kGcfBody);
    GeneralSettingsForm form;
    form.text("e_APN") = "kept";
    // The whole form is compared with this copy afterwards, so a change to a field other than
    // e_APN is caught too.
    const GeneralSettingsForm before = form;
    try {
      loadGcf(IniFile(path), form);
      // Reached only if loadGcf returned normally, which no case allows.
      ADD_FAILURE() << "loaded";
    } catch (const IniReadError& e) {
      expectShortMessageNaming(e.what(), "Unable to read " + path + ": ", c.iniReason);
    }
    EXPECT_EQ(form, before);
  }
}

// The dialog's Load: the standard error box says why, the fields stay.
TEST(HostileFiles, GcfLoadInTheDialogSaysWhyAndChangesNothing) {
  TempDir dir;
  dir.write("big.gcf", kGcfBody + std::string(20'000'000, '\n'));
  ScriptedPrompts prompts;
  GeneralSettingsForm form;
  form.text("e_APN") = "kept";
  // Both answers must be queued before the call: loadGcfFile asks for the file first and then
  // shows the error box.
  prompts.answerFile(dir.file("big.gcf"));
  prompts.answerMessage(PromptButton::Ok);
  EXPECT_FALSE(loadGcfFile(form));
  EXPECT_EQ(form.text("e_APN"), "kept");
  // Fatal on failure, because the next lines index the first message.
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.icon, PromptIcon::Error);
  // 33 bytes of body and 20000000 line feeds make the 20000033 in the text.
  EXPECT_EQ(prompts.messages()[0].request.text,
            "Unable to read " + dir.file("big.gcf") +
                ": 20000033 bytes, more than the 1048576 bytes (1 MiB) a file of this kind may "
                "hold.");
}

TEST(HostileFiles, TableFilesAreRefusedAndTheRowsKept) {
  for (const Hostile& c : hostileFiles()) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    dir.write("Vyxstr.ini", kCaptionsBody);
    for (const int mode : {kCommandMode, kEventMode}) {
      const std::string name = mode == kCommandMode ? "t.cfc" : "t.cfe";
      const std::string path = c.make(dir, name, mode == kCommandMode ? kCfcBody : "[CFE]\r\n");
      TableRows rows = buildTableRows(mode, IniFile(dir.file("Vyxstr.ini")));
      ASSERT_EQ(rows.rowCount(), 1);
      // Neither the file's 1F nor zero, so a value taken from the file or reset on the way to the
      // refusal would show.
      rows.RowValues.fill(0x13);
      const TableRows before = rows;
      // The check and the load must both refuse by throwing; an unreadable file is not returned as
      // one more entry in the list of problems.
      EXPECT_THROW(tableFileProblems(IniFile(path), rows), TableFileReadError);
      try {
        loadTableFile(IniFile(path), rows);
        ADD_FAILURE() << "loaded";
      } catch (const TableFileReadError& e) {
        expectShortMessageNaming(e.what(), "Unable to read " + path + ": ", c.iniReason);
      }
      EXPECT_EQ(rows.RowValues, before.RowValues);
    }
  }
}

TEST(HostileFiles, CaptionsThatCannotBeReadGiveNoRowsAndSayWhy) {
  for (const Hostile& c : hostileFiles()) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    const std::string path = c.make(dir, "Vyxstr.ini", kCaptionsBody);
    const IniFile captions(path);
    // readProblem() gives the reason without the path, so the path is put in front to suit the
    // helper.
    expectShortMessageNaming(path + captions.readProblem(), path, c.iniReason);
    // The same body gives one row when it can be read. Unreadable captions yield an empty table
    // and no exception.
    EXPECT_EQ(buildTableRows(kCommandMode, captions).rowCount(), 0);
  }
}

TEST(HostileFiles, SettingsThatCannotBeReadOpenNoPort) {
  for (const Hostile& c : hostileFiles()) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    const std::string path = c.make(dir, "Tovral.ini", kSettingsBody);
    PortSource source;
    source.settingsFile = path;
    PortRefusal refusal;
    EXPECT_EQ(OpenPort(source, false, refusal), nullptr);
    EXPECT_FALSE(refusal.off);
    // settingsProblem has to contain the reason; detail is the full sentence with the path,
    // checked next.
    EXPECT_NE(refusal.settingsProblem.find(c.iniReason), std::string::npos)
        << refusal.settingsProblem;
    expectShortMessageNaming(refusal.detail, "Unable to read " + path + ": ", c.iniReason);
  }
}

TEST(HostileFiles, EepIsRefusedAndTheRecordsKept) {
  for (const Hostile& c : hostileFiles()) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    const std::string path = c.make(dir, "r.eep", kEepBody);
    RecordLists records;
    // A list that already holds a record shows both kinds of damage: the record being cleared and
    // new ones being added to it.
    records.append({"09", "C1", "kept"});
    const RecordLists before = records;
    std::string error;
    // This reader reports through its return value and error, where the ini-based loaders throw.
    EXPECT_FALSE(loadRecordFile(path, records, error));
    expectShortMessageNaming(error, "Cannot read " + path + ": ", c.eepReason);
    EXPECT_EQ(records.records(), before.records());
  }
}

TEST(HostileFiles, LongLineIsRefusedWithItsLineNumber) {
  TempDir dir;
  const std::string longLine = "05\tA1\t" + std::string(kLineLimit, 'm');
  dir.write("r.eep", kEepBody + longLine + "\r\n03\tE1\tafter\r\n");
  RecordLists records;
  std::string error;
  EXPECT_FALSE(loadRecordFile(dir.file("r.eep"), records, error));
  // The quote covers the first 40 bytes of the line, counted before escaping: 6 of fields, with
  // each tab as one, and 34 of the message.
  EXPECT_EQ(error, "Cannot read " + dir.file("r.eep") +
                       ": line 3 is longer than 65536 bytes: \"05\\x09A1\\x09" +
                       std::string(34, 'm') + "\"...");
  // A line at the limit is a line like any other.
  dir.write("r.eep", kEepBody + longLine.substr(0, kLineLimit) + "\r\n");
  ASSERT_TRUE(loadRecordFile(dir.file("r.eep"), records, error)) << error;
  // Two records from kEepBody and the long one. The count also shows that the refused load before
  // it added nothing.
  EXPECT_EQ(records.count(), 3);
  EXPECT_EQ(records.record(2).message.size(), kLineLimit - 6);

  dir.write("t.ini", "[S]\r\nA=1\r\nB=" + std::string(kLineLimit, 'v') + "\r\n");
  EXPECT_EQ(IniFile(dir.file("t.ini")).readProblem(),
            "line 3 is longer than 65536 bytes: \"B=" + std::string(38, 'v') + "\"...");
  // A=1 stands before the overlong line and is still not returned: one bad line makes the whole
  // file unreadable.
  EXPECT_EQ(IniFile(dir.file("t.ini")).readString("S", "A", "default"), "default");
}

// NUL bytes and binary junk are read, bounded, and then judged by what the
// kind of file must hold.
TEST(HostileFiles, NulBytesAndJunkAreJudgedByTheirContent) {
  TempDir dir;
  // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
  // and E is one. The length is given because the text contains NULs: 12 bytes, CR LF, then 6 more
  // make 20.
  const std::string junk(
      "\x7F"
      "ELF\x02\x01\x01\0\0\0\xFF\xFE\r\n\x1B[2J\0\x01",
      20);
  dir.write("junk.cfc", junk);
  TableRows rows = buildTableRows(kCommandMode, IniFile(dir.file("none.ini")));
  EXPECT_EQ(tableFileProblems(IniFile(dir.file("junk.cfc")), rows),
            std::vector<std::string>{"has no section [CFC]"});
  dir.write("junk.gcf", junk);
  // Within both limits, so the file counts as readable; what gives it away is the missing section.
  EXPECT_TRUE(IniFile(dir.file("junk.gcf")).readProblem().empty());
  EXPECT_FALSE(IniFile(dir.file("junk.gcf")).sectionExists(kGcfSection));

  // Takes the content itself, not a path, and reports both bad lines instead of stopping at the
  // first.
  EXPECT_EQ(recordFileProblems(junk),
            (std::vector<std::string>{
                // Bytes above 0x9F are no control bytes: they stand as they are.
                "line 1: not <id> TAB <events> TAB <message>: \"\\x7FELF\\x02\\x01\\x01\\x00"
                "\\x00\\x00\xFF\xFE\"",
                "line 2: not <id> TAB <events> TAB <message>: \"\\x1B[2J\\x00\\x01\""}));
  // Counted from 1: two digits, a tab, A1, a tab and ab fill bytes 1 to 8, so the NUL is byte 9 of
  // the line.
  EXPECT_EQ(recordFileProblems(std::string("01\tA1\tab\0cd\r\n", 13)),
            std::vector<std::string>{"line 1: a NUL byte at byte 9, which would end the text on "
                                     "the device: \"01\\x09A1\\x09ab\\x00cd\""});
}

// Each use reads the file afresh: a change between two uses of the same
// object is seen, however small, while one use parses it once.
TEST(HostileFiles, AChangeOnDiskBetweenTwoUsesIsSeen) {
  TempDir dir;
  dir.write("site.gcf", "[GCF]\r\ne_APN=first.apn\r\n");
  const IniFile file(dir.file("site.gcf"));
  GeneralSettingsForm form;
  loadGcf(file, form);
  EXPECT_EQ(form.text("e_APN"), "first.apn");
  // Same size, same inode, within the same clock tick.
  dir.write("site.gcf", "[GCF]\r\ne_APN=other.apn\r\n");
  loadGcf(file, form);
  EXPECT_EQ(form.text("e_APN"), "other.apn");
  dir.write("site.gcf", std::string(kIniFileLimit + 1, ';'));
  // The values read a moment ago are no fallback for a file that has since grown too large.
  EXPECT_THROW(loadGcf(file, form), IniReadError);
  std::filesystem::remove(dir.file("site.gcf"));
  // A missing file is not an unreadable one: the load succeeds and empties the field.
  loadGcf(file, form);
  EXPECT_EQ(form.text("e_APN"), "");
}

TEST(HostileFiles, ManyCaptionKeysAreReadInOnePass) {
  TempDir dir;
  std::string captions = "[Commands]\r\n";
  // Counting down makes the file order the reverse of the numeric order, so sorted results would
  // fail the front and back checks.
  for (int i = 60000; i >= 1; --i)
    captions += "l" + std::to_string(i) + "=C" + std::to_string(i) + "\r\n";
  captions += "L1=second of its name\r\n";
  // The generated file has 877823 bytes. Over the limit it would be refused for its size, and the
  // test would no longer be about many keys.
  ASSERT_LE(captions.size(), kIniFileLimit);
  dir.write("Vyxstr.ini", captions);
  const IniFile file(dir.file("Vyxstr.ini"));
  const auto values = file.readSectionValues("commands");
  // 60001 lines but 60000 names: the final L1 repeats l1 in another case, and the first one stays.
  ASSERT_EQ(values.size(), 60000u);
  EXPECT_EQ(values.front(), (std::pair<std::string, std::string>{"l60000", "C60000"}));
  EXPECT_EQ(values.back(), (std::pair<std::string, std::string>{"l1", "C1"}));
  const TableRows rows = buildTableRows(kCommandMode, file);
  ASSERT_EQ(rows.rowCount(), 35);
  // Rows count from 0 and keys from 1, so index 4 has the caption of l5.
  EXPECT_EQ(rows.RowCaptions[4], "C5");
}

}  // namespace
}  // namespace tovral::test
