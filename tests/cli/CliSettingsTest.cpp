// tovral-cli's settings commands against the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/GeneralSettingsForm.h"
#include "core/config/SettingsImage.h"
#include "core/files/IniFile.h"
#include "support/DeviceFixture.h"
#include "support/MemoEnd.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "support/ScriptedSettingsEditor.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// tovral-cli reads Tovral.ini from its working directory: the test directory.
class CliSettings : public WindowDeviceTest {
 protected:
  // The base SetUp goes first because the next lines use the device it leaves behind. The demo is
  // loaded before the read, so device.gcf holds the demo settings and serves the tests as the file
  // that agrees with the device. If the ASSERT fails here, GoogleTest skips the test body.
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
    ASSERT_EQ(runCli({"settings", "read", "device.gcf"}).status, 0);
  }
  // device.gcf with some keys replaced.
  void writeChanged(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
    // Copying the whole file first keeps the keys that are not named equal to the device's values.
    // The bare name reaches the same file through IniFile because the test directory is the
    // working directory.
    dir->write(name, dir->read("device.gcf"));
    IniFile file(name);
    for (const auto& [key, value] : keys) file.writeString("GCF", key, value);
  }
  std::vector<std::uint8_t> memory() const {
    std::vector<std::uint8_t> bytes;
    for (int a = 0; a < devsim::kMemorySize; ++a) bytes.push_back(device->memory(a));
    return bytes;
  }
  // Splits on '\n' and drops that character. Text after the last newline is left out, so "a\nb"
  // gives just "a", and empty text gives an empty list.
  std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      found.push_back(text.substr(start, end - start));
    return found;
  }
};

TEST_F(CliSettings, WriteGivesTheDeviceWhatTheWindowFlowGivesIt) {
  writeChanged("new.gcf", {{"e_APN", "new.apn.example"}, {"e_TT", "42"}, {"e_z24", "5"}});
  const std::vector<std::uint8_t> before = memory();
  // SetUp's read has already left lines in the transcript; if they stayed, cliWire would hold them
  // and could not match the window flow's lines.
  device->clearTranscript();
  const CliResult r = runCli({"settings", "write", "new.gcf"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> cliWire = device->receivedLines();
  const std::vector<std::uint8_t> afterCli = memory();
  // Guards the comparison below: two runs that both wrote nothing would agree as well.
  EXPECT_NE(afterCli, before);

  // The same file through the window's flow, as Load and OK would apply it.
  for (int a = 0; a < devsim::kMemorySize; ++a) device->setMemory(a, before[a]);
  device->clearTranscript();
  ScriptedPrompts prompts;
  RecordingHost host;
  // The lambda stands in for the user's edits by filling the form from new.gcf, and Confirm then
  // plays the OK button.
  ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Confirm,
                                [](GeneralSettingsForm& f) { loadGcf(IniFile("new.gcf"), f); });
  ActionContext context = actionContext(host, &prompts);
  context.keepAliveIntervalMs = kKeepAliveIntervalMs;  // as tovral-cli has it
  const ActionResult windowFlow = runGeneralSettings(context, editor);
  EXPECT_EQ(windowFlow.end, ActionEnd::Done);
  EXPECT_EQ(verdictLine(host.memo, windowFlow), "Ok");
  EXPECT_EQ(memory(), afterCli);
  EXPECT_EQ(device->receivedLines(), cliWire);
}

TEST_F(CliSettings, AFaultSaysWhereAndEndsWithStatusOne) {
  // The address is given twice, as a number for the simulator and as text in says, so both must
  // change together.
  struct Case {
    const char* command;
    devsim::Fault fault;
    int address;
    std::vector<std::string> args;
    const char* says;
  };
  writeChanged("new.gcf", {{"e_APN", "other.apn"}});
  const Case cases[] = {
      {"RLE",
       devsim::Fault::NoReply,
       0x58,
       {"settings", "read", "out.gcf"},
       "reading, address 0x58: no reply within 1000 ms"},
      {"RLE",
       devsim::Fault::WrongChecksum,
       0x4A,
       {"settings", "diff", "new.gcf"},
       "reading, address 0x4A: checksum wrong"},
      {"REE",
       devsim::Fault::NoReply,
       0x98,
       {"settings", "write", "new.gcf"},
       "writing, address 0x98: no reply within 1000 ms"},
  };
  for (const Case& c : cases) {
    device->clearFaults();
    addFault(c.command, c.fault, c.address, 0, 1);
    const CliResult r = runCli(c.args);
    // diff keeps 1 for "differs", as diff(1) does.
    EXPECT_EQ(r.status, c.args[1] == "diff" ? 5 : 1) << c.says << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(std::string("Communication fault! ") + c.says));
  }
  EXPECT_FALSE(dir->exists("out.gcf")) << "a failed read leaves no file";
}

