// The log download against the simulated device on its pseudo-terminal: what
// goes on the wire, what the memo shows, what lands in the output file, how
// replies gone wrong, time-outs, a hang-up, Stop and a failing output file
// end or steer it, and the result it returns.
#include <errno.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/logdl/LogDownload.h"
#include "core/logdl/LogDownloadAction.h"
#include "core/serial/SerialPort.h"
#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"
#include "support/LogDeviceTest.h"
#include "support/RecordingHost.h"
#include "support/RecordingLogReport.h"

namespace tovral {
namespace {

using test::framed;
using test::LogDeviceTest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The same with a checksum one too high, as the device's fault sends it.
std::string wrongChecksum(const std::string& body) {
  // framed() gives the sentence without a line end, so its last two characters are the checksum
  // digits. They are read as hex, raised by one and put back.
  std::string sentence = framed(body);
  const unsigned sum = std::stoul(sentence.substr(sentence.size() - 2), nullptr, 16);
  char digits[3];
  // The mask turns ff + 1 into 00, so the result stays two digits. They are lower case, as in the
  // download's own sentences.
  std::snprintf(digits, sizeof digits, "%02x", (sum + 1) & 0xFF);
  return sentence.substr(0, sentence.size() - 2) + digits;
}

// The checksum is the XOR of the characters between $ and *: "RDM," gives 0x77, and with '1'
// (0x31) it becomes 0x46. The digits are lower case, unlike those of the table sentences; RNM,1
// shows it with 4c.
const std::string kRdm = "$RDM,1*46";
// The four digits are the record the device is to send next, counted from 0. RGO itself carries no
// record number: the device sends the record at its position and moves on by one.
const std::string kRsa0 = "$RSA,1,0000*71";
const std::string kRgo = "$RGO,1*47";
const std::string kRnm = "$RNM,1*4c";

// True when `run` stands in `lines` as consecutive lines.
::testing::AssertionResult hasRun(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& run) {
  // The sum stands on the left so that a run longer than the memo ends the loop at once;
  // lines.size() - run.size() would wrap round to a huge number.
  for (std::size_t i = 0; i + run.size() <= lines.size(); ++i)
    if (std::equal(run.begin(), run.end(), lines.begin() + static_cast<std::ptrdiff_t>(i)))
      return ::testing::AssertionSuccess();
  // On failure the whole memo is listed, as the missing run alone would not tell where the
  // download went another way.
  std::string shown;
  for (const auto& line : lines) shown += "\n  " + line;
  return ::testing::AssertionFailure() << "not found in the memo:" << shown;
}

using RecordingReport = test::RecordingLogReport;

// Gives each test one open port, one stop event and one recording report, which all its downloads
// share. A test sets the fields, calls download() or startDownload(), and reads `result`, the
// report, the device and the file. With a worker thread, results are read after joinDownload().
class LogDownloadTest : public LogDeviceTest {
 protected:
  // A failed assertion here keeps the test body from running, but TearDown still runs; it
  // therefore copes with a port that was not opened and a worker that was not started.
  void SetUp() override {
    LogDeviceTest::SetUp();
    port = openLine();
    ASSERT_TRUE(port);
  }
  void TearDown() override {
    // A test that returned early may leave the download running. Destroying a joinable std::thread
    // ends the process, and the worker still uses the port, so it is stopped and joined before the
    // port is released.
    if (worker.joinable()) {
      stop.set();
      worker.join();
    }
    port.reset();
    LogDeviceTest::TearDown();
  }

  // Runs the download to its end on this thread; the file is named in the
  // test's directory, or as given when absolute.
  ActionResult download(int timeoutMs = kLogReplyTimeoutMs, const std::string& file = "log.txt") {
    // Only the first character decides, so `file` must not be empty. An absolute name is used as
    // it stands, which lets a test name a device node.
    const std::string path = file.front() == '/' ? file : dir->file(file);
    LogDownload logDownload(*port, stop, report, path, 1, timeoutMs);
    logDownload.setCheckBeforeErase(checkBeforeErase);
    logDownload.setGiveUpAfter(giveUpAfter);
    // Kept in the fixture as well as returned, because a caller on another thread has no return
    // value to read.
    result = logDownload.Execute();
    return result;
  }
  // Runs it on a thread of its own, for tests that step in while it runs.
  void startDownload(int timeoutMs = kLogReplyTimeoutMs) {
    // The time-out is captured by value: this function has returned long before the thread is done
    // with it.
    worker = std::thread([this, timeoutMs] { download(timeoutMs); });
  }
  // After the join the worker's writes to `result` and `report` may be read here, and the thread
  // is no longer joinable, so TearDown leaves it alone.
  void joinDownload() { worker.join(); }

  // Waits until the device has received at least n lines.
  void awaitLines(std::size_t n) {
    // Counting line feeds means that a sentence still on its way does not count. If the wait runs
    // out, the assertion leaves this helper but not the test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(device->waitForReceived(
        [&](const std::string& received) {
          return static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n')) >= n;
        },
        10000))
        << "the device received only " << device->receivedLines().size() << " lines";
  }

  // Temporary files of the file store left in the test's directory.
  std::vector<std::string> leftovers() const { return dir->storeLeftovers(); }

  std::shared_ptr<SerialPort> port;
  // Passed on by download() at each call, so a test changes it before starting. On, a Yes to the
  // erase question leads to a second reading first.
  bool checkBeforeErase = true;
  // The number of faults in a row that ends a download; with 0 it goes on however many come.
  int giveUpAfter = 0;
  // Stays set until reset, so a stop set before the start is still seen at the first wait. A test
  // that downloads again after a stop has to reset it.
  Event stop{Event::Reset::Manual};
  RecordingReport report;
  ActionResult result;
  std::thread worker;
};

TEST_F(LogDownloadTest, TwoRecordsDownloadedCheckedAndErased) {
  setRecords(2);
  // One answer for each question, in order. A test that gives none gets No, and the log stays on
  // the device.
  report.answers = {true};
  download();

  // Yes: the log is read a second time and compared with the file; it
  // agrees, and only then is the erase sent.
  EXPECT_THAT(
      report.memo,
      ElementsAre("==> " + kRdm, "<== " + framed("RDM,2"), "RecordCount=2", "==> " + kRsa0,
                  "<== " + framed("RSA,OK"), "Set Record 0", "==> " + kRgo,
                  "<== " + framed("LOG,record 0"), "==> " + kRgo, "<== " + framed("LOG,record 1"),
                  "2 records saved in " + dir->file("log.txt") + ".",
                  "Reading the log again to check the file...", "==> " + kRdm,
                  "<== " + framed("RDM,2"), "RecordCount=2", "==> " + kRsa0,
                  "<== " + framed("RSA,OK"), "Set Record 0", "==> " + kRgo,
                  "<== " + framed("LOG,record 0"), "==> " + kRgo, "<== " + framed("LOG,record 1"),
                  "The second reading agrees with the file.", "Erase...", "==> " + kRnm,
                  "<== " + framed("RNM,OK"), "Ok"));
  // Four sentences for the first reading, four for the second and one for the erase; this is the
  // count of 9 exchanges in the result.
  EXPECT_THAT(device->receivedLines(),
              ElementsAre(kRdm, kRsa0, kRgo, kRgo, kRdm, kRsa0, kRgo, kRgo, kRnm));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  // The first step comes before the count is known and so shows 0 of 0. The second reading starts
  // from a known count, hence 0 of 2 there.
  EXPECT_THAT(report.steps, ElementsAre(std::pair(0, 0), std::pair(1, 2), std::pair(2, 2)));
  EXPECT_THAT(report.checkSteps, ElementsAre(std::pair(0, 2), std::pair(1, 2), std::pair(2, 2)));
  EXPECT_THAT(report.asked, ElementsAre(0));
  EXPECT_THAT(device->log(), IsEmpty());

  EXPECT_EQ(result.kind, ActionKind::LogDownload);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.exchanges, 9);
  EXPECT_TRUE(result.log.checked);
  EXPECT_TRUE(result.log.checkAgreed);
  EXPECT_EQ(result.log.checkCount, 2);
  // Records are numbered from 1 in the result, so 0 stands for no difference found.
  EXPECT_EQ(result.log.checkDifferentAt, 0);
  EXPECT_EQ(result.log.checkFailure, "");
  EXPECT_TRUE(result.faults.empty());
  EXPECT_EQ(result.log.recordCount, 2);
  EXPECT_EQ(result.log.fetched, 2);
  EXPECT_EQ(result.log.inFile, 2);
  EXPECT_EQ(result.log.missing, 0);
  EXPECT_TRUE(result.log.eraseAsked);
  EXPECT_TRUE(result.log.eraseSent);
  EXPECT_TRUE(result.log.erased);
}

