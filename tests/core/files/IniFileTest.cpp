/*
 * Pins down how ini files are read, how integers are parsed from them, and how they are written
 * back, byte for byte. The file tests share a fixture with a temporary folder and an IniFile bound
 * to Test.ini, which does not exist until a test or a write makes it. Tests usually lay down raw
 * bytes, act through the IniFile, then compare either the value returned or the bytes on disk.
 * Tables of cases cover the rules of reading, parsing and writing, and single tests cover limits,
 * links, permissions and batches. Writes that permission bits should stop run as an ordinary user,
 * since root would pass them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/files/BoundedRead.h"
#include "core/files/IniFile.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"

namespace tovral {
namespace {

using test::TempDir;

// A string literal with its embedded NULs.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the literal's closing NUL, which is dropped here. Building the string from the bare
  // pointer would stop at the first embedded NUL and shorten the case unnoticed.
  return std::string(literal, N - 1);
}

// GoogleTest makes a new fixture for each test and each table row, so every one starts with its
// own folder. dir must stay declared before ini, because members are initialised in that order and
// ini's path comes from dir.
class IniFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  IniFile ini{dir.file("Test.ini")};

  // Lists the names in the folder, so a test can show that a write left nothing beside the ini
  // file.
  std::vector<std::string> directoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

// ---- reading ---------------------------------------------------------------

struct ReadCase {
  const char* legend;
  std::string content;
  std::string section;
  std::string key;
  std::string expected;  // "<default>" when the default is expected
};

// Adds only the parameter interface, because IniFileTest already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsAsWindowsDoes) {
  const ReadCase& c = GetParam();
  dir.write("Test.ini", c.content);
  // The default is a text that no case stores, so a key that is present but empty, which gives "",
  // can be told from one that is missing.
  EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected) << c.legend;
}

// Matching trims blanks and tabs and ignores the case of ASCII letters only: \xC4 and \xE4 are
// upper and lower case of one letter in Windows-1252, yet they do not match. One pair of quotes
// around a whole value is removed; a lone or inner quote stays. The first section and the first
// key of a name hide later ones, so B in a second [s] is not found. A header without its closing
// bracket is an ordinary junk line and does not end the section: K=1 after "[T" still belongs to
// S.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        ReadCase{"plain", "[Port]\r\nCom=3\r\n", "Port", "Com", "3"},
        ReadCase{"section and key in other case", "[Port]\r\nCom=3\r\n", "pORT", "COM", "3"},
        ReadCase{"blanks around everything", "  [ Port ]  \r\n  Com  =  3  \r\n", "Port", "Com",
                 "3"},
        ReadCase{"tabs around everything", "[\tPort\t]\n\tCom\t=\t3\t\n", "Port", "Com", "3"},
        ReadCase{"caller's key with a trailing blank", "[Events]\r\nFORCE_OFFLINE_CFG=01\r\n",
                 "Events", "FORCE_OFFLINE_CFG ", "01"},
        ReadCase{"blanks inside a value kept", "[S]\r\nK=Log  download\r\n", "S", "K",
                 "Log  download"},
        ReadCase{"quoted value keeps its blanks", "[S]\r\nK=\"Config for COMMAND \"\r\n", "S", "K",
                 "Config for COMMAND "},
        ReadCase{"a lone quote stays", "[S]\r\nK=\"\r\n", "S", "K", "\""},
        ReadCase{"unmatched quote stays", "[S]\r\nK=\"abc\r\n", "S", "K", "\"abc"},
        ReadCase{"inner quotes stay", "[S]\r\nK=a\"b\"\r\n", "S", "K", "a\"b\""},
        ReadCase{"empty value is not the default", "[S]\r\nK=\r\n", "S", "K", ""},
        ReadCase{"value containing =", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
        ReadCase{"missing key", "[S]\r\nK=1\r\n", "S", "L", "<default>"},
        ReadCase{"missing section", "[S]\r\nK=1\r\n", "T", "K", "<default>"},
        ReadCase{"empty file", "", "S", "K", "<default>"},
        ReadCase{"key of another section", "[A]\r\nK=1\r\n[B]\r\n", "B", "K", "<default>"},
        ReadCase{"key before any section", "K=1\r\n[S]\r\n", "S", "K", "<default>"},
        ReadCase{"line without = in the section", "[S]\r\nK\r\n", "S", "K", "<default>"},
        ReadCase{"comment line", "[S]\r\n;K=1\r\n", "S", "K", "<default>"},
        ReadCase{"first of duplicate keys wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
        ReadCase{"first of duplicate sections is the one", "[S]\r\nA=1\r\n[s]\r\nB=2\r\n", "S", "B",
                 "<default>"},
        ReadCase{"broken header is junk", "[S]\r\n[T\r\nK=1\r\n", "S", "K", "1"},
        ReadCase{"LF line ends", "[S]\nA=1\nK=2\n", "S", "K", "2"},
        ReadCase{"CR-only line ends", "[S]\rA=1\rK=2\r", "S", "K", "2"},
        ReadCase{"last line without a break", "[S]\r\nK=1", "S", "K", "1"},
        ReadCase{"byte order mark before the first header", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K",
                 "1"},
        ReadCase{"binary junk lines", bytes("\x01\xFF\0\x7Fjunk\r\n[S]\r\n\0\0\0\r\nK=1\r\n"), "S",
                 "K", "1"},
        ReadCase{"NUL inside a value", bytes("[S]\r\nK=a\0b\r\n"), "S", "K", bytes("a\0b")},
        ReadCase{"bytes above 127 compared as they are", "[S]\r\n\xC4=1\r\n", "S", "\xE4",
                 "<default>"}));

// A file that is not there reads like an empty one: defaults and empty lists, with no exception.
TEST_F(IniFileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(ini.readString("S", "K", "d"), "d");
  EXPECT_EQ(ini.readInteger("S", "K", 7), 7);
  EXPECT_TRUE(ini.readSectionKeys("S").empty());
  EXPECT_FALSE(ini.sectionExists("S"));
  EXPECT_FALSE(ini.keyExists("S", "K"));
  EXPECT_FALSE(dir.exists("Test.ini"));  // reading never creates the file
}

// One object serves all three reads. The second content has the same length as the first, so a
// check of the file's size would not notice the change.
TEST_F(IniFileTest, NothingIsCached) {
  dir.write("Test.ini", "[S]\r\nK=1\r\n");
  EXPECT_EQ(ini.readString("S", "K", ""), "1");
  dir.write("Test.ini", "[S]\r\nK=2\r\n");
  EXPECT_EQ(ini.readString("S", "K", ""), "2");
  std::filesystem::remove(dir.file("Test.ini"));
  EXPECT_EQ(ini.readString("S", "K", "gone"), "gone");
}

TEST_F(IniFileTest, SectionKeysInFileOrderWithoutDuplicatesOrJunk) {
  // Each odd line tests one rule: "; comment=1" has an equals sign but is a comment, "=no key" has
  // an empty name, and l2 repeats L2 in another case. L10 has an empty value and still counts as a
  // key.
  dir.write("Test.ini",
            "[Other]\r\nX=0\r\n[Commands]\r\n; comment=1\r\nL2=Two\r\nno equals sign\r\n"
            "  L1 = One \r\nl2=again\r\n=no key\r\nL10=\r\n[Next]\r\nL3=Three\r\n");
  EXPECT_EQ(ini.readSectionKeys("commands"), (std::vector<std::string>{"L2", "L1", "L10"}));
  EXPECT_EQ(ini.readSectionValues("COMMANDS"), (std::vector<std::pair<std::string, std::string>>{
                                                   {"L2", "Two"}, {"L1", "One"}, {"L10", ""}}));
  EXPECT_TRUE(ini.readSectionKeys("Missing").empty());
  EXPECT_TRUE(ini.sectionExists("NEXT"));
  // Names must match in full; a leading part of NEXT is not enough.
  EXPECT_FALSE(ini.sectionExists("Nex"));
  EXPECT_TRUE(ini.keyExists("commands", "l10"));
  // L3 exists, but in the section after this one.
  EXPECT_FALSE(ini.keyExists("commands", "L3"));
}

TEST_F(IniFileTest, LineAtTheLineLimitIsReadAndKept) {
  const std::string longValue(kLineLimit - 5, 'x');  // "Long=" and the value: the limit
  dir.write("Test.ini", "[S]\r\nLong=" + longValue + "\r\nK=1\r\n");
  EXPECT_EQ(ini.readProblem(), "");
  EXPECT_EQ(ini.readString("S", "Long", ""), longValue);
  EXPECT_EQ(ini.readString("S", "K", ""), "1");
  // Changing K rewrites the whole file, so the long line has to pass through reading and writing
  // without being cut.
  ini.writeString("S", "K", "2");
  EXPECT_EQ(dir.read("Test.ini"), "[S]\r\nLong=" + longValue + "\r\nK=2\r\n");
}

TEST_F(IniFileTest, FileOverTheSizeLimitReadsAsUnreadableAndIsNotRewritten) {
  // 10 bytes of content and 1048576 line feeds give the 1048586 in the message.
  const std::string content = "[S]\r\nK=1\r\n" + std::string(kIniFileLimit, '\n');
  dir.write("Test.ini", content);
  // Plain reads do not throw on an unreadable file; they fall back to the default. A caller that
  // must tell this from a missing key uses readProblem() or requireReadable().
  EXPECT_EQ(ini.readString("S", "K", "d"), "d");
  EXPECT_EQ(ini.readProblem(),
            "1048586 bytes, more than the 1048576 bytes (1 MiB) a file of this kind may hold");
  EXPECT_THROW(ini.requireReadable(), IniReadError);
  // Its other content could not be kept: the write is refused, the file stays.
  EXPECT_THROW(ini.writeString("S", "K", "2"), IniWriteError);
  EXPECT_EQ(dir.read("Test.ini"), content);
}

TEST_F(IniFileTest, FifoInPlaceOfTheFileDoesNotHang) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // mistake would therefore show as a test that never ends.
  ASSERT_EQ(::mkfifo(dir.file("Test.ini").c_str(), 0600), 0);
  EXPECT_EQ(ini.readString("S", "K", "d"), "d");
  EXPECT_THROW(ini.writeString("S", "K", "v"), IniWriteError);
}

// ---- integers --------------------------------------------------------------

struct IntegerCase {
  std::string text;
  bool valid;
  int value;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, Parses) {
  // No case expects 12345, so a parser that reports success without storing a result is caught.
  // After a refusal the value is not looked at.
  int value = 12345;
  EXPECT_EQ(parseIniInteger(GetParam().text, value), GetParam().valid) << GetParam().text;
  if (GetParam().valid) {
    EXPECT_EQ(value, GetParam().value) << GetParam().text;
  }
}

// Hex takes the prefix $ or 0x, no sign, and up to 32 bits read as two's complement: $FFFFFFFF is
// -1, while $100000000 needs a 33rd bit and is refused. Decimal must fit a signed 32-bit int, so
// 2147483648 is refused although it would fit in 32 bits. Blanks around the number are allowed,
// inside it they are not. The lowest value is written as -2147483647 - 1 because the literal
// 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIntegerTest,
    ::testing::Values(
        IntegerCase{"42", true, 42}, IntegerCase{"+7", true, 7}, IntegerCase{"-15", true, -15},
        IntegerCase{"007", true, 7}, IntegerCase{"0", true, 0}, IntegerCase{" 12 ", true, 12},
        IntegerCase{"$1F", true, 31}, IntegerCase{"$1f", true, 31}, IntegerCase{"0x1F", true, 31},
        IntegerCase{"0X1f", true, 31}, IntegerCase{"$7", true, 7}, IntegerCase{"0x7", true, 7},
        IntegerCase{"$FFFFFFFF", true, -1}, IntegerCase{"0x7FFFFFFF", true, 2147483647},
        IntegerCase{"2147483647", true, 2147483647},
        IntegerCase{"-2147483648", true, -2147483647 - 1}, IntegerCase{"2147483648", false, 0},
        IntegerCase{"-2147483649", false, 0}, IntegerCase{"99999999999999999999", false, 0},
        IntegerCase{"$100000000", false, 0}, IntegerCase{"$", false, 0},
        IntegerCase{"0x", false, 0}, IntegerCase{"", false, 0}, IntegerCase{"   ", false, 0},
        IntegerCase{"12abc", false, 0}, IntegerCase{"abc", false, 0}, IntegerCase{"1.5", false, 0},
        IntegerCase{"1 2", false, 0}, IntegerCase{"- 5", false, 0}, IntegerCase{"-", false, 0},
        IntegerCase{"-$10", false, 0}, IntegerCase{"0x-5", false, 0}, IntegerCase{"$G1", false, 0},
        IntegerCase{"1F", false, 0}, IntegerCase{"x1F", false, 0}));

TEST_F(IniFileTest, ReadIntegerFallsBackToTheDefault) {
  dir.write("Test.ini",
            "[Port]\r\nCom=2\r\nBaudRate=fast\r\nDataBits=\"7\"\r\nParity=0x2\r\n"
            "StopBits=\r\nHuge=4294967296\r\n");
  EXPECT_EQ(ini.readInteger("Port", "Com", 1), 2);
  EXPECT_EQ(ini.readInteger("Port", "BaudRate", 9600), 9600);
  // The quotes are taken off before the text is parsed, as for any other value.
  EXPECT_EQ(ini.readInteger("Port", "DataBits", 8), 7);
  EXPECT_EQ(ini.readInteger("Port", "Parity", 0), 2);
  // The key is present but its text is empty, which is no integer, so the default applies.
  // readString would return the empty text here.
  EXPECT_EQ(ini.readInteger("Port", "StopBits", 5), 5);
  // 4294967296 is 2 to the power of 32. It is refused rather than wrapped to 0.
  EXPECT_EQ(ini.readInteger("Port", "Huge", 5), 5);
  EXPECT_EQ(ini.readInteger("Port", "Missing", -1), -1);
}

// ---- writing ---------------------------------------------------------------

TEST_F(IniFileTest, FirstWriteCreatesTheFile) {
  ini.writeString("Tsc", "CName", "host.example");
  ini.writeInteger("Port", "Com", 0);
  // Each write is stored at once, so the second one finds the first already in the file and adds
  // its section below it.
  EXPECT_EQ(dir.read("Test.ini"), "[Tsc]\r\nCName=host.example\r\n[Port]\r\nCom=0\r\n");
}

TEST_F(IniFileTest, IntegersAreWrittenInDecimal) {
  ini.writeInteger("S", "A", -1);
  ini.writeInteger("S", "B", 255);
  EXPECT_EQ(dir.read("Test.ini"), "[S]\r\nA=-1\r\nB=255\r\n");
  EXPECT_EQ(ini.readInteger("S", "A", 0), -1);
  EXPECT_EQ(ini.readInteger("S", "B", 0), 255);
}

// before and after are complete file contents, so a case also fails when a write disturbs a line
// it has no business with.
struct WriteCase {
  const char* legend;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, KeepsEverythingElse) {
  const WriteCase& c = GetParam();
  dir.write("Test.ini", c.before);
  ini.writeString(c.section, c.key, c.value);
  EXPECT_EQ(dir.read("Test.ini"), c.after) << c.legend;
}

// A replaced line is written anew as key=value with the file's own spelling of the key, and keeps
// its old line end; an added line ends in CR LF even in an LF file. A new key goes after the last
// line of its section that is not blank, so Z=3 lands below "; end of A" and above the empty line.
// In a value, each CR and each LF becomes a blank: "a\r\n[Port]" is stored as "a  [Port]", with
// two blanks, and cannot open a section of its own.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniWriteTest,
    ::testing::Values(
        WriteCase{"value replaced in place, key keeps its spelling",
                  "; settings\r\n[Port]\r\nCom=1\r\nBaudRate=9600\r\n[Tsc]\r\nPort=900\r\n", "port",
                  "COM", "3",
                  "; settings\r\n[Port]\r\nCom=3\r\nBaudRate=9600\r\n[Tsc]\r\nPort=900\r\n"},
        WriteCase{"blanks around the old key dropped, the line stays",
                  "[S]\r\n  K  =  old  \r\nL=1\r\n", "S", "K", "new", "[S]\r\nK=new\r\nL=1\r\n"},
        WriteCase{"first of duplicate keys replaced", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "3",
                  "[S]\r\nK=3\r\nK=2\r\n"},
        WriteCase{"caller's key with a trailing blank", "[E]\r\nFORCE_OFFLINE_CFG=00\r\n", "E",
                  "FORCE_OFFLINE_CFG ", "01", "[E]\r\nFORCE_OFFLINE_CFG=01\r\n"},
        WriteCase{"new key after the last line of its section",
                  "[A]\r\nX=1\r\n; end of A\r\n\r\n[B]\r\nY=2\r\n", "a", "Z", "3",
                  "[A]\r\nX=1\r\n; end of A\r\nZ=3\r\n\r\n[B]\r\nY=2\r\n"},
        WriteCase{"new key in an empty section", "[A]\r\n[B]\r\n", "A", "K", "v",
                  "[A]\r\nK=v\r\n[B]\r\n"},
        WriteCase{"new key when the section's last line has no break", "[A]\r\nX=1", "A", "K", "v",
                  "[A]\r\nX=1\r\nK=v\r\n"},
        WriteCase{"new section at the end", "[A]\r\nX=1\r\n", "B", "K", "v",
                  "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
        WriteCase{"new section after a last line without a break", "[A]\r\nX=1", "B", "K", "v",
                  "[A]\r\nX=1\r\n[B]\r\nK=v\r\n"},
        WriteCase{"LF endings kept, new lines CR LF", "[A]\nX=1\n[B]\nY=2\n", "A", "Z", "3",
                  "[A]\nX=1\nZ=3\r\n[B]\nY=2\n"},
        WriteCase{"CR-only endings kept", "[A]\rX=1\rY=2\r", "A", "X", "5", "[A]\rX=5\rY=2\r"},
        WriteCase{"only the first of duplicate sections", "[A]\r\nX=1\r\n[a]\r\nY=2\r\n", "A", "Y",
                  "3", "[A]\r\nX=1\r\nY=3\r\n[a]\r\nY=2\r\n"},
        WriteCase{"junk and lines without = kept",
                  bytes("[S]\r\n\x01\xFF\0junk\r\nno key here\r\nK=1\r\n"), "S", "K", "2",
                  bytes("[S]\r\n\x01\xFF\0junk\r\nno key here\r\nK=2\r\n")},
        WriteCase{"line breaks in a value cannot start a section", "[S]\r\n", "S", "K",
                  "a\r\n[Port]\r\nCom=4", "[S]\r\nK=a  [Port]  Com=4\r\n"},
        WriteCase{"empty value", "[S]\r\nK=1\r\n", "S", "K", "", "[S]\r\nK=\r\n"}));

TEST_F(IniFileTest, WritesKeepTheOrderOfSectionsAndKeys) {
  for (const char* key : {"e_Rt", "e_TT", "e_Bl", "e_bn"}) ini.writeString("GCF", key, "1");
  ini.writeString("Other", "K", "v");
  // Matches both names without regard to case and changes only the value; the file keeps the
  // spelling e_TT.
  ini.writeString("gcf", "E_TT", "2");
  // By now [Other] follows GCF, so the key has to be inserted in the middle of the file and not
  // appended at its end.
  ini.writeString("GCF", "e_z24", "5");
  EXPECT_EQ(ini.readSectionKeys("GCF"),
            (std::vector<std::string>{"e_Rt", "e_TT", "e_Bl", "e_bn", "e_z24"}));
  EXPECT_EQ(ini.readString("GCF", "e_TT", ""), "2");
  EXPECT_EQ(dir.read("Test.ini"),
            "[GCF]\r\ne_Rt=1\r\ne_TT=2\r\ne_Bl=1\r\ne_bn=1\r\ne_z24=5\r\n[Other]\r\nK=v\r\n");
}

TEST_F(IniFileTest, WriteLeavesNoTemporaryFileAndKeepsPermissions) {
  dir.write("Test.ini", "[S]\r\nK=1\r\n");
  // A file that is replaced by a new one would take on the new file's mode. 0640 differs from the
  // usual 0644 or 0600, so a mode that was not carried over shows.
  ASSERT_EQ(::chmod(dir.file("Test.ini").c_str(), 0640), 0);
  ini.writeString("S", "K", "2");
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{"Test.ini"});
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("Test.ini").c_str(), &st), 0);
  // The mask keeps the permission and special bits and drops the file type, which st_mode also
  // holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, WriteThroughASymbolicLinkChangesItsTarget) {
  dir.write("Real.ini", "[S]\r\nK=1\r\n");
  // The link's target is relative, so it resolves against the folder of the link, not the working
  // directory of the test.
  std::filesystem::create_symlink("Real.ini", dir.file("Test.ini"));
  ini.writeString("S", "K", "2");
  // Putting a new file at the link's own path would turn the link into a plain file and leave
  // Real.ini with the old value.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("Test.ini")));
  EXPECT_EQ(dir.read("Real.ini"), "[S]\r\nK=2\r\n");
}

// No new file can be made beside it, so it cannot be replaced whole: refused
// (overwriting it in place could leave it cut short), and left as it was.
TEST_F(IniFileTest, ReadOnlyDirectoryWithWritableFileIsRefusedAndKept) {
  std::filesystem::create_directory(dir.file("ro"));
  IniFile inner(dir.file("ro/Test.ini"));
  dir.write("ro/Test.ini", "[S]\r\nK=1\r\n");
  // Takes the write permission from the folder only. The file itself stays writable, so the
  // refusal has to come from the folder.
  ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0555), 0);
  const test::OrdinaryUserRun run = test::runAsOrdinaryUser(
      [&] {
        try {
          inner.writeString("S", "K", "22");
          ADD_FAILURE() << "written";
        } catch (const IniWriteError& e) {
          EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.file("ro/Test.ini") +
                                               ": Permission denied (no file can be made in "
                                               "the folder " +
                                               dir.file("ro") + ")");
        }
      },
      {.handOver = {dir.path()}});
  // Checks inside the lambda run as the other user; run brings their outcome back, and without
  // this line a failure there could go unseen.
  EXPECT_TRUE(run.passed) << run.failure;
  ::chmod(dir.file("ro").c_str(), 0755);
  EXPECT_EQ(dir.read("ro/Test.ini"), "[S]\r\nK=1\r\n");
}

// Paths that no user, root included, can write, and the reason given.
struct IniWriteFailure {
  // One path that cannot be written. An empty name stands for an empty path, and a name starting
  // with / is used as it is.
  const char* name;
  const char* reason;  // how the reason begins; empty: no reason known
};

class IniWriteFailureTest : public IniFileTest,
                            public ::testing::WithParamInterface<IniWriteFailure> {};

TEST_P(IniWriteFailureTest, ThrowsUnableToWrite) {
  // Both obstacles are laid out for every case: a plain file that one path uses as if it were a
  // folder, and a folder that bears the name of an ini file.
  dir.write("plain", "not a directory");
  std::filesystem::create_directory(dir.file("folder.ini"));
  // Names without a folder lie in the test's directory.
  const std::string name = GetParam().name;
  const std::string reason = GetParam().reason;
  // The test for an empty name must come first, since front() may not be called on an empty
  // string.
  const std::string path = name.empty() || name.front() == '/' ? name : dir.file(name);
  IniFile target(path);
  try {
    target.writeString("S", "K", "v");
    FAIL() << "no error for " << path;
  } catch (const IniWriteError& e) {
    // Only the beginning of the message is compared, because text may follow the reason. With no
    // known reason, this is just "Unable to write to " and the path.
    const std::string expected =
        "Unable to write to " + path + (reason.empty() ? "" : ": " + reason);
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    // An empty reason compares "" with "" and so holds whatever the exception says.
    EXPECT_EQ(e.reason().substr(0, reason.size()), reason);
  }
  EXPECT_THROW(target.writeInteger("S", "K", 1), IniWriteError);
  // The failed write through "plain/Test.ini" must not have replaced the file standing where a
  // folder was needed.
  EXPECT_EQ(dir.read("plain"), "not a directory");
}

// Missing folders are not created on the way: missing-dir/Test.ini fails instead. A new file
// cannot be made directly in /proc even by root, which makes that path fail for any user.
INSTANTIATE_TEST_SUITE_P(
    Paths, IniWriteFailureTest,
    ::testing::Values(IniWriteFailure{"plain/Test.ini", "Not a directory"},
                      IniWriteFailure{"folder.ini", "it is a directory, not a regular file"},
                      IniWriteFailure{"/proc/tovral-test.ini", ""},
                      IniWriteFailure{"missing-dir/Test.ini", "No such file or directory"},
                      IniWriteFailure{"", ""}));

// Permission bits do not stop root: the writes run as an ordinary user, who
// owns the directory as a user would own their working directory.
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
  dir.write("Test.ini", "[S]\r\nK=1\r\n");
  // The user owns the folder and could put a new file in place of this one despite its mode. The
  // write must therefore respect the file's own read-only bit, which a mere replacement would pass
  // over.
  ASSERT_EQ(::chmod(dir.file("Test.ini").c_str(), 0444), 0);
  const test::OrdinaryUserRun run =
      test::runAsOrdinaryUser([&] { EXPECT_THROW(ini.writeString("S", "K", "2"), IniWriteError); },
                              {.handOver = {dir.path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_EQ(dir.read("Test.ini"), "[S]\r\nK=1\r\n");
  // The refused write must not leave a half-finished new file behind either.
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{"Test.ini"});
}

// A batch stores its writes in one rewrite at the end: nothing before, all
// of them then, in the order written; a batch that cannot be stored leaves
// the file as it was.
TEST_F(IniFileTest, BatchIsStoredWholeAtItsEndOrNotAtAll) {
  dir.write("Test.ini", "[S]\r\nK=1\r\n");
  ini.beginBatch();
  ini.writeString("S", "K", "2");
  ini.writeString("T", "A", "x");
  ini.writeInteger("S", "N", 7);
  // Same section and key as the first write of the batch in another case, so the later value 3
  // replaces 2 and no second line appears.
  ini.writeString("s", "k", "3");
  // Looks at the disk itself, not through ini, and finds none of the four writes there yet.
  EXPECT_EQ(dir.read("Test.ini"), "[S]\r\nK=1\r\n");
  ini.commitBatch();
  // N=7 was written after [T] came into being but still joins its own section, below K.
  EXPECT_EQ(dir.read("Test.ini"), "[S]\r\nK=3\r\nN=7\r\n[T]\r\nA=x\r\n");
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{"Test.ini"});
  // After the batch, writes are stored at once again.
  ini.writeString("S", "K", "4");
  EXPECT_EQ(ini.readString("S", "K", ""), "4");

  ini.beginBatch();
  ini.writeString("S", "K", "dropped");
  ini.discardBatch();
  // The discard has already ended the batch, so this commit has nothing to store and must neither
  // throw nor bring the dropped value back.
  ini.commitBatch();
  EXPECT_EQ(ini.readString("S", "K", ""), "4");

  // From here on the file refuses writes, though its folder still belongs to the user who tries.
  ASSERT_EQ(::chmod(dir.file("Test.ini").c_str(), 0444), 0);
  const std::string before = dir.read("Test.ini");
  const test::OrdinaryUserRun run = test::runAsOrdinaryUser(
      [&] {
        ini.beginBatch();
        // Does not throw, although the file is read-only: inside a batch the write is only noted,
        // and the refusal comes from commitBatch().
        ini.writeString("S", "K", "5");
        ini.writeString("S", "M", "6");
        // The write after this one must throw by itself. Were the batch still open, it would be
        // noted silently and no exception would come.
        EXPECT_THROW(ini.commitBatch(), IniWriteError);
        // The failed batch is gone with it.
        EXPECT_THROW(ini.writeString("S", "Z", "1"), IniWriteError);
      },
      {.handOver = {dir.path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_EQ(dir.read("Test.ini"), before);
}

// Counterpart of the read-only folder above, but with no file in it yet: here the write would have
// to create one.
TEST_F(IniFileTest, ReadOnlyDirectoryWithoutTheFileFails) {
  std::filesystem::create_directory(dir.file("ro"));
  ASSERT_EQ(::chmod(dir.file("ro").c_str(), 0555), 0);
  IniFile inner(dir.file("ro/Test.ini"));
  const test::OrdinaryUserRun run = test::runAsOrdinaryUser(
      [&] { EXPECT_THROW(inner.writeString("S", "K", "v"), IniWriteError); },
      {.handOver = {dir.path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  ::chmod(dir.file("ro").c_str(), 0755);
  EXPECT_FALSE(dir.exists("ro/Test.ini"));
  // Neither the ini file nor a temporary one may remain after the refusal.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("ro")));
}

}  // namespace
}  // namespace tovral
