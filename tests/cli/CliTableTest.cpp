// tovral-cli's table commands against the simulated device: the same traffic
// as the window's table action, files as the dialog writes them, --verify.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliRunner.h"
#include "core/config/ConfigTables.h"
#include "core/config/TableConfigFlow.h"
#include "core/files/IniFile.h"
#include "support/DeviceFixture.h"
#include "support/MemoEnd.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;

// tovral-cli reads Tovral.ini from its working directory: the test directory.
class CliTable : public WindowDeviceTest {
 protected:
  // Vyxstr.ini has to be in the test directory before a test runs, since the tests build their
  // expected rows from it by its bare name. copy_file throws if the source is missing, which fails
  // the test at once.
  void SetUp() override {
    WindowDeviceTest::SetUp();
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
    // Gives each command cell a value derived from its own address, for example 0x4A at 0x10.
    // Addresses with different low bytes hold different values, so a row read from the wrong place
    // shows up.
    for (const TableEntry& e : builtInTable(kCommandMode))
      device->setMemory(e.address, static_cast<std::uint8_t>(e.address ^ 0x5A));
  }
};

TEST_F(CliTable, ReadWritesTheFileAsTheDialogSavesIt) {
  const CliResult r = runCli({"table", "read", "commands", "t.cfc"});
  ASSERT_EQ(r.status, 0) << r.err;
  const TableRows rows = buildTableRows(kCommandMode, IniFile("Vyxstr.ini"));
  // An ASSERT, because with no rows the loop below would check nothing and pass.
  ASSERT_EQ(rows.rowCount(), 35);
  IniFile file("t.cfc");
  // A key absent from the file reads as "?", so a row the command left out fails the comparison
  // instead of passing unseen.
  for (int i = 0; i < rows.rowCount(); ++i)
    EXPECT_EQ(file.readString("CFC", rows.RowNames[i], "?"),
              tableFileText(static_cast<std::uint8_t>(rows.RowAddresses[i] ^ 0x5A)))
        << rows.RowNames[i];
  // Reading only: nothing was written.
  for (const auto& line : device->receivedLines()) EXPECT_FALSE(line.starts_with("$REE")) << line;
}

