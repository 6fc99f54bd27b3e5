// tovral-cli's --verify: the write's own action reads back exactly the bytes
// it wrote, full or changed-only, and a device that does not keep a write
// fails the command (exit status 1) naming the field, row or record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "cli/WriteModeFixture.h"
#include "core/config/ConfigTables.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/records/RecordTransfer.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CliReadBack : public WriteModeTest {
 protected:
  void SetUp() override {
    WriteModeTest::SetUp();
    if (HasFatalFailure()) return;
    copyWith("s.gcf", "apn.gcf", "GCF", "e_APN", "new.apn.example");
    copyWith("c.cfc", "toggle.cfc", "CFC", "TOGGLE_MODE_CFG", "10");
    std::string records = dir->read("r.eep");
    const std::string zone2 = "01\tA2\tAlarm zone 2\r\n";
    ASSERT_NE(records.find(zone2), std::string::npos) << "the demo's record 2";
    records.replace(records.find(zone2), zone2.size(), "01\tA2\tZone 2 open\r\n");
    dir->write("message.eep", records);
  }
  static int apnAddress() { return *addressOfPosition(findEditField("e_APN")->position); }
  int toggleAddress() const {
    const TableRows rows = buildTableRows(kCommandMode, IniFile(dir->file("Vyxstr.ini")));
    for (int r = 0; r < rows.rowCount(); ++r)
      if (rows.RowNames[r] == "TOGGLE_MODE_CFG") return rows.RowAddresses[r];
    return -1;
  }
};