TEST_F(LogDownloadTest, AnsweringNoLeavesTheLogOnTheDevice) {
  setRecords(3);
  report.answers = {false};
  download();

  // The second reading belongs to the answer Yes: after No there is neither another RDM nor an
  // RNM.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRgo, kRgo));
  ASSERT_GE(report.memo.size(), 2u);
  EXPECT_EQ(report.memo[report.memo.size() - 2], "<== " + framed("LOG,record 2"));
  EXPECT_EQ(report.memo.back(), "3 records saved in " + dir->file("log.txt") + ".");
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1, 2}));
  EXPECT_THAT(report.asked, ElementsAre(0));
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_TRUE(result.log.eraseAsked);
  EXPECT_FALSE(result.log.eraseSent);
  EXPECT_FALSE(result.log.erased);
  EXPECT_EQ(result.log.inFile, 3);
}

// Before the erase question the memo says what the file holds now, so that
// the user knows what is safe before answering: the records saved and the
// file as it was given, or that none was saved and what became of the file.
TEST_F(LogDownloadTest, TheMemoSaysWhatWasSavedBeforeTheEraseQuestion) {
  // Needed for the name "sub dir/../log.txt", which leads to the same file as "log.txt" but must
  // appear in the memo unchanged.
  std::filesystem::create_directory(dir->file("sub dir"));
  struct Case {
    const char* legend;
    int records;
    int badFrom;  // the first record (from 0) whose reply has a wrong checksum; -1 none
    const char* file;
    bool oldFile;
    std::string says;  // %s stands for the file as given
  };
  const Case cases[] = {
      {"many", 300, -1, "log.txt", false, "300 records saved in %s."},
      {"one", 1, -1, "log.txt", false, "1 record saved in %s."},
      {"the last left out", 3, 2, "log.txt", true, "2 records saved in %s."},
      {"the name as given", 2, -1, "sub dir/../log.txt", false, "2 records saved in %s."},
      {"none, no old file", 1, 0, "log.txt", false, "No record saved; no file was written."},
      {"none, an old file", 1, 0, "log.txt", true, "No record saved; %s was left as it was."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string path = dir->file(c.file);
    // All the names lead to this one file, so removing it here gives each case the same start,
    // with an old file only where the case asks for one.
    std::filesystem::remove(dir->file("log.txt"));
    if (c.oldFile) dir->write("log.txt", "old\r\n");
    setRecords(c.records);
    device->clearFaults();
    if (c.badFrom >= 0)
      device->addFault({.command = "RGO",
                        .fault = devsim::Fault::WrongChecksum,
                        .skipFirst = c.badFrom,
                        .times = 1});
    report = RecordingReport{};
    std::vector<std::string> shownAtQuestion;
    // The memo is copied at the moment of the question. The finished memo could not show that the
    // line came before the question and not after it.
    report.onAsk = [&] { shownAtQuestion = report.memo; };
    download(kLogReplyTimeoutMs, path);

    std::string says = c.says;
    if (const std::size_t at = says.find("%s"); at != std::string::npos) says.replace(at, 2, path);
    ASSERT_EQ(report.askedLogs.size(), 1u);
    ASSERT_FALSE(shownAtQuestion.empty());
    EXPECT_EQ(shownAtQuestion.back(), says);
    EXPECT_EQ(std::count(report.memo.begin(), report.memo.end(), says), 1);
    // In the cases with a bad reply the bad record is the last one, so the records before it are
    // those in the file: badFrom 2 of 3 records leaves 2, badFrom 0 of 1 leaves none.
    EXPECT_EQ(result.log.inFile, c.badFrom >= 0 ? c.badFrom : c.records);
    EXPECT_EQ(device->log(), records) << "No: the log stays";
    if (c.badFrom == 0 && c.oldFile) {
      EXPECT_EQ(dir->read("log.txt"), "old\r\n");
    }
  }
  // Standard output, for the command line.
  EXPECT_EQ(recordsSavedLine(5, kStandardOutputName), "5 records written to standard output.");
  EXPECT_EQ(recordsSavedLine(0, kStandardOutputName), "No record saved; no file was written.");
}

TEST_F(LogDownloadTest, NoRecordsSendsNothingMoreAndDeletesTheFile) {
  setRecords(0);
  download();

  // A count of 0 ends the download at once: no position is set, nothing is fetched and no question
  // is asked.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm));
  EXPECT_THAT(report.memo, ElementsAre("==> " + kRdm, "<== " + framed("RDM,0"), "RecordCount=0"));
  EXPECT_THAT(report.steps, ElementsAre(std::pair(0, 0)));
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_FALSE(dir->exists("log.txt"));
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.exchanges, 1);
  EXPECT_EQ(result.log.recordCount, 0);
  EXPECT_FALSE(result.log.eraseAsked);
}

TEST_F(LogDownloadTest, AnExistingFileIsReplaced) {
  setRecords(1);
  // Longer than the new content, so that any remainder of the old text behind the new record would
  // show.
  dir->write("log.txt", "an older download that was much longer than this one\r\n");
  download();
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
}

TEST_F(LogDownloadTest, RecordWithWrongChecksumIsLeftOutAndTheNextOneFetched) {
  setRecords(12);
  // The eleventh record (number 10) comes with a wrong checksum.
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::WrongChecksum, .skipFirst = 10, .times = 1});
  download();

  // Record 10 is missing: a record whose checksum failed is not asked for again but passed over.
  std::vector<int> kept{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  EXPECT_EQ(dir->read("log.txt"), fileOf(kept));
  const auto lines = device->receivedLines();
  // RDM and RSA, eleven RGO for records 0 to 10, the RSA that sets record 11 and the RGO that
  // fetches it: 15 in all, with the new RSA at index 13.
  ASSERT_EQ(lines.size(), 2u + 11u + 1u + 1u);
  EXPECT_EQ(lines[13], framed("RSA,1,0011"));
  EXPECT_EQ(lines[14], kRgo);
  // The record number still advanced: the status reaches Record 12 of 12.
  EXPECT_EQ(report.steps.back(), std::pair(12, 12));
  EXPECT_TRUE(
      hasRun(report.memo, {"==> " + kRgo, "<== " + wrongChecksum("LOG,record 10"), "CheckSum Error",
                           "==> " + framed("RSA,1,0011"), "<== " + framed("RSA,OK"),
                           "Set Record 11", "==> " + kRgo, "<== " + framed("LOG,record 11")}));
  // The question tells that one record is missing from the file.
  EXPECT_THAT(report.asked, ElementsAre(1));
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.exchanges, 15);
  // The spoilt record counts as fetched but not as in the file: 12 fetched, 11 in the file, 1
  // missing.
  EXPECT_EQ(result.log.fetched, 12);
  EXPECT_EQ(result.log.inFile, 11);
  EXPECT_EQ(result.log.missing, 1);
  ASSERT_EQ(result.faults.size(), 1u);
  // Faults number the records from 1, so the record the wire calls 0010 is 11 here.
  EXPECT_EQ(result.faults[0].record, 11);
  EXPECT_EQ(result.faults[0].why, "checksum wrong");
}