TEST_F(CliSettings, DiffListsExactlyTheChangedFields) {
  writeChanged("new.gcf", {{"e_APN", "other.apn"}, {"e_TT", "42"}});
  const CliResult r = runCli({"settings", "diff", "new.gcf"});
  ASSERT_EQ(r.status, 1) << r.err;
  // The old values come from the file SetUp read, so the expected lines follow the demo data. The
  // device's value stands left of the arrow and the file's right of it.
  const std::string apn = IniFile("device.gcf").readString("GCF", "e_APN", "");
  const std::string tt = IniFile("device.gcf").readString("GCF", "e_TT", "");
  EXPECT_THAT(lines(r.out), UnorderedElementsAre("Test time value (e_TT): \"" + tt + "\" -> \"42\"",
                                                 "APN (e_APN): \"" + apn + "\" -> \"other.apn\""));
  // A diff may send reads but no $REE line, the command that writes memory. The transcript is not
  // cleared first, so SetUp's read is held to this too.
  for (const auto& line : device->receivedLines()) EXPECT_FALSE(line.starts_with("$REE")) << line;
  const CliResult same = runCli({"settings", "diff", "device.gcf"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
}

// A text field the device holds can carry terminal controls: diff, verify
// and refusals show them escaped, so the device cannot drive the terminal.
TEST_F(CliSettings, DeviceTextReachesTheTerminalEscaped) {
  const std::string apn = IniFile("device.gcf").readString("GCF", "e_APN", "");
  const std::string planted = "\x1b]0;pwned\x07";
  const std::string apnAt0 = "APN (e_APN): \"\\x1B]0;pwned\\x07\"";
  // Runs one step past the text: its 10 characters go to positions 24 to 33, and i == 10 puts a
  // zero at position 34, so nothing left of a longer old APN follows it. Each position is turned
  // into an address on its own, with no assumption that addresses are consecutive.
  for (std::size_t i = 0; i <= planted.size(); ++i)
    device->setMemory(*addressOfPosition(24 + static_cast<int>(i)),
                      i < planted.size() ? static_cast<std::uint8_t>(planted[i]) : 0);
  const CliResult diff = runCli({"--verbose", "settings", "diff", "device.gcf"});
  ASSERT_EQ(diff.status, 1) << diff.err;
  EXPECT_THAT(lines(diff.out), ::testing::Contains(apnAt0 + " -> \"" + apn + "\""));
  for (const std::string* text : {&diff.out, &diff.err}) {
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
    EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
  }

  // A verify that finds the device's text in place of the file's.
  writeChanged("new.gcf", {{"e_APN", "new.apn"}});
  // Position 24 holds the planted 0x1B. With the write of 'n' from "new.apn" dropped, that byte
  // stays in front of the new text, so the mismatch verify reports contains a control character to
  // escape.
  device->addFault({"REE", devsim::Fault::DropWrite, 1, 0, 1, 0, *addressOfPosition(24)});
  const CliResult verify = runCli({"--verbose", "settings", "write", "new.gcf", "--verify"});
  EXPECT_EQ(verify.status, 1) << verify.err;
  EXPECT_THAT(verify.err, HasSubstr("APN (e_APN): written"));
  EXPECT_EQ(verify.err.find('\x1b'), std::string::npos) << verify.err;
  EXPECT_EQ(verify.err.find('\x07'), std::string::npos) << verify.err;
}

TEST_F(CliSettings, VerifyCatchesAWriteTheDeviceDropped) {
  writeChanged("new.gcf", {{"e_APN", "dropped.apn"}});
  // The first byte of the APN text is dropped once.
  const EditField* apn = findEditField("e_APN");
  ASSERT_NE(apn, nullptr);
  device->addFault(
      {"REE", devsim::Fault::DropWrite, 1, 0, 1, 0, *addressOfPosition(apn->position)});
  const CliResult r = runCli({"settings", "write", "new.gcf", "--verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("verify: APN (e_APN): written \"dropped.apn\""));
  // The fault was good for one write, so the same command now succeeds, which ties the first
  // failure to the dropped byte and not to the file.
  EXPECT_EQ(runCli({"settings", "write", "new.gcf", "--verify"}).status, 0);
}

TEST_F(CliSettings, AFileThatFailsTheDialogsChecksIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* key;
    const char* value;
    const char* says;
  };
  const Case cases[] = {
      {"e_TT", "0", "e_TT \"0\""},
      {"e_Rt", "70000", "e_Rt \"70000\""},
      {"e_APN", "an.apn.name.that.is.far.too.long.for.its.field.example", "characters"},
  };
  for (const Case& c : cases) {
    // bad.gcf is rebuilt from device.gcf in each round, so it holds one bad value at a time and
    // the refusal can be put down to that key.
    writeChanged("bad.gcf", {{c.key, c.value}});
    device->clearTranscript();
    const CliResult r = runCli({"settings", "write", "bad.gcf"});
    EXPECT_EQ(r.status, 4) << c.key;
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_THAT(r.err, HasSubstr("nothing was written"));
    EXPECT_TRUE(device->receivedLines().empty()) << "refused before the line was opened";
  }
  // A file without the [GCF] section and a file that does not exist both end with 4, which keeps
  // bad input apart from the 1 that diff gives for differences.
  dir->write("not.gcf", "[CFC]\r\nX=1\r\n");
  EXPECT_EQ(runCli({"settings", "write", "not.gcf"}).status, 4);
  EXPECT_EQ(runCli({"settings", "diff", "missing.gcf"}).status, 4);
}

}  // namespace
}  // namespace tovral::test