// After the last write the device is asked for each byte written, in the
// order written, and for nothing else: all 238 of a full settings write (not
// the 255 a read takes), the few of a changed-only one.
TEST_F(CliReadBack, ReadsBackExactlyTheBytesWritten) {
  const struct {
    const char* legend;
    std::vector<std::string> args;
    std::size_t bytes;  // 0: fewer than the full batch, whatever their number
    const char* says;
  } cases[] = {
      {"settings in full",
       {"settings", "write", "apn.gcf", "--verify"},
       238,
       "Verified: the general settings as written."},
      {"settings, only what changed",
       {"settings", "write", "apn.gcf", "--verify", "--changed-only"},
       0,
       "Verified: the general settings as written (only the "},
      {"a table cell, only what changed",
       {"table", "write", "commands", "toggle.cfc", "--changed-only", "--verify"},
       1,
       "Verified: 1 row as written (only the 1 row sent was read back)."},
      {"a record, only what changed",
       {"records", "write", "message.eep", "--changed-only", "--verify"},
       0,
       "records as written (only the "},
      {"nothing changed",
       {"settings", "write", "s.gcf", "--changed-only", "--verify"},
       0,
       "Verified: nothing needed writing, so nothing was read back."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    setMemory(original);
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = runCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> sent = written();
    if (c.bytes > 0) {
      EXPECT_EQ(sent.size(), c.bytes);
    }
    EXPECT_EQ(readAfterWriting(), sent);
    if (sent.empty()) {
      EXPECT_EQ(addressesSent(*device, "RLE").size(), 255u) << "the read alone";
    }
    EXPECT_THAT(r.err, HasSubstr(c.says));
    const Json verify = report(r)["verify"];
    EXPECT_EQ(verify["agrees"], true);
    EXPECT_EQ(verify["checked"], sent.size());
    EXPECT_EQ(verify["differences"], Json::array());
  }
}

// A device that answers a write OK but keeps its old byte: the reading back
// finds it, names what it spoils and the command fails, whether the write
// was full or only what changed.
TEST_F(CliReadBack, AWriteTheDeviceDidNotKeepFailsNamingWhatItSpoils) {
  const struct {
    const char* legend;
    std::vector<std::string> args;
    int address;
    const char* says;
    const char* key;  // of the difference in the report
  } cases[] = {
      {"a setting",
       {"settings", "write", "apn.gcf", "--verify"},
       apnAddress(),
       "verify: APN (e_APN): written \"new.apn.example\", device has \"",
       "e_APN"},
      {"a table row",
       {"table", "write", "commands", "toggle.cfc", "--verify"},
       toggleAddress(),
       "verify: row 1 TOGGLE_MODE_CFG (address ",
       "TOGGLE_MODE_CFG"},
      {"a record's message",
       {"records", "write", "message.eep", "--verify"},
       recordAddress(1) + kMessageOffset,
       "verify: record 2 message: written \"Zone 2 open\", device has \"Aone 2 open\"",
       nullptr},
  };
  for (const auto& c : cases) {
    for (const bool changedOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.legend) + (changedOnly ? ", only what changed" : ", in full"));
      setMemory(original);
      device->clearFaults();
      device->addFault({"REE", devsim::Fault::DropWrite, 1, 0, 1, 0, c.address});
      std::vector<std::string> args = {"--json"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (changedOnly) args.push_back("--changed-only");
      const CliResult r = runCli(args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_THAT(r.err, HasSubstr(c.says));
      EXPECT_THAT(r.err, Not(HasSubstr("Verified")));
      EXPECT_THAT(r.err, Not(HasSubstr("Communication fault")));
      EXPECT_EQ(device->memory(c.address), original[c.address]) << "the device kept its byte";
      EXPECT_EQ(readAfterWriting(), written());
      const Json rep = report(r);
      EXPECT_EQ(rep["end"], "verify failed");
      EXPECT_EQ(rep["verify"]["agrees"], false);
      EXPECT_EQ(rep["verify"]["checked"], written().size());
      ASSERT_EQ(rep["verify"]["differences"].size(), 1u) << rep["verify"].dump();
      if (c.key) {
        EXPECT_EQ(rep["verify"]["differences"][0]["key"], c.key);
      }
      ASSERT_EQ(rep["actions"].size(), 1u) << "the reading back is the write's own action";
      EXPECT_EQ(rep["actions"][0]["fault"]["address"], c.address);
      EXPECT_THAT(rep["actions"][0]["fault"]["why"].get<std::string>(), HasSubstr("reads back "));
    }
  }
}

// A reading back that meets a silent device: the write itself had ended
// complete, so the command says the verify failed, not the write.
TEST_F(CliReadBack, AFaultWhileReadingBackIsAFailedVerifyOfACompleteWrite) {
  setMemory(original);
  // The read pass asks for the byte once; the reading back is the second time.
  device->addFault({"RLE", devsim::Fault::NoReply, 1, 1, 1, 0, apnAddress()});
  const CliResult r =
      runCli({"--json", "settings", "write", "apn.gcf", "--changed-only", "--verify"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("General settings written from apn.gcf, only what changed"));
  EXPECT_THAT(r.err, HasSubstr("verify: Communication fault! while reading back"));
  EXPECT_THAT(r.err, Not(HasSubstr("a mix of old and new values")));
  EXPECT_EQ(report(r)["end"], "read fault");
}

// Ctrl-C while reading back: the write had ended complete and the command
// says so, with the signal's status.
TEST_F(CliReadBack, CtrlCWhileReadingBackSaysTheWriteWasComplete) {
  setMemory(original);
  devsim::FaultRule slow;
  slow.command = "RLE";
  slow.fault = devsim::Fault::Delay;
  slow.delayMs = 200;
  slow.skipFirst = 255;  // the read pass goes at full speed
  device->addFault(slow);
  CliProcess process = startCli({"settings", "write", "apn.gcf", "--changed-only", "--verify"});
  const bool readingBack = device->waitForReceived(
      [](const std::string& received) {
        const std::size_t last = received.rfind("$REE");
        return last != std::string::npos && count(received.substr(last), "$RLE") >= 1;
      },
      30000);
  EXPECT_TRUE(readingBack);
  ::kill(process.pid, SIGINT);
  const CliResult r = finishCli(process);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_THAT(r.err, HasSubstr("interrupted while verifying; the write itself had ended complete"));
  EXPECT_THAT(r.err, Not(HasSubstr("a mix of old and new values")));
  EXPECT_EQ(IniFile("apn.gcf").readString("GCF", "e_APN", ""), "new.apn.example");
  EXPECT_EQ(device->memory(apnAddress()), static_cast<std::uint8_t>('n'));
}

}  // namespace
}  // namespace tovral::test