TEST_F(LogDownloadTest, WrongChecksumOnTheLastRecordFetchesNothingPastTheEnd) {
  setRecords(3);
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::WrongChecksum, .skipFirst = 2, .times = 1});
  report.answers = {false};
  download();

  // After a bad checksum the position is normally set to the next record. Here that would be 0003,
  // which does not exist, so no RSA follows and the question comes next.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRgo, kRgo));
  ASSERT_GE(report.memo.size(), 2u);
  EXPECT_EQ(report.memo[report.memo.size() - 2], "CheckSum Error");
  EXPECT_EQ(report.memo.back(), "2 records saved in " + dir->file("log.txt") + ".");
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  EXPECT_THAT(report.asked, ElementsAre(1));
}

TEST_F(LogDownloadTest, TimeOutWhileFetchingFetchesTheSameRecordAgain) {
  setRecords(3);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 1, .times = 1});
  download(1000);

  // After a time-out the position is set back to the record that did not come, 0001, whereas a bad
  // checksum moves it one further. The device may have moved on although its reply was lost, so a
  // bare RGO could skip a record.
  EXPECT_THAT(device->receivedLines(),
              ElementsAre(kRdm, kRsa0, kRgo, kRgo, framed("RSA,1,0001"), kRgo, kRgo));
  EXPECT_TRUE(
      hasRun(report.memo, {"<== " + framed("LOG,record 0"), "==> " + kRgo, "Communication fault!",
                           "==> " + framed("RSA,1,0001"), "<== " + framed("RSA,OK"), "Set Record 1",
                           "==> " + kRgo, "<== " + framed("LOG,record 1")}));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1, 2}));
  EXPECT_THAT(report.asked, ElementsAre(0));
  // Gone past, on record: the download is done all the same.
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.exchanges, 7);
  ASSERT_EQ(result.faults.size(), 1u);
  // Record 0001 on the wire, counted from 1 in the result.
  EXPECT_EQ(result.faults[0].record, 2);
  EXPECT_EQ(result.faults[0].why, "no reply to " + kRgo + " within 1000 ms");
}

// NUL bytes slipped into a reply leave its checksum as it was: the count of
// twelve records would read as one, and the other eleven would be erased
// unread; a record would reach the file spoilt.
TEST_F(LogDownloadTest, NulBytesInACountOrARecordFailTheChecksum) {
  setRecords(12);
  device->addFault({.command = "RDM", .fault = devsim::Fault::NulBytes, .times = 1});
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::NulBytes, .skipFirst = 4, .times = 1});
  report.answers = {false};
  download();

  // The length is given because a string built from a plain literal would end at the first NUL: 6
  // characters, 2 NULs and 4 more make 12. The literal is split before the 2, as "\02" would be
  // read as one octal escape. The checksum 74 is right for "RDM,12", since XOR with NUL changes
  // nothing.
  EXPECT_TRUE(hasRun(
      report.memo, {"==> " + kRdm,
                    "<== " + std::string("$RDM,1\0\0"
                                         "2*74",
                                         12),
                    "CheckSum Error", "==> " + kRdm, "<== " + framed("RDM,12"), "RecordCount=12"}));
  // Record 4 is dropped like any record with a wrong checksum, and fetching goes on at record 5.
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_THAT(report.asked, ElementsAre(1));
}

TEST_F(LogDownloadTest, TimeOutAskingForTheCountAsksAgain) {
  setRecords(1);
  device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply, .times = 1});
  download(1000);

  // The count has no position to restore, so RDM is simply sent again, with no RSA in between.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRdm, kRsa0, kRgo));
  EXPECT_TRUE(hasRun(report.memo, {"==> " + kRdm, "Communication fault!", "==> " + kRdm,
                                   "<== " + framed("RDM,1"), "RecordCount=1"}));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
}

TEST_F(LogDownloadTest, TimeOutAfterEraseSetsThePositionPastTheLastRecord) {
  setRecords(2);
  checkBeforeErase = false;  // the design's own path, without the second reading
  device->addFault({.command = "RNM", .fault = devsim::Fault::NoReply, .times = 1});
  // The first Yes sends the erase that gets no reply; the No ends the download when the question
  // comes a second time.
  report.answers = {true, false};
  download(1000);

  const auto lines = device->receivedLines();
  ASSERT_GE(lines.size(), 7u);
  // Index 4 follows RDM, RSA and two RGO. The position 0002 equals the record count, that is, one
  // past the last record.
  EXPECT_EQ(lines[4], kRnm);
  EXPECT_EQ(lines[5], framed("RSA,1,0002"));
  EXPECT_EQ(lines[6], kRgo);
  EXPECT_EQ(report.asked.size(), 2u);
}

// One reply put on the line by hand, with what the file and the memo must make of it. An empty
// `firstLine` also means that CheckSum Error and one missing record are expected.
struct BadReply {
  const char* legend;
  std::string reply;      // sent in place of the device's answer to the first RGO
  std::string firstLine;  // the record's line in the file; empty when left out
  std::string memo;       // the "<== " line it gives
};

class BadReplyTest : public LogDownloadTest, public ::testing::WithParamInterface<BadReply> {};

TEST_P(BadReplyTest, IsShownAndHandled) {
  const BadReply& bad = GetParam();
  setRecords(2);
  // Silences the device for the first RGO so that the raw reply can take its place. The device's
  // position still moves on, so where the raw reply is accepted the next RGO brings record 1
  // without a new RSA.
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .times = 1});
  // Long enough for a loaded machine to deliver the reply; only the reply
  // without LF waits it out.
  startDownload(3000);
  // The reply must not be sent before the RGO is out, or it would not be the answer to that
  // request.
  awaitLines(3);  // RDM, RSA, RGO
  device->sendRaw(bad.reply);
  joinDownload();

  ASSERT_THAT(report.memo, Contains("<== " + bad.memo));
  if (bad.firstLine.empty()) {
    EXPECT_THAT(report.memo, Contains("CheckSum Error"));
    // Left out; the device is set to the record after it, which is read fine:
    // whatever came after the 255 bytes was discarded.
    EXPECT_EQ(device->receivedLines()[3], framed("RSA,1,0001"));
    EXPECT_EQ(dir->read("log.txt"), fileOf({1}));
    EXPECT_THAT(report.asked, ElementsAre(1));
  } else {
    // The download adds its own CR LF to whatever is left of the reply, so a line end that stayed
    // in the record is followed by a second one in the file.
    EXPECT_EQ(dir->read("log.txt"), bad.firstLine + "\r\n" + fileOf({1}));
    EXPECT_THAT(report.asked, ElementsAre(0));
  }
}

// 5 + 290 + 5 characters make 300. Cut at 255, the text ends after 250 of the x's, so neither the
// star nor the digits are left and the checksum cannot hold.
const std::string kLong = "$LOG," + std::string(290, 'x') + "*00\r\n";

// The checksums in the NUL and garbage cases are right for the sentence itself, yet both records
// are left out. Of "\rX\r\n" the first CR and the X go and "\r\n" stays in the record; of a lone
// "\n" nothing goes.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyTest,
    ::testing::Values(BadReply{"NulByteLeftOut", framed(std::string("LOG,a\0b", 7)) + "\r\n", "",
                               framed(std::string("LOG,a\0b", 7))},
                      BadReply{"GarbageBeforeDollar", "#@!" + framed("LOG,record 0") + "\r\n", "",
                               "#@!" + framed("LOG,record 0")},
                      BadReply{"OverLongCutTo255", kLong, "", kLong.substr(0, 255)},
                      BadReply{"WrongChecksum", "$LOG,record 0*00\r\n", "", "$LOG,record 0*00"},
                      BadReply{"OnlyFirstCrAndItsFollowerRemoved",
                               framed("LOG,record 0") + "\rX\r\n", framed("LOG,record 0") + "\r\n",
                               framed("LOG,record 0") + "\r\n"},
                      BadReply{"LoneLineFeedKept", framed("LOG,record 0") + "\n",
                               framed("LOG,record 0") + "\n", framed("LOG,record 0") + "\n"}),
    [](const auto& info) { return std::string(info.param.legend); });

