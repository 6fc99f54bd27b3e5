// tovral-cli's log download, ports and usage against the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "core/logdl/LogDownload.h"
#include "core/protocol/Sentence.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// tovral-cli reads Tovral.ini from its working directory: the test directory.
class CliLog : public WindowDeviceTest {
 protected:
  // Most tests below count on exactly these three records, in this order. Those that need others
  // replace them with setLog.
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->setLog({"first record", "second record", "third record"});
  }
};

// The file holds whole sentences as they come over the line, with "LOG," and checksum, not the
// bare record texts; expected is built with frameSentence for that reason.
TEST_F(CliLog, DownloadsEveryRecordAndKeepsTheLogWithoutErase) {
  const CliResult r = runCli({"log", "download", "log.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const char* record : {"first record", "second record", "third record"})
    expected += frameSentence(std::string("LOG,") + record);
  EXPECT_EQ(dir->read("log.txt"), expected);
  EXPECT_EQ(device->log().size(), 3u);
  EXPECT_THAT(r.err, HasSubstr("the device log was kept"));
  // The log's size shows that nothing was erased; this shows that the last sentence sent was no
  // erase request.
  EXPECT_EQ(device->receivedLines().back().find("$RNM"), std::string::npos);
}

// Three downloads with --erase: a good one that empties the log, one with a spoiled record, and
// one whose file cannot be created. Only the first may send $RNM.
TEST_F(CliLog, EraseOnlyWhenEveryRecordIsInTheFile) {
  const CliResult ok = runCli({"--verbose", "log", "download", "log.txt", "--erase"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(device->log().empty());
  // The erase as it goes over the line. Its checksum is the exclusive or of the characters between
  // $ and *: for "RNM,1" that is 4c.
  EXPECT_THAT(ok.err, HasSubstr("==> $RNM,1*4c"));
  EXPECT_THAT(ok.err, HasSubstr("the device log was erased"));
  // The file named as given, before the erase is decided on.
  const std::size_t saved = ok.err.find("\n3 records saved in log.txt.\n");
  ASSERT_NE(saved, std::string::npos) << ok.err;
  // Positions in the captured text stand for order in time: the file is reported as saved before
  // the second reading begins.
  EXPECT_LT(saved, ok.err.find("Reading the log again"));

  // A record with a bad checksum is not in the file: the log stays.
  device->setLog({"one", "two"});
  // The good run above did send $RNM. Left in the transcript, it would be found by the loop at the
  // end of this test.
  device->clearTranscript();
  devsim::FaultRule bad;
  bad.command = "RGO";
  bad.fault = devsim::Fault::WrongChecksum;
  // One spoiled reply is enough to hold the erase back, although the other record arrives whole.
  bad.times = 1;
  device->addFault(bad);
  const CliResult missing = runCli({"log", "download", "log2.txt", "--erase"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("wrong checksum"));
  EXPECT_EQ(device->log().size(), 2u);

  // A file that cannot be written: nothing is erased either.
  const CliResult unwritable = runCli({"log", "download", "no-such-dir/log.txt", "--erase"});
  // Status 4 stands for a file error, apart from the 1 that a fault in the exchange with the
  // device gives.
  EXPECT_EQ(unwritable.status, 4);
  EXPECT_THAT(unwritable.err, HasSubstr("no-such-dir/log.txt"));
  EXPECT_EQ(device->log().size(), 2u);
  // The transcript now covers both failed runs, as it was not cleared between them.
  for (const auto& line : device->receivedLines())
    EXPECT_EQ(line.find("$RNM"), std::string::npos) << line;
}

TEST_F(CliLog, AnEraseTheDeviceDoesNotConfirmIsNotReportedAsErased) {
  // A worn device answers the erase with an error sentence whose checksum
  // holds, and erases nothing.
  device->setReplier([](const std::string& line) -> std::optional<std::string> {
    // rfind with position 0 can match only at the start, so this is a prefix test. Returning a
    // string replaces the device's reply; nullopt leaves the sentence to the device.
    if (line.rfind("$RNM", 0) == 0) return frameSentence("ERR");
    return std::nullopt;
  });
  const CliResult r = runCli({"log", "download", "log.txt", "--erase"});
  // The download itself succeeded and its file stays, yet the command fails, because the erase
  // that was asked for did not happen.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("did not confirm the erase"));
  EXPECT_THAT(r.err, Not(HasSubstr("was erased")));
  EXPECT_EQ(device->log().size(), 3u);
  EXPECT_EQ(dir->read("log.txt"), frameSentence("LOG,first record") +
                                      frameSentence("LOG,second record") +
                                      frameSentence("LOG,third record"))
      << "what was downloaded stays in the file";
}

// A worn device spoils the reply to the second record; --erase keeps the log
// and says why.
struct WornCliCase {
  // Also the name of the test instance, so it may hold only letters and digits, no spaces.
  const char* legend;
  std::string second;  // the reply in its place; empty: the device answers it late
  const char* reason;
};

// Takes its SetUp from CliLog, so each case starts with a device of its own and the three records.
class CliLogWorn : public CliLog, public ::testing::WithParamInterface<WornCliCase> {};

// Spoils the second record in one of two ways, a late reply or another text in its place, and
// expects the same outcome: status 1, the reason named, and no erase sent.
TEST_P(CliLogWorn, EraseKeepsTheLogAfterAnUncleanDownload) {
  const WornCliCase& worn = GetParam();
  // A copy taken before the run, both to serve replies from and to compare the log with
  // afterwards.
  const std::vector<std::string> records = device->log();
  if (worn.second.empty()) {
    // Skips the first RGO and delays just the second, by 20 ms more than the program waits for a
    // log reply.
    device->addFault({.command = "RGO",
                      .fault = devsim::Fault::Delay,
                      .skipFirst = 1,
                      .times = 1,
                      .delayMs = kLogReplyTimeoutMs + 20});
  } else {
    // Serves RSA and RGO itself; the device's own log stays as it is.
    auto position = std::make_shared<int>(0);
    // The counter is shared through a pointer, so the lambda can change it without being mutable,
    // and it lives as long as the replier does.
    device->setReplier(
        [position, records, worn](const std::string& line) -> std::optional<std::string> {
          // The prefix is seven characters long and the record number is the four digits after it,
          // counted from 0: "$RSA,1,0002" sets the position to 2, and the next RGO gets the third
          // record.
          if (line.rfind("$RSA,1,", 0) == 0) {
            *position = std::stoi(line.substr(7, 4));
            return frameSentence("RSA,OK");
          }
          // Sentences other than RSA and RGO go to the device itself. It still answers the record
          // count, and an erase would reach the real log and show in the checks below.
          if (line.rfind("$RGO,", 0) != 0) return std::nullopt;
          // The position moves on before the reply is chosen, so the spoiled reply uses up the
          // second record's place and the next RGO gets the third.
          const int at = (*position)++;
          if (at == 1) return worn.second;
          return frameSentence("LOG," + records[static_cast<std::size_t>(at)]);
        });
  }
  const CliResult r = runCli({"log", "download", "log.txt", "--erase"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("not clean"));
  EXPECT_THAT(r.err, HasSubstr(worn.reason));
  EXPECT_THAT(r.err, HasSubstr("the device log was kept"));
  // Checked from both sides: the log is unchanged, and the loop below shows that no erase was even
  // tried.
  EXPECT_EQ(device->log(), records);
  for (const auto& line : device->receivedLines())
    EXPECT_EQ(line.find("$RNM"), std::string::npos) << line;
}

// The last case sends a correct sentence with "junk" and its CR LF behind it, which makes the 6
// bytes outside a reply. The late case leaves the reply empty, which selects the delay in the test
// body.
INSTANTIATE_TEST_SUITE_P(
    Replies, CliLogWorn,
    ::testing::Values(WornCliCase{"ErrorSentenceInPlaceOfARecord", frameSentence("ERR"),
                                  "1 error sentence in place of a record"},
                      WornCliCase{"ReplyLaterThanTheTimeOut", "", "1 time-out"},
                      WornCliCase{"BytesAfterTheLineFeed",
                                  frameSentence("LOG,second record") + "junk\r\n",
                                  "6 bytes outside a reply"}),
    [](const auto& info) { return std::string(info.param.legend); });

// The same error sentence as in the first worn case, but made by the device's own fault rule, so
// the device and not a replier keeps track of the position.
TEST_F(CliLog, EraseAfterAnErrorSentenceKeepsEveryRecordOnTheDevice) {
  const std::vector<std::string> records = device->log();
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::ErrorSentence, .skipFirst = 1, .times = 1});
  const CliResult r = runCli({"log", "download", "log.txt", "--erase"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("1 error sentence in place of a record"));
  EXPECT_THAT(r.err, HasSubstr("the device log was kept"));
  EXPECT_EQ(device->log(), records);
  for (const auto& line : device->receivedLines())
    EXPECT_EQ(line.find("$RNM"), std::string::npos) << line;
}

// A sentence of another word whose checksum holds passes for a record: the
// download looks clean, and only the second reading, which --erase always
// makes (whatever Tovral.ini says), finds the true record.
TEST_F(CliLog, EraseReadsTheLogAgainAndKeepsItWhereItDiffers) {
  // Appended to the existing text, so that the port settings in it stay in force.
  dir->write("Tovral.ini", dir->read("Tovral.ini") + "[Log]\r\nCheckBeforeErase=0\r\n");
  const std::vector<std::string> records = device->log();
  auto position = std::make_shared<int>(0);
  // Counts fetches over the whole run, whereas position is set anew by each RSA. This is what lets
  // the two readings get different answers for the same record.
  auto fetches = std::make_shared<int>(0);
  device->setReplier(
      [position, fetches, records](const std::string& line) -> std::optional<std::string> {
        if (line.rfind("$RSA,1,", 0) == 0) {
          *position = std::stoi(line.substr(7, 4));
          return frameSentence("RSA,OK");
        }
        if (line.rfind("$RGO,", 0) != 0) return std::nullopt;
        const int at = (*position)++;
        // Fetch 2 is record 2 of the first reading. The second reading goes on from fetch 4, so
        // the same record comes as fetch 5 and is served true, and the two differ there.
        if (++*fetches == 2) return frameSentence("NAK,7");
        return frameSentence("LOG," + records[static_cast<std::size_t>(at)]);
      });
  const CliResult r = runCli({"--verbose", "log", "download", "log.txt", "--erase"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the second reading differs at record 2 of 3"));
  EXPECT_THAT(r.err, HasSubstr("the device log was kept"));
  // The false sentence has a correct checksum, so the first reading counted no fault; the
  // comparison alone holds the erase back.
  EXPECT_THAT(r.err, Not(HasSubstr("not clean")));
  EXPECT_EQ(device->log(), records);
  int counts = 0;
  for (const auto& line : device->receivedLines()) {
    EXPECT_EQ(line.find("$RNM"), std::string::npos) << line;
    // RDM asks for the number of records; 46 is the exclusive or of the characters "RDM,1".
    if (line == "$RDM,1*46") ++counts;
  }
  EXPECT_EQ(counts, 2) << "the count is asked once for each reading";
}

// Replies that bring no count: asked three times, then the download ends.
TEST_F(CliLog, ACountThatKeepsFailingItsChecksumEndsTheDownload) {
  // No number of times is set: the test relies on the fault lasting through all three requests.
  device->addFault({.command = "RDM", .fault = devsim::Fault::WrongChecksum});
  const CliResult r = runCli({"log", "download", "log.txt", "--erase"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the device's replies make no progress (3 faults in a row, the "
                               "last: record count: checksum wrong)"));
  // Three sentences in all, the three requests for the count. Without a count, no record is
  // fetched and no erase is sent.
  EXPECT_EQ(device->receivedLines().size(), 3u);
  EXPECT_EQ(device->log().size(), 3u);
  EXPECT_FALSE(dir->exists("log.txt"));
}

// The counterpart of the test above: no reply at all instead of bad ones, which gives a message of
// its own.
TEST_F(CliLog, ASilentDeviceEndsWithACommunicationFault) {
  devsim::FaultRule silent;
  silent.command = "RDM";
  silent.fault = devsim::Fault::NoReply;
  device->addFault(silent);
  const CliResult r = runCli({"log", "download", "log.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("does not answer"));
  EXPECT_FALSE(dir->exists("log.txt")) << "an empty file is not left behind";
}

TEST_F(CliLog, PortChoiceAndItsFailures) {
  // --port with a device path overrides Tovral.ini's choice.
  writeSettings(2);
  const CliResult byPath = runCli({"--port", device->linePath(), "log", "download", "a.txt"});
  EXPECT_EQ(byPath.status, 0) << byPath.err;

  // A well-formed path that cannot be opened is a port failure, status 3, with the reason printed
  // after the path.
  const CliResult missing = runCli({"--port", "/dev/no-such-tty", "log", "download", "b.txt"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_THAT(missing.err, HasSubstr("/dev/no-such-tty can not be open!"));
  EXPECT_THAT(missing.err, HasSubstr("Reason:"));

  // This replaces the whole file. Neither Com=0 nor the command line names a port now, and the
  // message has to point to the option that would.
  dir->write("Tovral.ini", "[Port]\r\nCom=0\r\n");
  const CliResult off = runCli({"log", "download", "c.txt"});
  EXPECT_EQ(off.status, 3);
  EXPECT_THAT(off.err, HasSubstr("--port"));
}

// Mistakes found in the command line itself, all with status 2. "Com9" is turned down here as a
// value that --port does not take, unlike a device path that fails only when it is opened.
TEST_F(CliLog, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "no command"},
      {{"log"}, "log download FILE"},
      {{"log", "fetch"}, "unknown command 'fetch'"},
      {{"lgo", "download"}, "unknown command 'lgo'; did you mean 'log'?"},
      {{"log", "download"}, "missing argument"},
      {{"log", "download", "a", "b"}, "unexpected argument 'b'"},
      {{"log", "download", "a", "--force"}, "unknown option '--force'"},
      {{"log", "download", "a", "--erse"}, "did you mean '--erase'?"},
      {{"--port", "Com9", "ports"}, "--port takes"},
      {{"--baud", "fast", "ports"}, "--baud takes"},
      {{"--frobnicate", "ports"}, "unknown option"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_THAT(r.err, HasSubstr(c.says));
  }
  // Help wins over the missing FILE, which alone would be a usage error, and it goes to standard
  // output instead of standard error.
  const CliResult help = runCli({"log", "download", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tovral-cli"));
  EXPECT_THAT(help.out, HasSubstr("--erase"));
}

// Two processes share one directory and one Tovral.ini, each with a simulated device of its own;
// neither may fetch or erase the other's records.
TEST_F(CliLog, TwoUnitsOnABenchAtOnce) {
  devsim::Device second;
  second.start();
  second.setLog({"unit two, record one", "unit two, record two"});
  // Com1 and Com2 are mapped to the two devices' lines, whose paths are known only once both
  // devices run.
  dir->write("Tovral.ini", "[Port]\r\nCom=1\r\n[Devices]\r\nCom1=" + device->linePath() +
                               "\r\nCom2=" + second.linePath() + "\r\n");
  // Both are started before either is waited for. A finishCli between the two starts would run
  // them one after the other and test nothing shared.
  CliProcess one = startCli({"--port", "Com1", "log", "download", "one.txt", "--erase"});
  CliProcess two = startCli({"--port", "Com2", "log", "download", "two.txt", "--erase"});
  const CliResult r1 = finishCli(one), r2 = finishCli(two);
  EXPECT_EQ(r1.status, 0) << r1.err;
  EXPECT_EQ(r2.status, 0) << r2.err;
  EXPECT_EQ(dir->read("one.txt"), frameSentence("LOG,first record") +
                                      frameSentence("LOG,second record") +
                                      frameSentence("LOG,third record"));
  // The commas inside these records must come through as text, though the comma also separates the
  // fields of a sentence.
  EXPECT_EQ(dir->read("two.txt"),
            frameSentence("LOG,unit two, record one") + frameSentence("LOG,unit two, record two"));
  EXPECT_TRUE(device->log().empty());
  EXPECT_TRUE(second.log().empty());
}

// Com1 shows the simulated device's line and carries the star; Com2 has a blank in its place. Com
// numbers begin at 1 and ttyS numbers at 0, so Com2 stands for ttyS1.
TEST_F(CliLog, PortsShowWhatTheComNumbersStandFor) {
  const CliResult r = runCli({"ports"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("Com1* " + device->linePath()));
  EXPECT_THAT(r.out, HasSubstr("Com2  /dev/ttyS1"));
}

}  // namespace
}  // namespace tovral::test