TEST_F(CliTable, WriteGivesTheSameDeviceMemoryAndTrafficAsTheWindowFlow) {
  // The file: every command row 0xE5 but the first, which is F5.
  dir->write("t.cfc", "[CFC]\r\n");
  const TableRows rows = buildTableRows(kCommandMode, IniFile("Vyxstr.ini"));
  {
    IniFile file("t.cfc");
    // The values mix upper and lower case on purpose: the checks at the end expect "e5" to arrive
    // as 0xE5 just as "F5" arrives as 0xF5.
    for (int i = 0; i < rows.rowCount(); ++i)
      file.writeString("CFC", rows.RowNames[i], i == 0 ? "F5" : "e5");
  }
  const CliResult r = runCli({"table", "write", "commands", "t.cfc"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> cliWire = device->receivedLines();
  std::vector<std::uint8_t> cliMemory;
  for (int a = 0; a < 0x100; ++a) cliMemory.push_back(device->memory(a));

  // The same file through the window's flow with a scripted editor.
  for (const TableEntry& e : builtInTable(kCommandMode))
    device->setMemory(e.address, static_cast<std::uint8_t>(e.address ^ 0x5A));
  // Cleared after the seed values are put back and before the flow starts, so the transcript
  // compared with cliWire holds the window flow's lines alone.
  device->clearTranscript();
  {
    ScriptedPrompts prompts;
    RecordingHost host;
    // The lambda's r is the editor's TableRows and hides the CliResult of the same name outside.
    // Loading t.cfc into it takes the place of the user's typing.
    ScriptedTableEditor editor(true, [](TableRows& r) { loadTableFile(IniFile("t.cfc"), r); });
    ActionContext context = actionContext(host, &prompts);
    context.keepAliveIntervalMs = kKeepAliveIntervalMs;  // as tovral-cli has it
    const ActionResult windowFlow = runTableConfig(context, editor, kCommandMode);
    EXPECT_EQ(windowFlow.end, ActionEnd::Done);
    EXPECT_EQ(verdictLine(host.memo, windowFlow), "Ok");
  }
  EXPECT_EQ(device->receivedLines(), cliWire);
  for (int a = 0; a < 0x100; ++a) EXPECT_EQ(device->memory(a), cliMemory[a]) << a;
  // Fixed values as an anchor: the comparisons above would also hold if both routes wrote the same
  // wrong bytes.
  EXPECT_EQ(device->memory(builtInTable(kCommandMode)[0].address), 0xF5);
  EXPECT_EQ(device->memory(builtInTable(kCommandMode)[1].address), 0xE5);
}

TEST_F(CliTable, VerifyCatchesAWriteTheDeviceDropped) {
  ASSERT_EQ(runCli({"table", "read", "events", "e.cfe"}).status, 0);
  const TableRows rows = buildTableRows(kEventMode, IniFile("Vyxstr.ini"));
  // The file was just read from the device, so this row is the one edit in it, and the fault below
  // is tied to that row's address.
  IniFile("e.cfe").writeString("CFE", rows.RowNames[2], "0F");
  const int address = rows.RowAddresses[2];
  device->addFault({"REE", devsim::Fault::DropWrite, 1, 0, 1, 0, address});
  const CliResult r = runCli({"table", "write", "events", "e.cfe", "--verify"});
  EXPECT_EQ(r.status, 1);
  // Messages count rows from 1, so index 2 is reported as row 3.
  EXPECT_THAT(r.err, HasSubstr("row 3 " + rows.RowNames[2]));
  EXPECT_THAT(r.err, HasSubstr("written 0F"));
  // Without the fault the same write verifies.
  const CliResult again = runCli({"table", "write", "events", "e.cfe", "--verify"});
  EXPECT_EQ(again.status, 0) << again.err;
  // Looks at the device itself, so the result does not rest on the command's own verification.
  EXPECT_EQ(device->memory(address), 0x0F);
}

TEST_F(CliTable, FaultsAndBadFiles) {
  // A device that stops answering at the third row: exit 1, nothing written.
  device->addFault({"RLE", devsim::Fault::NoReply, 1, 2});
  const CliResult silent = runCli({"table", "read", "commands", "t.cfc"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_THAT(silent.err, HasSubstr("Communication fault!"));
  // A read that breaks off partway must not leave a partial table behind that could later be
  // written back.
  EXPECT_FALSE(dir->exists("t.cfc"));
  device->clearFaults();

  // The name ends in .cfe but the section is the command table's. The refusal goes by the content
  // and names the section it needed, [CFE].
  dir->write("wrong.cfe", "[CFC]\r\nX=1\r\n");
  device->clearTranscript();
  const CliResult wrong = runCli({"table", "write", "events", "wrong.cfe"});
  EXPECT_EQ(wrong.status, 4);
  EXPECT_THAT(wrong.err, HasSubstr("[CFE]"));
  EXPECT_EQ(runCli({"table", "write", "events", "missing.cfe"}).status, 4);
  EXPECT_EQ(runCli({"table", "read", "events", "no-dir/e.cfe"}).status, 4);
  // An unknown table name is a usage error and gives 2, while the missing input and the output
  // folder that does not exist above give 4.
  EXPECT_EQ(runCli({"table", "read", "rows", "e.cfe"}).status, 2);
  for (const auto& line : device->receivedLines()) EXPECT_FALSE(line.starts_with("$REE")) << line;
}

// A file that lacks rows would zero them on the device (and --verify would
// agree): refused with the keys it lacks, before the line is taken.
TEST_F(CliTable, AFileThatLacksRowsIsRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(runCli({"table", "read", "events", "e.cfe"}).status, 0);
  const TableRows events = buildTableRows(kEventMode, IniFile("Vyxstr.ini"));
  std::string lacksTwo = "[CFE]\r\n";
  // Starting at index 2 leaves out the first two keys, so 23 of the 25 event rows are present.
  for (int i = 2; i < events.rowCount(); ++i) lacksTwo += events.RowNames[i] + "=0F\r\n";
  struct Case {
    const char* legend;
    const char* table;
    std::string file;
    std::vector<std::string> says;
  };
  // A long list of missing keys is cut short: of 35, ten are named and the message ends in "and 25
  // more". Two are named in full, and the "\n" in the expected text checks that nothing follows
  // them.
  const Case cases[] = {
      {"only the section",
       "commands",
       "[CFC]\r\n",
       {"lacks 35 of its 35 row keys: TOGGLE_MODE_CFG, CHECK_STATUS_CFG,",
        "UNBLOCK_CFG and 25 more"}},
      {"two event rows missing",
       "events",
       lacksTwo,
       {"lacks 2 of its 25 row keys: " + events.RowNames[0] + ", " + events.RowNames[1] + "\n"}},
      {"an event file for the commands",
       "commands",
       dir->read("e.cfe"),
       {"has no section [CFC]", "holds section [CFE] of the event table"}},
  };
  device->clearTranscript();
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // One neutral file name serves all cases, so the extension gives no hint of the table and the
    // refusal must come from the content.
    dir->write("f.tbl", c.file);
    const CliResult r = runCli({"table", "write", c.table, "f.tbl", "--verify"});
    EXPECT_EQ(r.status, 4) << r.err;
    for (const std::string& says : c.says) EXPECT_THAT(r.err, HasSubstr(says));
    EXPECT_THAT(r.err, HasSubstr("nothing was written"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Verified")));
  }
  // A folder opens but cannot be read.
  const CliResult folder = runCli({"table", "write", "commands", "."});
  EXPECT_EQ(folder.status, 4) << folder.err;
  EXPECT_THAT(folder.err, HasSubstr("Unable to read"));
  // The transcript was last cleared before the loop, so this covers the three cases and the folder
  // run together.
  EXPECT_TRUE(device->receivedLines().empty());
  EXPECT_EQ(device->memorySnapshot(), before);
}

}  // namespace
}  // namespace tovral::test