TEST_F(LogDownloadTest, ReplyWithoutLineFeedTimesOutAndIsDiscarded) {
  setRecords(2);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoLineFeed, .times = 1});
  download(1000);

  // The reply came without its end, so it counts as none: the position goes back to 0000 and
  // record 0 is fetched anew. Were the unfinished text kept, it would stand in front of the reply
  // to that RSA.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRsa0, kRgo, kRgo));
  EXPECT_TRUE(hasRun(report.memo, {"==> " + kRgo, "Communication fault!", "==> " + kRsa0}));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
}

TEST_F(LogDownloadTest, NegativeCountFetchesNothing) {
  setRecords(3);
  // The device stays silent once, so that the count sent by hand below is the only reply.
  device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply, .times = 1});
  startDownload();
  awaitLines(1);
  device->sendRaw(framed("RDM,-3") + "\r\n");
  joinDownload();

  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm));
  // The memo shows 0 and not -3: parseRecordCount gives the negative number as it is, and the
  // download treats it as no records.
  EXPECT_THAT(report.memo, ElementsAre("==> " + kRdm, "<== " + framed("RDM,-3"), "RecordCount=0"));
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_FALSE(dir->exists("log.txt"));
  EXPECT_EQ(device->log(), records);
}

TEST_F(LogDownloadTest, StopWhileTheCountIsPendingDeletesTheEmptyFile) {
  setRecords(3);
  // Without `times` the rule does not run out, so the count stays pending until Stop.
  device->addFault({.command = "RDM", .fault = devsim::Fault::NoReply});
  startDownload();
  awaitLines(1);
  stop.set();
  joinDownload();

  // Stop breaks the wait itself: there is no "Communication fault!" line, as there would be after
  // a time-out.
  EXPECT_THAT(report.memo, ElementsAre("==> " + kRdm));
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_FALSE(dir->exists("log.txt"));
  EXPECT_EQ(result.end, ActionEnd::Stopped);
  EXPECT_EQ(result.exchanges, 1);
}

TEST_F(LogDownloadTest, StopSetBeforeTheStartEndsTheFirstWait) {
  setRecords(3);
  stop.set();
  download();
  // The first sentence still goes out, because Stop is noticed in the wait for a reply and not
  // before sending.
  EXPECT_THAT(report.memo, ElementsAre("==> " + kRdm));
  EXPECT_FALSE(dir->exists("log.txt"));
}

TEST_F(LogDownloadTest, StopLaterKeepsTheRecordsFetched) {
  setRecords(5);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 2});
  startDownload();
  awaitLines(5);  // RDM, RSA and three RGO, the last unanswered
  stop.set();
  joinDownload();

  // The third RGO was under way when Stop came. Its record is not in the file, but the two fetched
  // before it are saved, which is what happens unless setKeepFetchedOnStop(false) was called.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRgo, kRgo));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_EQ(result.end, ActionEnd::Stopped);
  EXPECT_EQ(result.log.inFile, 2);
  EXPECT_EQ(result.log.recordCount, 5);
}

TEST_F(LogDownloadTest, StopAsTheLastRecordArrivesAsksNothing) {
  setRecords(2);
  // The first call reports 0 of 0, where number equals count as well; without the test for count >
  // 0 the download would stop before its first record.
  report.onProgress = [&](int number, int count) {
    if (count > 0 && number == count) stop.set();
  };
  download();
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRgo));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  // All the records are in the file, yet the end is Stopped and not Done, and the erase question
  // is left out.
  EXPECT_EQ(result.end, ActionEnd::Stopped);
  EXPECT_FALSE(result.log.eraseAsked);
}

TEST_F(LogDownloadTest, HangUpEndsTheDownloadAndKeepsTheRecords) {
  setRecords(4);
  device->addFault({.command = "RGO", .fault = devsim::Fault::HangUp, .skipFirst = 1});
  download();  // returns: the worker does not spin on a dead line

  ASSERT_GE(report.memo.size(), 2u);
  EXPECT_EQ(report.memo[report.memo.size() - 2], "Communication fault!");
  EXPECT_EQ(report.memo.back(),
            "The serial line was closed by the other side; the download has ended.");
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRgo));
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}));
  EXPECT_THAT(report.asked, IsEmpty());
  // A closed line ends as Stopped although nobody pressed Stop; the fault text tells the two
  // apart. The RGO that got no answer counts as the fourth exchange.
  EXPECT_EQ(result.end, ActionEnd::Stopped);
  EXPECT_EQ(result.fault.why, "the line was closed");
  EXPECT_EQ(result.exchanges, 4);
  EXPECT_EQ(result.log.inFile, 1);
}

TEST_F(LogDownloadTest, OutputFileThatCannotBeCreatedSendsNothing) {
  setRecords(2);
  dir->write("plain-file", "x");
  // A folder that is missing and a plain file used as a folder fail with different errors, and the
  // reason shown has to begin with the system's text for each.
  const std::pair<std::string, int> cases[] = {{"no-such-dir/log.txt", ENOENT},
                                               {"plain-file/log.txt", ENOTDIR}};
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    report = RecordingReport{};
    download(kLogReplyTimeoutMs, name);
    ASSERT_EQ(report.fileErrors.size(), 1u);
    EXPECT_EQ(report.fileErrors[0].step, LogFileError::Step::Create);
    EXPECT_EQ(report.fileErrors[0].fileName, dir->file(name));
    EXPECT_THAT(report.fileErrors[0].reason, StartsWith(std::strerror(error)));
    EXPECT_THAT(report.memo, IsEmpty());
    EXPECT_THAT(report.asked, IsEmpty());
    EXPECT_EQ(result.end, ActionEnd::FileError);
    EXPECT_EQ(result.file, dir->file(name));
    EXPECT_EQ(result.fileReason, report.fileErrors[0].reason);
    EXPECT_EQ(result.exchanges, 0);
  }
  // Checked after both cases: the output file is tried before the first sentence, so a bad name
  // costs the device no traffic.
  EXPECT_EQ(device->received(), "");
}

// Not a file to replace: refused before a sentence goes out, and left as it is.
TEST_F(LogDownloadTest, OutputThatIsNoRegularFileIsRefusedAndLeftAlone) {
  setRecords(3);
  std::filesystem::create_directory(dir->file("folder.txt"));
  // A FIFO with no reader makes a plain open for writing wait, so a download that did not look at
  // the kind of file first would hang here.
  ASSERT_EQ(::mkfifo(dir->file("pipe.txt").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/null", dir->file("null.txt"));
  // "null.txt" is a link, and the reason describes what the link leads to, a device node.
  const std::pair<std::string, const char*> cases[] = {
      {"/dev/null", "it is a device node, not a regular file"},
      {"/dev/full", "it is a device node, not a regular file"},
      {"null.txt", "it is a device node, not a regular file"},
      {"folder.txt", "it is a directory, not a regular file"},
      {"pipe.txt", "it is a FIFO (named pipe), not a regular file"}};
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    report = RecordingReport{};
    download(kLogReplyTimeoutMs, name);
    ASSERT_EQ(report.fileErrors.size(), 1u);
    EXPECT_EQ(report.fileErrors[0].step, LogFileError::Step::Create);
    EXPECT_EQ(report.fileErrors[0].reason, reason);
    EXPECT_EQ(result.end, ActionEnd::FileError);
    EXPECT_EQ(result.exchanges, 0);
  }
  EXPECT_EQ(device->received(), "");
  // The names must still be what they were. Moving a finished file onto one of them would have put
  // a regular file in place of the node, the link or the FIFO.
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(dir->file("null.txt")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir->file("pipe.txt")));
}

