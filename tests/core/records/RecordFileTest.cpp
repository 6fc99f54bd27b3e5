// Record files (.eep): the line and field rules of reading, the format of
// writing, and files that cannot be read or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/BoundedRead.h"
#include "core/records/RecordFile.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"
#include "support/RecordPrint.h"

namespace tovral::test {
namespace {

using Records = std::vector<MessageRecord>;

std::string lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += std::to_string(i % 100) + "\tE\tline " + std::to_string(i + 1) + "\r\n";
  return out;
}

// Reading is lenient: a line with too few TABs still gives a record. The same lines are reported
// as problems by recordFileProblems, so a caller who needs strictness has to ask for the problems
// as well.
TEST(RecordFile, Reading) {
  struct Case {
    const char* legend;
    std::string bytes;
    Records records;
  };
  // Literals are split after \x1A because a following "a" or "f" would be taken as another hex
  // digit. The binary case passes its length, 11, so that its NULs do not end the string.
  const Case cases[] = {
      {"empty file: one empty record", "", {{}}},
      {"one line with CR LF", "01\tA1\tAlarm zone 1\r\n", {{"01", "A1", "Alarm zone 1"}}},
      {"last line without line end",
       "01\tA1\tx\r\n02\tB1B2\ty",
       {{"01", "A1", "x"}, {"02", "B1B2", "y"}}},
      {"empty line after the last", "a\tb\tc\r\n\r\n", {{"a", "b", "c"}, {}}},
      {"CR alone ends a line", "a\tb\tc\rd\te\tf\r", {{"a", "b", "c"}, {"d", "e", "f"}}},
      {"further TABs stay in the message", "a\tb\tc\td\r\n", {{"a", "b", "c\td"}}},
      {"one TAB: empty events", "a\tmessage\r\n", {{"a", "", "message"}}},
      {"no TAB: all message", "just text\r\n", {{"", "", "just text"}}},
      {"Ctrl-Z ends the file",
       "a\tb\tc\r\nd\te\x1A"
       "f\r\ng\th\ti\r\n",
       {{"a", "b", "c"}, {"d", "", "e"}}},
      {"Ctrl-Z at the start: one empty record",
       "\x1A"
       "a\tb\tc\r\n",
       {{}}},
      {"NUL and binary bytes kept",
       std::string("\x00\xFF\t\x01\x80\tm\x00x\r\n", 11),
       {{std::string("\x00\xFF", 2), "\x01\x80", std::string("m\x00x", 3)}}},
      {"over-long fields kept as they stand",
       "ABC\t1234567\t123456789012345678901234\r\n",
       {{"ABC", "1234567", "123456789012345678901234"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(parseRecordFile(c.bytes).records(), c.records);
  }
}

// Whatever ends its lines, a file gives the same records.
TEST(RecordFile, LineEndsCrLfLfAndCrAlike) {
  // The third record comes from a line of two TABs, which is a well-formed empty record. The
  // second keeps a TAB in its message, because only the first two TABs separate fields.
  const Records expected = {
      {"01", "A1", "Alarm zone 1"}, {"02", "B1B2", "x\ty"}, {}, {"", "", "z"}};
  struct Case {
    const char* legend;
    std::string bytes;
  };
  const Case cases[] = {
      {"CR LF", "01\tA1\tAlarm zone 1\r\n02\tB1B2\tx\ty\r\n\t\t\r\n\t\tz\r\n"},
      {"LF", "01\tA1\tAlarm zone 1\n02\tB1B2\tx\ty\n\t\t\n\t\tz\n"},
      {"CR", "01\tA1\tAlarm zone 1\r02\tB1B2\tx\ty\r\t\t\r\t\tz\r"},
      {"mixed", "01\tA1\tAlarm zone 1\n02\tB1B2\tx\ty\r\t\t\r\n\t\tz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(parseRecordFile(c.bytes).records(), expected);
    // An empty record with both TABs is no problem, and neither is the missing line end after the
    // last line of the mixed case.
    EXPECT_EQ(recordFileProblems(c.bytes), std::vector<std::string>{});
  }
  // LF CR is two line ends: an empty line between.
  EXPECT_EQ(parseRecordFile("a\tb\tc\n\rd\te\tf").records(),
            (Records{{"a", "b", "c"}, {}, {"d", "e", "f"}}));
}

// Problems are compared as whole lists, so an extra message fails the test just as a missing one
// does.
TEST(RecordFile, ProblemsNameTheLineAndQuoteAShortEscapedPiece) {
  struct Case {
    const char* legend;
    std::string bytes;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"empty file", "", {"the file holds no record"}},
      {"Ctrl-Z first",
       "\x1A"
       "a\tb\tc\r\n",
       {"the file holds no record"}},
      {"clean file, LF ends", "a\tb\tc\nd\te\tf\tg\n", {}},
      {"one TAB", "a\tb\tc\nd\te\n", {"line 2: not <id> TAB <events> TAB <message>: \"d\\x09e\""}},
      {"empty line", "a\tb\tc\n\n", {"line 2: not <id> TAB <events> TAB <message>: \"\""}},
      {"a .cfc file",
       "[CFC]\r\nCMND00=1\r\n",
       {"line 1: not <id> TAB <events> TAB <message>: \"[CFC]\"",
        "line 2: not <id> TAB <events> TAB <message>: \"CMND00=1\""}},
      {"long line with an ESC: 40 bytes quoted",
       "\x1B]0;" + std::string(60, 'x') + "\n",
       {"line 1: not <id> TAB <events> TAB <message>: \"\\x1B]0;" + std::string(36, 'x') +
        "\"..."}},
      {"223 lines",
       lines(MaxRecords + 1),
       {"line 223: more than 222 records, the device holds no more"}},
      {"222 lines and an empty one",
       lines(MaxRecords) + "\n",
       {"line 223: more than 222 records, the device holds no more"}},
      {"222 lines", lines(MaxRecords), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(recordFileProblems(c.bytes), c.problems);
  }
}

// Problems do not make loading fail: the call returns true with the first 222 records, and the
// caller learns of the rest from the list. The 78 surplus lines give one entry, not 78.
TEST(RecordFile, LoadGivesTheProblemsOfTheFile) {
  TempDir dir;
  dir.write("many.eep", lines(300));
  RecordLists loaded;
  std::string error;
  std::vector<std::string> problems;
  ASSERT_TRUE(loadRecordFile(dir.file("many.eep"), loaded, error, &problems)) << error;
  EXPECT_EQ(loaded.count(), MaxRecords);
  EXPECT_EQ(problems,
            std::vector<std::string>{"line 223: more than 222 records, the device holds no more"});
}

TEST(RecordFile, ReadsAtMostMaxRecordsLines) {
  const RecordLists read = parseRecordFile(lines(300));
  ASSERT_EQ(read.count(), MaxRecords);
  EXPECT_EQ(read.record(MaxRecords - 1).message, "line 222");
  EXPECT_EQ(parseRecordFile(lines(MaxRecords)).count(), MaxRecords);
  // The extra CR LF would be an empty record of its own in a shorter file; here it falls past the
  // limit and is dropped.
  EXPECT_EQ(parseRecordFile(lines(MaxRecords) + "\r\n").count(), MaxRecords);
}

// The empty record is written as two TABs, so it reads back without a problem. A TAB inside a
// message needs no escaping, since the message is the last field and takes whatever follows the
// second TAB.
TEST(RecordFile, WritesOneTabSeparatedLinePerRecord) {
  RecordLists records;
  records.append({"01", "A1", "Alarm zone 1"});
  records.append({});
  records.append({"ff", "E1", "a\tb"});
  EXPECT_EQ(formatRecordFile(records), "01\tA1\tAlarm zone 1\r\n\t\t\r\nff\tE1\ta\tb\r\n");
}

// The values are picked for what a round trip could lose: an empty message, empty id and events,
// bytes above 127, and blanks at both ends of a message, which must not be trimmed.
TEST(RecordFile, SaveThenLoadGivesTheSameRecords) {
  TempDir dir;
  RecordLists records;
  records.append({"01", "A1", "Alarm zone 1"});
  records.append({"02", "B1B2", ""});
  records.append({"", "", "Speed limit exceeded 90"});
  records.append({"x7", "\x7F\xE9", "  spaced  "});
  std::string error;
  ASSERT_TRUE(saveRecordFile(dir.file("r.eep"), records, error)) << error;
  RecordLists loaded;
  ASSERT_TRUE(loadRecordFile(dir.file("r.eep"), loaded, error)) << error;
  EXPECT_EQ(loaded.records(), records.records());
}

TEST(RecordFile, SaveOverwritesAnExistingFile) {
  TempDir dir;
  // The old file is much longer than the new one, so any remainder of it would show in the exact
  // comparison below.
  dir.write("r.eep", lines(50));
  RecordLists records;
  records.append({"01", "A1", "x"});
  std::string error;
  ASSERT_TRUE(saveRecordFile(dir.file("r.eep"), records, error)) << error;
  EXPECT_EQ(dir.read("r.eep"), "01\tA1\tx\r\n");
}

TEST(RecordFile, LoadOfALongFileTakesItsFirstLinesAndAHugeOneIsRefused) {
  TempDir dir;
  // A tail up to the size limit, in one line: never looked at.
  std::string big = lines(300);
  // Fills the file to exactly kRecordFileLimit, which must still be accepted: the limit is
  // inclusive.
  big += std::string(kRecordFileLimit - big.size(), 'x');
  dir.write("big.eep", big);
  // Nor with LF line ends.
  std::string bigLf = big;
  // After the CR is erased, position at holds the LF, so the search can go on from there without
  // missing a pair.
  for (std::size_t at = bigLf.find("\r\n"); at != std::string::npos; at = bigLf.find("\r\n", at))
    bigLf.erase(at, 1);
  dir.write("big-lf.eep", bigLf);
  RecordLists loaded;
  std::string error;
  ASSERT_TRUE(loadRecordFile(dir.file("big.eep"), loaded, error)) << error;
  // The long last line of x adds no record, and the result equals that of a file with just the
  // first 222 lines.
  EXPECT_EQ(loaded.records(), parseRecordFile(lines(MaxRecords)).records());
  RecordLists loadedLf;
  ASSERT_TRUE(loadRecordFile(dir.file("big-lf.eep"), loadedLf, error)) << error;
  EXPECT_EQ(loadedLf.records(), loaded.records());
  // Past the size limit the file is refused by its size, unread.
  dir.write("huge.eep", lines(300) + std::string(8 << 20, 'x'));
  // Starts from records already loaded, so that a refused load which cleared or partly filled its
  // target would be noticed.
  RecordLists kept = loaded;
  EXPECT_FALSE(loadRecordFile(dir.file("huge.eep"), kept, error));
  // The size reported is that of the whole file: the 300 lines plus 8388608 bytes of filler.
  EXPECT_EQ(error, "Cannot read " + dir.file("huge.eep") + ": " +
                       std::to_string(lines(300).size() + (8 << 20)) +
                       " bytes, more than the 1048576 bytes (1 MiB) a file of this kind may hold");
  EXPECT_EQ(kept.records(), loaded.records());
}

TEST(RecordFile, FilesThatCannotBeReadLeaveTheRecords) {
  TempDir dir;
  RecordLists records;
  records.append({"01", "A1", "kept"});
  // A copy taken before both failing loads; the comparison at the end covers the two together.
  const RecordLists before = records;
  std::string error;
  EXPECT_FALSE(loadRecordFile(dir.file("missing.eep"), records, error));
  EXPECT_NE(error.find("missing.eep"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // Cleared so that the next check cannot be met by text left from the first failure.
  error.clear();
  EXPECT_FALSE(loadRecordFile(dir.path(), records, error));  // a directory opens but cannot be read
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(records.records(), before.records());
}

// A save can fail before a byte is written, because the directory is missing or the target is of
// the wrong kind. Both must return false with a reason in error.
TEST(RecordFile, FailedSaveIsReportedNeverTakenForGood) {
  TempDir dir;
  RecordLists records;
  records.append({"01", "A1", "x"});
  std::string error;
  EXPECT_FALSE(saveRecordFile(dir.file("no/such/dir/r.eep"), records, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  error.clear();
  // A device node is no file to replace: refused, and it stays a device.
  EXPECT_FALSE(saveRecordFile("/dev/full", records, error));
  EXPECT_EQ(error, "Cannot write /dev/full: it is a device node, not a regular file");
}

// A save that fails half-way (here a file-size limit standing in for a full
// disk) reports the failure and leaves the old file whole, with no leftover.
TEST(RecordFile, FailedSaveKeepsTheOldFileWhole) {
  TempDir dir;
  const std::string old = "01\tA1\tkept\r\n";
  dir.write("r.eep", old);
  RecordLists records;
  // A line here takes 34 bytes, so the 50 records need 1700 and the limit of 64 is hit within the
  // second line.
  for (int i = 0; i < 50; ++i) records.append({"02", "B1B2", "a message of some length"});
  // The size limit and the ignored signal hold for a whole process, so they are set in a child and
  // the later save in this test runs without them. By default SIGXFSZ would end the child;
  // ignored, it lets the write fail with an error that the save can report.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child's verdict travels in its exit status, as a failed expectation there would not
    // reach the parent's results. _exit leaves without running destructors, so the child does not
    // clean up objects it shares with the parent.
    std::string error;
    const bool saved = saveRecordFile(dir.file("r.eep"), records, error);
    ::_exit(!saved && error.find("Cannot write") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Both parts are needed: a child killed by a signal has no meaningful exit status, so a crash
  // must not pass for a reported failure.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not reported failed";
  EXPECT_EQ(dir.read("r.eep"), old);
  // Lists the directory itself, since a partly written file under another name would not show in
  // the contents of r.eep.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"r.eep"});

  // Saved for good, the new file has replaced the old one under its mode.
  ASSERT_EQ(::chmod(dir.file("r.eep").c_str(), 0640), 0);
  // The same records that failed under the limit now go through, which shows that the limit alone
  // stopped them.
  std::string error;
  ASSERT_TRUE(saveRecordFile(dir.file("r.eep"), records, error)) << error;
  EXPECT_EQ(dir.read("r.eep"), formatRecordFile(records));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("r.eep").c_str(), &st), 0);
  // The mask removes the file type bits of st_mode and keeps the permission bits along with set-id
  // and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A link is followed: its target gets the records and the link stays. A file
// the user made read-only is refused, not replaced behind their back.
TEST(RecordFile, SaveFollowsLinksAndRespectsReadOnlyFiles) {
  TempDir dir;
  RecordLists records;
  records.append({"01", "A1", "new"});
  dir.write("target.eep", "01\tA1\told\r\n");
  std::filesystem::create_symlink(dir.file("target.eep"), dir.file("link.eep"));
  std::string error;
  ASSERT_TRUE(saveRecordFile(dir.file("link.eep"), records, error)) << error;
  // Saving by renaming a new file over the link's own name would turn the link into a regular file
  // and leave the target old; this check and the next tell the two apart.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.eep")));
  EXPECT_EQ(dir.read("target.eep"), "01\tA1\tnew\r\n");

  dir.write("ro.eep", "01\tA1\tread only\r\n");
  ASSERT_EQ(::chmod(dir.file("ro.eep").c_str(), 0444), 0);
  // Root may write to a file of mode 0444, so under root the refusal would not occur. The save
  // therefore runs as an ordinary user, and its outcome comes back in run.
  const test::OrdinaryUserRun run = test::runAsOrdinaryUser(
      [&] {
        std::string why;
        EXPECT_FALSE(saveRecordFile(dir.file("ro.eep"), records, why));
        EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
      },
      {.handOver = {dir.path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  // Read after the attempt, to see that the refusal came before anything was changed.
  EXPECT_EQ(dir.read("ro.eep"), "01\tA1\tread only\r\n");
}

}  // namespace
}  // namespace tovral::test
