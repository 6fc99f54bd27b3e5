// What tovral-cli does with the files it is given: outputs replaced whole
// through the file store or refused with exit status 4, "-" for standard
// output and standard input, and no temporary file left by a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "core/protocol/Sentence.h"
#include "support/DeviceFixture.h"
#include "support/OrdinaryUser.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Runs command lines of the CLI against the fixture's simulated device, then checks the exit
// status, the messages, the files in the test's directory and what the device still holds.
// CliFiles prepares that directory and a device log of three records before every test, and
// CliSignal adds a signal as the parameter. Where a file must survive, the test seeds it with the
// text below and compares it byte for byte afterwards. Where it must be replaced, a second read of
// the same device gives the expected content.
const std::string kOld = "the file as it was before\r\n";

class CliFiles : public WindowDeviceTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines after it already use dir and device.
    WindowDeviceTest::SetUp();
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
    device->loadDemo();
    // The count of three matters further down: the refusal test, the "3 records" message and the
    // "2 of 3 records" message all rest on it.
    device->setLog({"first record", "second record", "third record"});
  }
  // Temporary files of the file store left in the test's directory.
  std::vector<std::string> leftovers() const { return dir->storeLeftovers(); }
  // Builds the expected download from the same three texts that SetUp() puts in the log, each
  // framed as a "LOG," sentence. Change both places together.
  std::string logFile() const {
    return frameSentence("LOG,first record") + frameSentence("LOG,second record") +
           frameSentence("LOG,third record");
  }
};