// The disk fills up in the middle of the download (a file-size limit stands
// in for it): the download ends without erasing, and the file of the last
// download is there byte for byte, with nothing beside it.
TEST_F(LogDownloadTest, AFullDiskMidDownloadLeavesTheOldFileAndTheLog) {
  setRecords(40);
  const std::string old = "the last download\r\n";
  dir->write("log.txt", old);
  report.answers = {true};
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default the signal for passing the limit ends the process. Ignored, it lets the write fail
  // with EFBIG, which the download can report.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Just the soft limit is lowered, so it can be raised again after the run. Forty records take 10
  // lines of 18 bytes and 30 of 19, 750 in all, so the limit is met before the last one. It holds
  // for the whole process and is therefore lifted before anything is checked.
  const rlimit small{512, before.rlim_max};  // about twenty records
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  download();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previousHandler);

  ASSERT_EQ(report.fileErrors.size(), 1u);
  EXPECT_EQ(report.fileErrors[0].step, LogFileError::Step::Write);
  EXPECT_EQ(report.fileErrors[0].reason, std::strerror(EFBIG));
  EXPECT_EQ(result.end, ActionEnd::FileError);
  // inFile counts the records that went into the new file, which was not put in place: it is above
  // 0 although log.txt still has its old content.
  EXPECT_GT(result.log.inFile, 0);
  EXPECT_LT(result.log.inFile, 40);
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_FALSE(result.log.eraseSent);
  EXPECT_FALSE(result.log.fileReplaced);
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(dir->read("log.txt"), old);
  EXPECT_THAT(leftovers(), IsEmpty());
}

// An existing file stays as it was, and the memo says so, after a download
// that put no record in place; a good download replaces it.
struct KeptFileCase {
  const char* legend;
  int records;
  bool stopAtOnce;  // Stop before the count has come
  bool allBad;      // every record fails its checksum
  // The beginning of the last memo line; the test adds the part that names the file.
  const char* memo;
};

class KeptFileTest : public LogDownloadTest, public ::testing::WithParamInterface<KeptFileCase> {};

// Two downloads on one port: the first must leave the old file alone, the second must replace it.
// The second shows that the first left nothing behind that stands in the way.
TEST_P(KeptFileTest, LeavesTheFileAsItWas) {
  const KeptFileCase& c = GetParam();
  setRecords(c.records);
  const std::string old = "the last download\r\n";
  dir->write("log.txt", old);
  // A mode unlike the usual one for new files, so that the check at the end can tell whether the
  // replacing file took over the old file's mode.
  ASSERT_EQ(::chmod(dir->file("log.txt").c_str(), 0600), 0);
  if (c.stopAtOnce) stop.set();
  if (c.allBad) device->addFault({.command = "RGO", .fault = devsim::Fault::WrongChecksum});
  download();
  EXPECT_EQ(dir->read("log.txt"), old);
  EXPECT_FALSE(result.log.fileReplaced);
  EXPECT_EQ(report.memo.back(),
            std::string(c.memo) + "; \"" + dir->file("log.txt") + "\" was left as it was.");
  EXPECT_THAT(leftovers(), IsEmpty());

  // The same file after a good download. The window opens the port afresh
  // for each action; here the port stays, so a reply to the stopped
  // download's last sentence is let in and dropped first.
  device->clearFaults();
  // The event stays set by itself; without the reset the second download would end at its first
  // wait.
  stop.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  port->purge();
  setRecords(2);
  report = RecordingReport{};
  download();
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1}));
  EXPECT_TRUE(result.log.fileReplaced);
  struct stat info {};
  ASSERT_EQ(::stat(dir->file("log.txt").c_str(), &info), 0);
  // The mask drops the file type and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_THAT(leftovers(), IsEmpty());
}

// The cases are named by index because the legends hold spaces, which are not allowed in a test
// name.
INSTANTIATE_TEST_SUITE_P(Downloads, KeptFileTest,
                         ::testing::Values(KeptFileCase{"an empty device log", 0, false, false,
                                                        "The device log is empty"},
                                           KeptFileCase{"stopped before any record", 3, true, false,
                                                        "No record was downloaded"},
                                           KeptFileCase{"every record spoilt", 2, false, true,
                                                        "No record was downloaded"}),
                         [](const auto& info) { return std::to_string(info.index); });

// The command line's Ctrl-C drops what was fetched: the old file stays.
TEST_F(LogDownloadTest, AStopThatDropsWhatCameLeavesTheOldFile) {
  setRecords(5);
  const std::string old = "the last download\r\n";
  dir->write("log.txt", old);
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 2});
  // The download is built here instead of through startDownload(), as the fixture has no field for
  // setKeepFetchedOnStop.
  worker = std::thread([this] {
    LogDownload download(*port, stop, report, dir->file("log.txt"), 1);
    download.setKeepFetchedOnStop(false);
    result = download.Execute();
  });
  // RDM, RSA and three RGO: two records have come and the third is pending when Stop is set.
  awaitLines(5);
  stop.set();
  joinDownload();
  EXPECT_EQ(result.end, ActionEnd::Stopped);
  // The count still tells how many records had been written before they were dropped.
  EXPECT_EQ(result.log.inFile, 2);
  EXPECT_FALSE(result.log.fileReplaced);
  EXPECT_EQ(dir->read("log.txt"), old);
  EXPECT_EQ(report.memo.back(),
            "The download was broken off; \"" + dir->file("log.txt") + "\" was left as it was.");
  EXPECT_THAT(leftovers(), IsEmpty());
}

// Worn devices: each case spoils the reply to record 1 of three. The file
// holds what came clean, nothing glued on and nothing twice, and the download
// is unclean for the right reason.
struct WornCase {
  const char* legend;
  std::string record1;      // what the replier sends for record 1; empty: the device answers late
  std::string fileRecord1;  // its line in the file
  // The counts expected in the result. Each case raises just one of them, so a fault booked under
  // the wrong heading fails the test.
  int timeouts, strayBytes, errorReplies;
};

class WornDeviceTest : public LogDownloadTest, public ::testing::WithParamInterface<WornCase> {};

TEST_P(WornDeviceTest, LeavesAnUncleanDownloadWithWhatCameClean) {
  const WornCase& worn = GetParam();
  setRecords(3);
  constexpr int kTimeoutMs = 400;
  // The late case needs the device's own delay: at 420 ms the reply comes 20 ms after the
  // time-out, while the download is already making up for it. Record 1 must then stand in the file
  // once, not twice.
  if (worn.record1.empty()) {
    device->addFault({.command = "RGO",
                      .fault = devsim::Fault::Delay,
                      .skipFirst = 1,
                      .times = 1,
                      .delayMs = kTimeoutMs + 20});
  } else {
    // Serves RSA and RGO itself, so that the device's own log stays whole.
    auto position = std::make_shared<int>(0);
    // The position is held by a shared pointer because the replier outlives this block and may be
    // copied; all copies have to move the same position.
    device->setReplier(
        [this, position, worn](const std::string& line) -> std::optional<std::string> {
          // The prefix is 7 characters long and the record number the next 4: "$RSA,1,0002*73"
          // sets the position to 2.
          if (line.rfind("$RSA,1,", 0) == 0) {
            *position = std::stoi(line.substr(7, 4));
            return framed("RSA,OK") + "\r\n";
          }
          // No value leaves the sentence to the device itself; RDM is answered that way, with the
          // true count.
          if (line.rfind("$RGO,", 0) != 0) return std::nullopt;
          // The position moves on with each RGO, spoilt reply or not, as on the device. It is not
          // checked against the number of records, so a download that asked past the end would
          // read outside the vector.
          const int at = (*position)++;
          if (at == 1) return worn.record1;
          return framed("LOG," + records[static_cast<std::size_t>(at)]) + "\r\n";
        });
  }
  download(kTimeoutMs);  // the erase question is answered No

  // The error sentence has a right checksum and so lands in the file as record 1; it is caught by
  // the count of error replies and not by the checksum.
  EXPECT_EQ(dir->read("log.txt"), fileOf({0}) + worn.fileRecord1 + fileOf({2}));
  EXPECT_EQ(result.log.timeouts, worn.timeouts);
  // "junk" and its CR LF are 6 bytes. They are counted but do not reach the file.
  EXPECT_EQ(result.log.strayBytes, worn.strayBytes);
  EXPECT_EQ(result.log.errorReplies, worn.errorReplies);
  EXPECT_FALSE(result.log.clean);
  EXPECT_THAT(result.log.reasons, ::testing::Not(IsEmpty()));
  // The same finding must already be there when the question is asked, since the answer depends on
  // it.
  ASSERT_EQ(report.askedLogs.size(), 1u);
  EXPECT_FALSE(report.askedLogs[0].clean);
  EXPECT_EQ(device->log(), records);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WornDeviceTest,
    ::testing::Values(WornCase{"ErrorSentenceInPlaceOfARecord", framed("ERR") + "\r\n",
                               framed("ERR") + "\r\n", 0, 0, 1},
                      WornCase{"ReplyLaterThanTheTimeOut", "", framed("LOG,record 1") + "\r\n", 1,
                               0, 0},
                      WornCase{"BytesAfterTheLineFeed", framed("LOG,record 1") + "\r\njunk\r\n",
                               framed("LOG,record 1") + "\r\n", 0, 6, 0}),
    [](const auto& info) { return std::string(info.param.legend); });

