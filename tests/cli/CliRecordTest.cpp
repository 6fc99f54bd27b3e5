// tovral-cli's record commands against the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "core/records/RecordTransfer.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// tovral-cli reads Tovral.ini from its working directory: the test directory.
class CliRecords : public WindowDeviceTest {
 protected:
  // Zero bytes are kept in the result, so text that ends before length comes back with its
  // terminator and whatever follows it.
  std::string memoryText(int address, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>(device->memory(address + i));
    return text;
  }
  // Counts only what reached the device since its transcript was last cleared; $REE is the request
  // that writes memory.
  bool anyWrite() {
    for (const auto& line : device->receivedLines())
      if (line.starts_with("$REE")) return true;
    return false;
  }
};

TEST_F(CliRecords, WriteThenReadRoundTripsThroughTheRecordMemory) {
  dir->write("w.eep", "01\tA1\tHello\r\n02\tB2C3\tSecond one\r\nff\tZ9\tLast\r\n");
  const CliResult w = runCli({"records", "write", "w.eep", "--verify"});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(device->memory(kRecordCountAddress), 3);
  // The eight characters are the two of the id and six for the events, filled up with the digit 0:
  // "01" and "A1" give 01A10000, while "02" and "B2C3" give 02B2C300.
  EXPECT_EQ(memoryText(recordAddress(0), 8), "01A10000");
  // The explicit length 6 keeps the terminating zero in the expected string; built from the
  // literal alone it would end after "Hello" and never match.
  EXPECT_EQ(memoryText(recordAddress(0) + kMessageOffset, 6), std::string("Hello\0", 6));
  EXPECT_EQ(memoryText(recordAddress(1), 8), "02B2C300");
  EXPECT_EQ(memoryText(recordAddress(2), 8), "ffZ90000");

  const CliResult r = runCli({"records", "read", "r.eep"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Reading has to drop the filling zeros again and keep the lower case of "ff", so that the file
  // comes back byte for byte.
  EXPECT_EQ(dir->read("r.eep"), "01\tA1\tHello\r\n02\tB2C3\tSecond one\r\nff\tZ9\tLast\r\n");
}

TEST_F(CliRecords, VerifyNamesTheFieldTheDeviceDropped) {
  dir->write("w.eep", "01\tA1\tHello\r\n");
  // The last value is an address 8 bytes into the first record, just after the id and event
  // characters. One write there is lost, so the message is wrong while id and events are right,
  // and the verify has to name that field.
  device->addFault({"REE", devsim::Fault::DropWrite, 1, 0, 1, 0, recordAddress(0) + 8});
  const CliResult r = runCli({"records", "write", "w.eep", "--verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("record 1 message"));
}

TEST_F(CliRecords, AFileTheMemoryCannotHoldIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* file;
    const char* says;
  };
  // The limit for events depends on the id: four characters are too many for id "01", though "02"
  // takes B2C3 in the round trip above. The third message has 30 characters.
  const Case cases[] = {
      {"123\tA1\tx\r\n", "record 1 id \"123\": at most 2 characters"},
      {"01\tA1B2\tx\r\n", "record 1 events \"A1B2\": at most 2 characters for id \"01\""},
      {"01\tA1\tThis message is longer than 23\r\n", "record 1 message"},
  };
  for (const Case& c : cases) {
    dir->write("bad.eep", c.file);
    const CliResult r = runCli({"records", "write", "bad.eep"});
    EXPECT_EQ(r.status, 4) << c.file;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_THAT(r.err, HasSubstr("nothing was written"));
  }
  // A file that does not exist gets the same status as one with bad contents.
  EXPECT_EQ(runCli({"records", "write", "missing.eep"}).status, 4);
  EXPECT_FALSE(anyWrite());
}

// A file that is no clean record file is refused whole, with its line and
// why, before the line is even taken: the device keeps what it held.
TEST_F(CliRecords, AFileThatIsNoRecordFileIsRefusedBeforeAnythingIsSent) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "01\tA1\tline " + std::to_string(i + 1) + "\r\n";
  std::string cfc = "[CFC]\r\n";
  for (int i = 0; i < 35; ++i) cfc += "CMND" + std::to_string(10 + i) + "=1\r\n";
  struct Case {
    const char* legend;
    std::string file;
    std::vector<std::string> says;
  };
  // In the last case the quoted line is cut after 40 characters, counted before escaping, so \x1B
  // and \x07 each count as one.
  const Case cases[] = {
      {"empty", "", {"the file holds no record"}},
      {"Ctrl-Z only", "\x1A", {"the file holds no record"}},
      {"300 records", many, {"line 223: more than 222 records"}},
      {"a .cfc file",
       cfc,
       {"f.eep: line 1: not <id> TAB <events> TAB <message>: \"[CFC]\"",
        "line 10: not <id> TAB <events> TAB <message>: \"CMND18=1\"", "and 26 more"}},
      {"a bad line among good ones, LF ends",
       "01\tA1\tgood\n\x1B]0;pwned\x07 and a long tail of text to be cut off here\n",
       {"line 2: not <id> TAB <events> TAB <message>: "
        "\"\\x1B]0;pwned\\x07 and a long tail of text to be\"..."}},
  };
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    dir->write("f.eep", c.file);
    const CliResult r = runCli({"records", "write", "f.eep", "--verify"});
    EXPECT_EQ(r.status, 4) << r.err;
    for (const std::string& says : c.says) EXPECT_THAT(r.err, HasSubstr(says));
    EXPECT_THAT(r.err, HasSubstr("nothing was written"));
    EXPECT_THAT(r.err, Not(HasSubstr("line 11:")));  // ten listed at most
    // The raw escape character must not reach the terminal; only its written form \x1B may appear.
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
  }
  // This asks for more than the absence of writes: not even a read request was sent for a refused
  // file.
  EXPECT_TRUE(device->receivedLines().empty());
  EXPECT_FALSE(anyWrite());
  EXPECT_EQ(device->memorySnapshot(), before);

  // The same records with LF line ends are written as with CR LF.
  dir->write("lf.eep", "01\tA1\tHello\n02\tB2C3\tSecond one\n");
  const CliResult w = runCli({"records", "write", "lf.eep", "--verify"});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(device->memory(kRecordCountAddress), 2);
  EXPECT_EQ(memoryText(recordAddress(1), 8), "02B2C300");
}

// On a terminal the record passes, whose exchanges are not known ahead, show
// the records done of the count read, the rate and the time left; piped,
// standard error carries no progress at all.
TEST_F(CliRecords, ProgressCountsRecordsOnATerminalOnly) {
  std::string file;
  for (int i = 0; i < MaxRecords; ++i)
    file += "01\tA1\tMessage number " + std::to_string(1000000 + i) + "\r\n";
  dir->write("full.eep", file);
  const CliResult shown = runCliOnTerminal({"records", "write", "full.eep"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.err, HasSubstr("writing: "));
  EXPECT_THAT(shown.err, HasSubstr(" of 222 records"));
  // Each drawing clears what the one before left; the first claims no rate,
  // which one exchange alone would make absurd.
  EXPECT_THAT(shown.err, HasSubstr("\x1b[K"));
  const std::size_t first = shown.err.find("\x1b[K");
  EXPECT_EQ(shown.err.substr(0, first).find("/s"), std::string::npos) << shown.err;
  EXPECT_EQ(device->memory(kRecordCountAddress), MaxRecords);

  const CliResult piped = runCli({"records", "read", "back.eep"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_THAT(piped.err, Not(HasSubstr("exchanges/s")));
  EXPECT_EQ(dir->read("back.eep"), file);
}

TEST_F(CliRecords, ALineThatHangsUpMidWriteIsACommunicationFault) {
  dir->write("w.eep", "01\tA1\tHello\r\n");
  // Three writes go through and the line hangs up at the fourth, so the fault comes when the
  // record is partly written.
  device->addFault({"REE", devsim::Fault::HangUp, 1, 3, 1});
  const CliResult r = runCli({"records", "write", "w.eep"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Communication fault!"));
}

}  // namespace
}  // namespace tovral::test