// Every command that writes a file refuses what is no regular file, says
// which and why, exits 4 and leaves it as it is.
TEST_F(CliFiles, OutputsThatAreNoRegularFileAreRefused) {
  std::filesystem::create_directory(dir->file("folder"));
  // Opening a FIFO for writing blocks until a reader appears, and none does here, so a command
  // that opened it plainly for writing would hang instead of refusing.
  ASSERT_EQ(::mkfifo(dir->file("pipe").c_str(), 0644), 0);
  struct Case {
    std::vector<std::string> args;
    std::string path;
    const char* reason;
  };
  // Reasons are matched as substrings, so a row may give just the start of one. The row with
  // --erase gives the log size check at the end its weight: erasing despite the refusal would show
  // there. The last row fails for its missing folder, with the system's own error text.
  const Case cases[] = {
      {{"settings", "read", "/dev/null"}, "/dev/null", "it is a device node, not a regular file"},
      {{"table", "read", "commands", "/dev/null"}, "/dev/null", "it is a device node"},
      {{"records", "read", "folder"}, "folder", "it is a directory, not a regular file"},
      {{"log", "download", "pipe"}, "pipe", "it is a FIFO (named pipe), not a regular file"},
      {{"log", "download", "/dev/null", "--erase"}, "/dev/null", "it is a device node"},
      {{"settings", "read", "no-such-folder/x.gcf"},
       "no-such-folder/x.gcf",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.path);
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Cannot write " + c.path + ": " + c.reason));
    EXPECT_THAT(r.err, Not(HasSubstr(".tovral-"))) << "a message names the temporary file";
  }
  // Replacing a file by renaming another over it would turn the device node into a regular file,
  // so its type is checked again after the commands.
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(std::filesystem::is_fifo(dir->file("pipe")));
  EXPECT_TRUE(std::filesystem::is_empty(dir->file("folder")));
  EXPECT_EQ(device->log().size(), 3u) << "nothing was erased";
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(CliFiles, ALinkIsFollowedAndTheFileKeepsItsMode) {
  // Reference copy: the same settings read into an ordinary file, to compare with what arrives
  // through the link.
  ASSERT_EQ(runCli({"settings", "read", "plain.gcf"}).status, 0);
  dir->write("real.gcf", kOld);
  ASSERT_EQ(::chmod(dir->file("real.gcf").c_str(), 0600), 0);
  // The relative target is resolved from the link's own folder, so it means the real.gcf beside
  // it.
  std::filesystem::create_symlink("real.gcf", dir->file("link.gcf"));
  const CliResult r = runCli({"settings", "read", "link.gcf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir->file("link.gcf")));
  // Together with the check above, this tells following from replacing: a command that replaced
  // the link itself would leave the old text in real.gcf.
  EXPECT_EQ(dir->read("real.gcf"), dir->read("plain.gcf"));
  struct stat info {};
  ASSERT_EQ(::stat(dir->file("real.gcf").c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "the PIN stays private";
  EXPECT_THAT(leftovers(), IsEmpty());
}

// Permissions do not stop root: the commands run as an ordinary user who
// may use the device's line.
TEST_F(CliFiles, AReadOnlyFileIsRefusedAndKept) {
  dir->write("ro.gcf", kOld);
  dir->write("ro.eep", kOld);
  ASSERT_EQ(::chmod(dir->file("ro.gcf").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir->file("ro.eep").c_str(), 0444), 0);
  // Opens the device's line to every user; otherwise the command could fail there before the
  // read-only file is put to the test.
  ASSERT_EQ(::chmod(device->linePath().c_str(), 0666), 0);
  const OrdinaryUserRun run = runAsOrdinaryUser(
      [&] {
        for (const auto& args : {std::vector<std::string>{"settings", "read", "ro.gcf"},
                                 std::vector<std::string>{"records", "read", "ro.eep"}}) {
          const CliResult r = runCli(args);
          EXPECT_EQ(r.status, 4) << r.err;
          EXPECT_THAT(r.err, HasSubstr("Cannot write " + args[2] + ": Permission denied"));
        }
      },
      {.handOver = {dir->path()}});
  EXPECT_TRUE(run.passed) << run.failure;
  EXPECT_EQ(dir->read("ro.gcf"), kOld);
  EXPECT_EQ(dir->read("ro.eep"), kOld);
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(CliFiles, DashIsStandardOutputForEveryOutput) {
  ASSERT_EQ(runCli({"settings", "read", "file.gcf"}).status, 0);
  const CliResult settings = runCli({"settings", "read", "-"});
  EXPECT_EQ(settings.status, 0) << settings.err;
  EXPECT_EQ(settings.out, dir->read("file.gcf"));
  EXPECT_THAT(settings.err, HasSubstr("General settings in standard output"));
  // A file of this name would mean that the dash had been taken as a path.
  EXPECT_FALSE(dir->exists("-"));

  ASSERT_EQ(runCli({"table", "read", "events", "file.cfe"}).status, 0);
  const CliResult table = runCli({"table", "read", "events", "-"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, dir->read("file.cfe"));

  ASSERT_EQ(runCli({"records", "read", "file.eep"}).status, 0);
  const CliResult records = runCli({"records", "read", "-"});
  EXPECT_EQ(records.status, 0) << records.err;
  EXPECT_EQ(records.out, dir->read("file.eep"));

  // The log goes out once the download has ended, and is erased only after.
  const CliResult log = runCli({"log", "download", "-", "--erase"});
  EXPECT_EQ(log.status, 0) << log.err;
  EXPECT_EQ(log.out, logFile());
  EXPECT_THAT(log.err, HasSubstr("3 records in standard output; the device log was erased"));
  EXPECT_TRUE(device->log().empty());
  EXPECT_FALSE(dir->exists("-"));
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(CliFiles, DashIsStandardInputForEveryInput) {
  ASSERT_EQ(runCli({"records", "read", "before.eep"}).status, 0);
  const std::string records = "01\tA1\tfrom standard input\r\n02\tB1B2\tsecond\r\n";
  const CliResult write = runCliWithInput({"records", "write", "-"}, records);
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_THAT(write.err, HasSubstr("2 records written from standard input"));
  EXPECT_EQ(runCli({"records", "read", "-"}).out, records);

  ASSERT_EQ(runCli({"settings", "read", "device.gcf"}).status, 0);
  std::string gcf = dir->read("device.gcf");
  const std::size_t apn = gcf.find("e_APN=");
  // Without this stop, replace() would throw std::out_of_range for a missing key.
  ASSERT_NE(apn, std::string::npos);
  // Replaces key and value up to the line end, which stays. With "e_APN=abc" followed by CR LF,
  // nine characters are exchanged.
  gcf.replace(apn, gcf.find("\r\n", apn) - apn, "e_APN=apn.from.stdin");
  const CliResult diff = runCliWithInput({"settings", "diff", "-"}, gcf);
  // Status 1 reports a difference here, not a failure. The diff has to run before the write below,
  // which gives the device the same APN.
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_THAT(diff.out, HasSubstr("APN (e_APN): "));
  EXPECT_THAT(diff.out, HasSubstr("-> \"apn.from.stdin\""));
  const CliResult settings = runCliWithInput({"settings", "write", "-"}, gcf);
  EXPECT_EQ(settings.status, 0) << settings.err;
  EXPECT_THAT(runCli({"settings", "read", "-"}).out, HasSubstr("e_APN=apn.from.stdin\r\n"));

  ASSERT_EQ(runCli({"table", "read", "commands", "table.cfc"}).status, 0);
  const CliResult whole =
      runCliWithInput({"table", "write", "commands", "-"}, dir->read("table.cfc"));
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_THAT(whole.err, HasSubstr("35 rows written from standard input"));
  // The section header is there but no row follows, so the refusal is for the missing rows.
  const CliResult table = runCliWithInput({"table", "write", "commands", "-"}, "[CFC]\r\n");
  EXPECT_EQ(table.status, 4) << "a file lacking rows is refused from standard input too";
  EXPECT_THAT(table.err, HasSubstr("standard input is no .cfc file"));
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(CliFiles, AnEmptyDeviceLogLeavesTheFileAndSaysSo) {
  dir->write("log.txt", kOld);
  // Overrides the three records from SetUp().
  device->setLog({});
  const CliResult r = runCli({"log", "download", "log.txt", "--erase"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("The device log is empty; \"log.txt\" was left as it was."));
  EXPECT_EQ(dir->read("log.txt"), kOld);

  // With no earlier file to keep, the message differs and no empty file may appear.
  const CliResult none = runCli({"log", "download", "new.txt"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_THAT(none.err, HasSubstr("The device log is empty; no file was written."));
  EXPECT_FALSE(dir->exists("new.txt"));
}

// A signal in the middle of a download: the old file byte for byte, nothing
// erased, and no temporary file (only kill -9 can leave one, hidden and private).
struct SignalCase {
  int signal;
  int status;  // the exit status; -1: ended by the signal
  bool temporaryLeft;
};

class CliSignal : public CliFiles, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CliSignal, DuringADownloadLeavesTheOldFile) {
  const SignalCase& c = GetParam();
  dir->write("log.txt", kOld);
  // Two records come, then the device goes quiet.
  device->addFault({.command = "RGO", .fault = devsim::Fault::NoReply, .skipFirst = 2});
  CliProcess process = startCli({"log", "download", "log.txt", "--erase"});
  ASSERT_GT(process.pid, 0);
  // Waits for the third "$RGO" request: two records have then been answered and the third is
  // outstanding, which is the state the "2 of 3" message describes. A signal sent earlier could
  // meet a smaller count. The search resumes one character past each match, so none is counted
  // twice.
  ASSERT_TRUE(device->waitForReceived(
      [](const std::string& received) {
        std::size_t n = 0;
        for (std::size_t at = received.find("$RGO"); at != std::string::npos;
             at = received.find("$RGO", at + 1))
          ++n;
        return n >= 3;
      },
      10000));
  ASSERT_EQ(::kill(process.pid, c.signal), 0);
  const CliResult r = finishCli(process, 20000);
  EXPECT_EQ(r.status, c.status) << r.err;
  // A positive status means the process ended by its own exit and could still report; the cases
  // with -1 have no message to check.
  if (c.status > 0) {
    EXPECT_THAT(r.err, HasSubstr(std::string(c.signal == SIGTERM ? "terminated" : "interrupted") +
                                 " after 2 of 3 records; log.txt was left as it was; the device "
                                 "log was kept"));
  }
  EXPECT_EQ(dir->read("log.txt"), kOld);
  EXPECT_EQ(device->log().size(), 3u);
  const std::vector<std::string> left = leftovers();
  if (!c.temporaryLeft) {
    EXPECT_THAT(left, IsEmpty());
    return;
  }
  ASSERT_EQ(left.size(), 1u);
  // The leading dot hides the temporary file, and the target's name in it shows which output it
  // belonged to.
  EXPECT_THAT(left[0], StartsWith(".log.txt.tovral-"));
  struct stat info {};
  ASSERT_EQ(::stat(dir->file(left[0]).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The statuses follow the shell's convention of 128 plus the signal number: 128 + 15 = 143 for
// SIGTERM and 128 + 2 = 130 for SIGINT. SIGHUP ends the process as a signal death, yet the
// temporary file must be gone. SIGKILL cannot be caught, so no clean-up can run. The last argument
// names each case by its abbreviation, such as TERM.
INSTANTIATE_TEST_SUITE_P(
    Signals, CliSignal,
    ::testing::Values(SignalCase{SIGTERM, 143, false}, SignalCase{SIGINT, 130, false},
                      SignalCase{SIGHUP, -1, false}, SignalCase{SIGKILL, -1, true}),
    [](const auto& info) { return std::string(sigabbrev_np(info.param.signal)); });

}  // namespace
}  // namespace tovral::test