// ---- the second reading before the erase ----------------------------------

int linesOf(const std::vector<std::string>& lines, const std::string& line) {
  // Counts whole lines that are equal. For kRdm a count of 2 shows that the second reading took
  // place, for kRnm a count of 0 that no erase was sent.
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST_F(LogDownloadTest, SecondReadingFindsTheErrorSentenceTakenForARecord) {
  setRecords(20);
  // Record 17 is answered once with an error sentence whose checksum holds;
  // the second reading gets the true record.
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::ErrorSentence, .skipFirst = 16, .times = 1});
  report.answers = {true};  // erased all the same, unclean as it is
  download();

  // Records 0 to 15 come before the spoilt one. The file then has the error sentence in the place
  // of record 16 and goes on with 17 to 19.
  std::vector<int> before(16);
  for (int i = 0; i < 16; ++i) before[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(dir->read("log.txt"), fileOf(before) + framed("ERR") + "\r\n" + fileOf({17, 18, 19}));
  ASSERT_EQ(report.askedLogs.size(), 1u);
  EXPECT_FALSE(report.askedLogs[0].clean);
  EXPECT_TRUE(hasRun(report.memo, {"==> " + kRgo, "<== " + framed("LOG,record 16"),
                                   "The second reading differs at record 17 of 20; the device "
                                   "log was kept."}));
  EXPECT_EQ(report.memo.back(),
            "The second reading differs at record 17 of 20; the device log was kept.");
  // The second reading ends at the first difference; records 18 to 20 are not read again.
  EXPECT_EQ(report.checkSteps.back(), std::pair(17, 20));
  EXPECT_EQ(linesOf(device->receivedLines(), kRdm), 2);
  EXPECT_EQ(linesOf(device->receivedLines(), kRnm), 0);
  EXPECT_EQ(device->log(), records);

  // The first reading ran to its end, but the user asked for an erase that was not carried out, so
  // the end is ReadFault and not Done.
  EXPECT_EQ(result.end, ActionEnd::ReadFault);
  EXPECT_EQ(result.fault.record, 17);
  EXPECT_TRUE(result.log.checked);
  EXPECT_FALSE(result.log.checkAgreed);
  EXPECT_EQ(result.log.checkCount, 20);
  EXPECT_EQ(result.log.checkDifferentAt, 17);
  EXPECT_EQ(result.log.checkFailure, "the second reading differs at record 17 of 20");
  EXPECT_FALSE(result.log.eraseSent);
  EXPECT_FALSE(result.log.erased);
}

// A sentence of another word whose checksum holds passes every test of a
// clean download; only the second reading shows it was no record.
TEST_F(LogDownloadTest, SecondReadingFindsASentenceThatPassedForARecord) {
  setRecords(3);
  // Two counters: the position starts again with each RSA, while the fetches run on through both
  // readings.
  auto position = std::make_shared<int>(0);
  auto fetches = std::make_shared<int>(0);
  device->setReplier(
      [this, position, fetches](const std::string& line) -> std::optional<std::string> {
        if (line.rfind("$RSA,1,", 0) == 0) {
          *position = std::stoi(line.substr(7, 4));
          return framed("RSA,OK") + "\r\n";
        }
        if (line.rfind("$RGO,", 0) != 0) return std::nullopt;
        const int at = (*position)++;
        // The second fetch of all is record 2 of the first reading. The second reading makes
        // fetches 4 to 6 and so gets the true records.
        if (++*fetches == 2) return framed("NAK,7") + "\r\n";
        return framed("LOG," + records[static_cast<std::size_t>(at)]) + "\r\n";
      });
  report.answers = {true};
  download();

  ASSERT_EQ(report.askedLogs.size(), 1u);
  EXPECT_TRUE(report.askedLogs[0].clean) << "by its form the download was clean";
  EXPECT_EQ(report.memo.back(),
            "The second reading differs at record 2 of 3; the device log was kept.");
  EXPECT_EQ(linesOf(device->receivedLines(), kRnm), 0);
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(result.log.checkDifferentAt, 2);
}

TEST_F(LogDownloadTest, SecondReadingFindsARecordMissingFromTheFile) {
  setRecords(3);
  // Used up in the first reading, so the second one gets the record that the file lacks.
  device->addFault(
      {.command = "RGO", .fault = devsim::Fault::WrongChecksum, .skipFirst = 1, .times = 1});
  report.answers = {true};
  download();

  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 2}));
  // The comparison knows which record was left out. Going by the lines alone it would have held
  // record 2 against the line of record 3 and reported a difference.
  EXPECT_EQ(report.memo.back(),
            "The second reading found record 2 of 3, which is not in the file; the device log was "
            "kept.");
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(result.log.checkDifferentAt, 2);
}

TEST_F(LogDownloadTest, SecondReadingThatCountsOtherwiseKeepsTheLog) {
  setRecords(3);
  // A new event is logged while the question is open.
  report.onAsk = [this] {
    // The fourth record appears between the two readings; an erase now would lose a record that
    // was never fetched.
    records.push_back("record 3");
    device->setLog(records);
  };
  report.answers = {true};
  download();

  EXPECT_TRUE(hasRun(report.memo, {"==> " + kRdm, "<== " + framed("RDM,4"), "RecordCount=4",
                                   "The second reading counts 4 records, the first 3; the device "
                                   "log was kept."}));
  EXPECT_EQ(linesOf(device->receivedLines(), kRnm), 0);
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(result.end, ActionEnd::ReadFault);
  EXPECT_EQ(result.log.checkCount, 4);
  // The counts already disagree, so no record was compared and there is no number to give.
  EXPECT_EQ(result.log.checkDifferentAt, 0);
}

// A fault of the second reading keeps the log: it is never retried into an
// agreement. Each rule counts from the second reading's first sentence of
// its command.
struct CheckFault {
  const char* legend;
  devsim::FaultRule rule;
  std::string said;  // the last memo line
  ActionEnd end;
};

// The texts of the cases below say "within 1000 ms", so they have to change together with this
// value.
constexpr int kCheckTimeoutMs = 1000;

class SecondReadingFaultTest : public LogDownloadTest,
                               public ::testing::WithParamInterface<CheckFault> {};

// The first reading runs without a fault and Yes is given, so what keeps the log is the one fault
// in the second reading.
TEST_P(SecondReadingFaultTest, KeepsTheLogAndSaysWhy) {
  const CheckFault& fault = GetParam();
  setRecords(3);
  devsim::FaultRule rule = fault.rule;
  // With 3 records the first reading sends one RDM and three RGO. A rule that skips 1 RGO thus
  // skips 4 in all and meets the fifth, which is record 2 of the second reading.
  rule.skipFirst += rule.command == "RGO" ? 3 : 1;  // past the first reading
  rule.times = 1;
  device->addFault(rule);
  report.answers = {true};
  download(kCheckTimeoutMs);

  ASSERT_EQ(report.askedLogs.size(), 1u);
  // Shows that the rule did not strike too early: the first reading had nothing to complain of
  // when the question was asked.
  EXPECT_TRUE(report.askedLogs[0].clean);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1, 2}));
  ASSERT_FALSE(report.memo.empty());
  EXPECT_EQ(report.memo.back(), fault.said);
  EXPECT_EQ(linesOf(device->receivedLines(), kRnm), 0);
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(result.end, fault.end);
  EXPECT_TRUE(result.log.checked);
  EXPECT_FALSE(result.log.checkAgreed);
  EXPECT_FALSE(result.log.eraseSent);
  EXPECT_FALSE(result.log.checkFailure.empty());
}

// `skip` counts within the second reading; the test adds the sentences of the first. The two times
// matter to the Late fault, whose reply comes after 1000 + 20 ms, just when the wait has ended.
devsim::FaultRule ruleOf(const char* command, devsim::Fault fault, int skip) {
  devsim::FaultRule rule;
  rule.command = command;
  rule.fault = fault;
  rule.skipFirst = skip;
  rule.timeoutMs = kCheckTimeoutMs;
  rule.delayMs = 20;  // Late: just past the time-out
  return rule;
}

// The record named in each text follows from the number skipped: 1 gives record 2, 2 gives record
// 3. The closed line is the one case that ends as Stopped, with the text of the first reading's
// hang-up.
INSTANTIATE_TEST_SUITE_P(
    Faults, SecondReadingFaultTest,
    ::testing::Values(
        CheckFault{"NoReply", ruleOf("RGO", devsim::Fault::NoReply, 1),
                   "The second reading got no reply at record 2 of 3 within 1000 ms; the device "
                   "log was kept.",
                   ActionEnd::ReadFault},
        CheckFault{"LateReply", ruleOf("RGO", devsim::Fault::Late, 0),
                   "The second reading got no reply at record 1 of 3 within 1000 ms; the device "
                   "log was kept.",
                   ActionEnd::ReadFault},
        CheckFault{"WrongChecksum", ruleOf("RGO", devsim::Fault::WrongChecksum, 2),
                   "The second reading got a wrong checksum at record 3 of 3; the device log was "
                   "kept.",
                   ActionEnd::ReadFault},
        CheckFault{"ErrorSentence", ruleOf("RGO", devsim::Fault::ErrorSentence, 1),
                   "The second reading got an error sentence at record 2 of 3; the device log was "
                   "kept.",
                   ActionEnd::ReadFault},
        CheckFault{"BytesAfterTheLineFeed", ruleOf("RGO", devsim::Fault::TrailingBytes, 0),
                   "The second reading got bytes outside a reply at record 1 of 3; the device log "
                   "was kept.",
                   ActionEnd::ReadFault},
        CheckFault{"CountWithWrongChecksum", ruleOf("RDM", devsim::Fault::WrongChecksum, 0),
                   "The second reading got a wrong checksum at the record count; the device log "
                   "was kept.",
                   ActionEnd::ReadFault},
        CheckFault{"HangUp", ruleOf("RGO", devsim::Fault::HangUp, 1),
                   "The serial line was closed by the other side; the download has ended.",
                   ActionEnd::Stopped}),
    [](const auto& info) { return std::string(info.param.legend); });

TEST_F(LogDownloadTest, StopDuringTheSecondReadingKeepsTheLog) {
  setRecords(3);
  // Stop is set once the first record has been compared, so the second reading is cut off before
  // records 2 and 3 could agree.
  report.onCheckProgress = [&](int number, int) {
    if (number == 1) stop.set();
  };
  report.answers = {true};
  download();

  EXPECT_EQ(report.memo.back(), "Stopped during the second reading; the device log was kept.");
  EXPECT_EQ(linesOf(device->receivedLines(), kRnm), 0);
  EXPECT_EQ(device->log(), records);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1, 2}));
  EXPECT_EQ(result.end, ActionEnd::Stopped);
  EXPECT_FALSE(result.log.eraseSent);
}

TEST_F(LogDownloadTest, WithoutTheCheckTheEraseFollowsYesAtOnce) {
  setRecords(2);
  checkBeforeErase = false;
  report.answers = {true};
  download();

  // No second RDM: the erase comes straight after the last record fetched.
  EXPECT_THAT(device->receivedLines(), ElementsAre(kRdm, kRsa0, kRgo, kRgo, kRnm));
  EXPECT_THAT(report.checkSteps, IsEmpty());
  EXPECT_THAT(device->log(), IsEmpty());
  EXPECT_TRUE(result.log.erased);
  EXPECT_FALSE(result.log.checked);
}

// The setting is read from the context's Tovral.ini as each download starts.
class LogDownloadSettingTest : public LogDeviceTest {};

TEST_F(LogDownloadSettingTest, TovralIniDecidesWhetherTheLogIsReadAgain) {
  // Section and key are found whatever their case. A value that is not a number counts as if the
  // key were missing, so a slip in the file leaves the check on.
  const std::pair<std::string, bool> cases[] = {
      {"", true},  // no key: on
      {"[Log]\r\nCheckBeforeErase=1\r\n", true},
      {"[Log]\r\nCheckBeforeErase=0\r\n", false},
      {"[log]\r\ncheckbeforeerase=0\r\n", false},
      {"[Log]\r\nCheckBeforeErase=no\r\n", true},  // not a number: the default
  };
  // The settings the fixture wrote are kept and each case is added to them afresh; otherwise the
  // [Log] sections would pile up and the first one might decide for all.
  const std::string settings = dir->read("Tovral.ini");
  for (const auto& [section, check] : cases) {
    SCOPED_TRACE(section);
    dir->write("Tovral.ini", settings + section);
    EXPECT_EQ(checkLogBeforeErase(dir->file("Tovral.ini")), check);
    setRecords(2);
    // The sentences are counted for each case, so those of the case before must go.
    device->clearTranscript();
    test::RecordingHost host;
    test::RecordingLogReport report;
    report.answers = {true};
    ActionContext context = actionContext(host);
    LogDownloadAction action(context, dir->file("log.txt"), 1);
    // The action is begun, run and ended in this order, and its result is read after the end. A
    // begin that fails leaves nothing to run.
    ASSERT_TRUE(action.begin());
    Event stop{Event::Reset::Manual};
    action.run(stop, report);
    action.end();
    EXPECT_EQ(linesOf(device->receivedLines(), kRdm), check ? 2 : 1);
    EXPECT_EQ(linesOf(device->receivedLines(), kRnm), 1);
    EXPECT_THAT(device->log(), IsEmpty());
    EXPECT_EQ(action.result().log.checked, check);
    EXPECT_TRUE(action.result().log.erased);
  }
}

// ---- runs of faults ---------------------------------------------------------

TEST_F(LogDownloadTest, TheMemoSaysNowAndThenHowManyFaultsCameInARow) {
  setRecords(3);
  // Twelve bad counts and a good one at the thirteenth try. The run passes 5 and 10 but stays
  // below 20, the next number that would be shown.
  device->addFault({.command = "RDM", .fault = devsim::Fault::WrongChecksum, .times = 12});
  download();  // the window's way: on until the device answers or Stop

  EXPECT_EQ(linesOf(report.memo, "CheckSum Error"), 12);
  EXPECT_EQ(linesOf(report.memo, "5 faults in a row"), 1);
  EXPECT_EQ(linesOf(report.memo, "10 faults in a row"), 1);
  // Any other line about a run, such as one for 6 or for 12, fails here.
  for (const std::string& line : report.memo)
    EXPECT_TRUE(line.find("in a row") == std::string::npos || line == "5 faults in a row" ||
                line == "10 faults in a row")
        << line;
  EXPECT_THAT(report.memo, Contains("RecordCount=3"));
  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.log.mostFaultsInRow, 12);
  EXPECT_EQ(dir->read("log.txt"), fileOf({0, 1, 2}));
}

// Given up after three faults in a row, as the command-line program does:
// replies that bring no count and no record count as faults too.
struct GiveUpCase {
  const char* legend;
  // A function and not a single rule, because one case needs a replier of its own.
  std::function<void(devsim::Device&)> arrange;
  std::vector<std::string> wire;
  std::string lastFault;
};

class GiveUpTest : public LogDownloadTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, EndsAsAReadFault) {
  const GiveUpCase& c = GetParam();
  setRecords(3);
  c.arrange(*device);
  giveUpAfter = 3;
  // Yes is ready on purpose: if the question were asked after all, the log would be erased and the
  // last check would fail.
  report.answers = {true};
  download(300);

  EXPECT_EQ(device->receivedLines(), c.wire);
  EXPECT_EQ(result.end, ActionEnd::ReadFault);
  EXPECT_EQ(result.fault.why, c.lastFault);
  EXPECT_EQ(result.log.mostFaultsInRow, 3);
  EXPECT_THAT(report.asked, IsEmpty());
  EXPECT_EQ(device->log(), records);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GiveUpTest,
    ::testing::Values(
        GiveUpCase{"CountWithWrongChecksums",
                   [](devsim::Device& device) {
                     // The rule has no end, so without the limit the download would go on asking
                     // for the count. The last fault names the record count, as no record was
                     // under way.
                     device.addFault({.command = "RDM", .fault = devsim::Fault::WrongChecksum});
                   },
                   {kRdm, kRdm, kRdm},
                   "record count: checksum wrong"},
        GiveUpCase{"HugeCountAndErrorSentences",
                   [](devsim::Device& device) {
                     // The largest count an int holds, with an error sentence for each record. The
                     // checksums hold, so if error sentences were not counted as faults the
                     // download would go on for 2147483647 records. No RSA stands between the
                     // RGOs, since nothing was lost and the device has moved on by itself.
                     device.setReplier([](const std::string& line) -> std::optional<std::string> {
                       if (line.rfind("$RDM", 0) == 0) return framed("RDM,2147483647") + "\r\n";
                       if (line.rfind("$RGO", 0) == 0) return framed("ERR") + "\r\n";
                       return std::nullopt;
                     });
                   },
                   {kRdm, kRsa0, kRgo, kRgo, kRgo},
                   "an error sentence in place of the record"},
        GiveUpCase{"RecordsNeverAnswered",
                   [](devsim::Device& device) {
                     // Each time-out sets the position to record 0 again, so an RSA stands before
                     // each RGO.
                     device.addFault({.command = "RGO", .fault = devsim::Fault::NoReply});
                   },
                   {kRdm, kRsa0, kRgo, kRsa0, kRgo, kRsa0, kRgo},
                   "no reply to " + kRgo + " within 300 ms"},
        GiveUpCase{"RecordsWithWrongChecksums",
                   [](devsim::Device& device) {
                     // Each bad checksum moves on by one record. The good replies to the RSA
                     // sentences in between do not start the run again; that takes a record. The
                     // third fault falls on the last record and still ends as ReadFault, not Done.
                     device.addFault({.command = "RGO", .fault = devsim::Fault::WrongChecksum});
                   },
                   {kRdm, kRsa0, kRgo, framed("RSA,1,0001"), kRgo, framed("RSA,1,0002"), kRgo},
                   "checksum wrong"}),
    [](const auto& info) { return std::string(info.param.legend); });

TEST_F(LogDownloadTest, ARecordBetweenFaultsStartsTheRunAgain) {
  setRecords(12);
  // Every other record has a wrong checksum: never two faults in a row.
  device->addFault({.command = "RGO", .fault = devsim::Fault::WrongChecksum, .everyNth = 2});
  // The lowest limit that this pattern does not reach: good and bad records alternate, so the run
  // goes 1, 0, 1, 0.
  giveUpAfter = 2;
  download();

  EXPECT_EQ(result.end, ActionEnd::Done);
  EXPECT_EQ(result.log.fetched, 12);
  EXPECT_EQ(result.log.mostFaultsInRow, 1);
}

TEST(LogDownloadText, FaultRunsAreShownAtRoundNumbers) {
  std::vector<int> shown;
  // Starts at 0 to show that no run at all is not reported, and neither are runs of 1 to 4.
  for (int n = 0; n <= 2000; ++n)
    if (isFaultRunShown(n)) shown.push_back(n);
  // From 5 on, the steps are 1, 2 and 5 times a power of ten, so the lines grow rarer as a run
  // grows longer. A run of 1000000 is still shown.
  EXPECT_EQ(shown, (std::vector<int>{5, 10, 20, 50, 100, 200, 500, 1000, 2000}));
  EXPECT_TRUE(isFaultRunShown(1000000));
  EXPECT_FALSE(isFaultRunShown(1000001));
  EXPECT_EQ(faultsInRowLine(5), "5 faults in a row");
  EXPECT_EQ(checkStatusText(3, 20), "Checking 3 of 20");
}

TEST(LogDownloadText, RecordCountIsTheDecimalBetweenCommaAndStar) {
  // Blanks and a sign before the digits are accepted and text after them is ignored, so "42abc"
  // gives 42. No digits, a blank after the sign, or a comma that is missing or comes after the
  // star gives 0; a number too large for an int gives INT_MAX. The checksum plays no part: it is
  // 00 throughout.
  const std::pair<const char*, int> cases[] = {
      {"$RDM,12*00", 12}, {"$RDM, 7*00", 7},  {"$RDM, \t3*00", 3},
      {"$RDM,+5*00", 5},  {"$RDM,-3*00", -3}, {"$RDM,42abc*00", 42},
      {"$RDM,abc*00", 0}, {"$RDM,*00", 0},    {"$RDM,1,2*00", 1},
      {"$RDM5*00", 0},    {"$RDM*00,5", 0},   {"$RDM,99999999999*00", INT_MAX},
      {"$RDM,- 4*00", 0},
  };
  for (const auto& [reply, count] : cases) EXPECT_EQ(parseRecordCount(reply), count) << reply;
}

TEST(LogDownloadText, StatusAndFileErrorLines) {
  EXPECT_EQ(recordStatusText(0, 0), "Record 0 of 0");
  EXPECT_EQ(recordStatusText(17, 250), "Record 17 of 250");
  EXPECT_EQ(
      logFileErrorLine({LogFileError::Step::Create, "x/log.txt", "No such file or directory"}),
      "The log file \"x/log.txt\" cannot be created: No such file or directory. The download "
      "has ended.");
  EXPECT_EQ(logFileErrorLine({LogFileError::Step::Write, "log.txt", "No space left on device"}),
            "The log file \"log.txt\" cannot be written: No space left on device. The download has "
            "ended.");
}

TEST(LogDownloadText, EraseQuestionTellsWhyTheDownloadIsNotCleanAndDefaultsToNo) {
  // Fills the counts first and derives the rest from them: uncleanReasons() reads the counts, and
  // the flag is set when it finds no reason.
  auto logOf = [](int count, int inFile, int timeouts, int checksums, int stray, int errors) {
    ActionResult::Log log;
    log.recordCount = count;
    log.inFile = inFile;
    log.timeouts = timeouts;
    log.checksumFailures = checksums;
    log.strayBytes = stray;
    log.errorReplies = errors;
    log.reasons = uncleanReasons(log);
    log.clean = log.reasons.empty();
    return log;
  };
  // The reasons are listed in a fixed order with singular or plural as the count needs. The
  // records in the file are mentioned only where some are missing: 2 of 3 in the second case,
  // nothing in the third, where all 3 are there.
  const std::pair<ActionResult::Log, const char*> cases[] = {
      {logOf(3, 3, 0, 0, 0, 0), ""},
      {logOf(3, 2, 0, 1, 0, 0),
       "The download was not clean (1 checksum failure; 2 of 3 records in the file). Erasing "
       "loses what is not in the file."},
      {logOf(3, 3, 2, 0, 5, 1),
       "The download was not clean (2 time-outs; 5 bytes outside a reply; 1 error sentence in "
       "place of a record). Erasing loses what is not in the file."},
  };
  for (const auto& [log, detail] : cases) {
    const MessageRequest question = eraseQuestion(log);
    EXPECT_EQ(question.text, "Erase messages?");
    EXPECT_EQ(question.title, "Question");
    EXPECT_EQ(question.icon, PromptIcon::Question);
    EXPECT_EQ(question.buttons, (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));
    // The question can be confirmed by habit, so the default must be the answer that erases
    // nothing. It is No even for a download without faults.
    EXPECT_EQ(question.defaultButton, PromptButton::No);
    EXPECT_EQ(question.detail, detail);
  }
}

}  // namespace
}  // namespace tovral
