// tovral-cli --json: one object on standard output, its fields as the man
// page lists them, for every command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "core/config/SettingsImage.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// The schema check at the root of the tests below: a Schema pairs each key with one of these
// kinds, hasType tests one value against one kind, and expectSchema walks the pairs over a parsed
// report. StringOrNull lets a field be null but not absent, because expectSchema looks for the key
// before its type.
enum class Type { String, StringOrNull, Int, Number, Bool, Array, Object };

// Int is narrower than Number: 0 passes as both, 0.4 only as Number. So "seconds" may come out
// whole or with a fraction, while "exit_status" must be a JSON integer.
bool hasType(const Json& value, Type type) {
  switch (type) {
    case Type::String:
      return value.is_string();
    case Type::StringOrNull:
      return value.is_string() || value.is_null();
    case Type::Int:
      return value.is_number_integer();
    case Type::Number:
      return value.is_number();
    case Type::Bool:
      return value.is_boolean();
    case Type::Array:
      return value.is_array();
    case Type::Object:
      return value.is_object();
  }
  // Each enumerator returns inside the switch; this line is only there for a value outside the
  // enumeration.
  return false;
}

using Schema = std::vector<std::pair<std::string, Type>>;

// Every report has these.
const Schema kCommon = {{"command", Type::String}, {"port", Type::StringOrNull},
                        {"end", Type::String},     {"exit_status", Type::Int},
                        {"seconds", Type::Number}, {"exchanges", Type::Int},
                        {"faults", Type::Array},   {"file", Type::StringOrNull},
                        {"actions", Type::Array},  {"messages", Type::Array}};

// Keys that the schema does not name are ignored, so a report may carry more fields than are
// listed. A missing key ends this call only: the caller goes on with its next check.
void expectSchema(const Json& object, const Schema& schema, const std::string& where) {
  for (const auto& [key, type] : schema) {
    // Must stay ahead of the lookup below: operator[] on a const Json has no defined result for a
    // key that is not there.
    ASSERT_TRUE(object.contains(key)) << where << ": no " << key << " in " << object.dump();
    EXPECT_TRUE(hasType(object[key], type)) << where << ": " << key << " is " << object[key];
  }
}

class CliJson : public WindowDeviceTest {
 protected:
  // The three reads make the input files for the write and diff commands of the first test, taken
  // from the device just loaded with the demo. If one of them fails, the ASSERT in SetUp keeps the
  // test body from running.
  void SetUp() override {
    WindowDeviceTest::SetUp();
    device->loadDemo();
    // The table rows are those the captions name.
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
    ASSERT_EQ(runCli({"settings", "read", "s.gcf"}).status, 0);
    ASSERT_EQ(runCli({"table", "read", "commands", "c.cfc"}).status, 0);
    ASSERT_EQ(runCli({"records", "read", "r.eep"}).status, 0);
  }
};

// The cases share one device and one directory and run in table order. Restore reads the folder
// "snap" that the backup case before it has made, so those two cannot change places.
TEST_F(CliJson, EveryCommandGivesOneObjectWithItsFields) {
  const Schema settingsValue = {{"caption", Type::String}, {"value", Type::StringOrNull}};
  const Schema row = {{"row", Type::Int},     {"key", Type::String}, {"caption", Type::String},
                      {"address", Type::Int}, {"value", Type::Int},  {"flags", Type::Object}};
  const Schema record = {
      {"n", Type::Int}, {"id", Type::String}, {"events", Type::String}, {"message", Type::String}};
  const Schema diff = {{"differs", Type::Bool}, {"changes", Type::Array}};
  // One command line with what its report must hold. The end text and the status are compared
  // exactly, the other fields by type only.
  const struct Case {
    std::vector<std::string> args;
    int status;
    const char* end;
    // Fields expected besides those of kCommon; left empty for the failing commands, which still
    // owe the common ones.
    Schema fields;
    // A field whose elements (an array) or values (an object) have a schema.
    std::string inner;
    Schema innerFields;
  } cases[] = {
      {{"settings", "read", "out.gcf"},
       0,
       "done",
       {{"settings", Type::Object}},
       "settings",
       settingsValue},
      {{"settings", "write", "s.gcf", "--verify"},
       0,
       "done",
       {{"settings", Type::Object}, {"changes", Type::Array}, {"verify", Type::Object}},
       "settings",
       settingsValue},
      {{"settings", "diff", "s.gcf"}, 0, "done", {{"diff", Type::Object}}, "", {}},
      {{"table", "read", "commands", "out.cfc"},
       0,
       "done",
       {{"table", Type::String}, {"rows", Type::Array}},
       "rows",
       row},
      {{"table", "write", "commands", "c.cfc"},
       0,
       "done",
       {{"rows", Type::Array}, {"changes", Type::Array}},
       "rows",
       row},
      {{"table", "diff", "commands", "c.cfc"}, 0, "done", {{"diff", Type::Object}}, "", {}},
      {{"records", "read", "out.eep"},
       0,
       "done",
       {{"record_count", Type::Int}, {"records", Type::Array}},
       "records",
       record},
      {{"records", "write", "r.eep"},
       0,
       "done",
       {{"records", Type::Array}, {"changes", Type::Array}},
       "records",
       record},
      {{"records", "diff", "r.eep"}, 0, "done", {{"diff", Type::Object}}, "", {}},
      {{"log", "download", "out.log"}, 0, "done", {{"log", Type::Object}}, "", {}},
      {{"ports"}, 0, "done", {{"com_ports", Type::Array}, {"devices", Type::Array}}, "", {}},
      {{"send", "RLE,4A"},
       0,
       "done",
       {{"sent", Type::String},
        {"reply", Type::StringOrNull},
        {"checksum_ok", Type::Bool},
        {"error_sentence", Type::Bool},
        {"stray_bytes", Type::Int},
        {"timed_out", Type::Bool}},
       "",
       {}},
      {{"backup", "snap"},
       0,
       "done",
       {{"dir", Type::String}, {"parts", Type::Object}, {"manifest", Type::Object}},
       "",
       {}},
      {{"restore", "snap"}, 0, "done", {{"dir", Type::String}, {"parts", Type::Object}}, "", {}},
      {{"settings", "diff", "missing.gcf"}, 4, "file error", {}, "", {}},
      {{"settings", "frob"}, 2, "usage error", {}, "", {}},
      // Standard output is the report's.
      {{"settings", "read", "-"}, 2, "usage error", {}, "", {}},
  };
  // Commands that fail go through the same checks as the others: a usage or file error must still
  // give a whole object on standard output.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = runCli(args);
    // Label for the failure messages, such as "settings read". The size is tested because "ports"
    // has no second word to take.
    const std::string where = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.status, c.status) << where << "\n" << r.err;
    Json object;
    // Json::parse throws on anything but one complete value, so a stray line of text before or
    // after the object fails here as well as a report cut short.
    ASSERT_NO_THROW(object = Json::parse(r.out)) << where << ": " << r.out;
    ASSERT_TRUE(object.is_object()) << where;
    expectSchema(object, kCommon, where);
    expectSchema(object, c.fields, where);
    EXPECT_EQ(object["exit_status"], c.status) << where;
    EXPECT_EQ(object["end"], c.end) << where;
    if (!c.inner.empty()) {
      // An empty container would let the loop below pass without checking a single element.
      ASSERT_FALSE(object[c.inner].empty()) << where << ": " << object.dump();
      // Iterating over a JSON object yields its values, not its keys, so the same loop serves
      // "settings", an object keyed by setting, and "rows" or "records", which are arrays.
      for (const auto& element : object[c.inner]) expectSchema(element, c.innerFields, where);
    }
    // The diff cases ask only that "diff" is an object; its own members are checked here.
    if (object.contains("diff")) expectSchema(object["diff"], diff, where);
  }
}

// Caption and key side by side, device text as it is (escapes are JSON's
// own), secrets left out unless asked for.
TEST_F(CliJson, SettingsByKeyAndCaptionWithSecretsHidden) {
  // Looks settings up by their keys, then repeats the read twice: once with secrets shown, once
  // with control and non-ASCII bytes planted in the device's memory.
  const CliResult r = runCli({"--json", "settings", "read", "out.gcf"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json settings = Json::parse(r.out)["settings"];
  EXPECT_EQ(settings["e_APN"]["caption"], "APN");
  EXPECT_EQ(settings["e_TT"]["caption"], "Test time value");
  EXPECT_EQ(settings["e_TT"]["unit"], "*10 min");
  EXPECT_EQ(settings["e_z24.1"]["caption"], "24 Hr. zones Config: Zone1");
  EXPECT_TRUE(settings["e_IO3cfg"]["item"].is_number_integer());
  // The hidden password keeps its entry: the value is null and "secret" is true, so a reader can
  // tell it from a setting that is empty.
  EXPECT_TRUE(settings["e_PSW"]["value"].is_null());
  EXPECT_EQ(settings["e_PSW"]["secret"], true);
  const CliResult shown = runCli({"--json", "--show-secrets", "settings", "read", "out.gcf"});
  EXPECT_TRUE(Json::parse(shown.out)["settings"]["e_PSW"]["value"].is_string());
  // Nothing but ASCII on standard output, whatever the device holds.
  device->setMemory(*addressOfPosition(24), std::string("\x1b]0;t\x07\xe9", 7));
  const CliResult planted = runCli({"--json", "settings", "read", "out.gcf"});
  // Printable ASCII and line feeds only. The planted ESC, BEL and 0xE9 must therefore be written
  // as JSON escapes, or one of them fails here.
  for (const unsigned char c : planted.out) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n');
  // Seven bytes were planted, eight are compared: 0xE9 is read as the character U+00E9, which
  // takes two bytes in UTF-8, C3 A9. The substr cuts off whatever follows them in the setting.
  EXPECT_EQ(Json::parse(planted.out)["settings"]["e_APN"]["value"].get<std::string>().substr(0, 8),
            "\x1b]0;t\x07\xc3\xa9");
}

// Standard output closed, or a full disk behind it: a message and status 4,
// however well the action went.
TEST_F(CliJson, StandardOutputThatCannotTakeTheReport) {
  // The redirects are shell text: ">&-" starts the program with descriptor 1 closed, and /dev/full
  // accepts the open but fails writes for lack of space.
  const struct {
    const char* redirect;
    const char* says;
  } cases[] = {{">&-", "cannot write the JSON report"}, {">/dev/full", "No space left on device"}};
  for (const auto& c : cases) {
    // Standard error goes to a file in the test directory, since the message has to be read
    // although standard output is unusable. The quotes keep a program path with spaces in one
    // piece.
    const std::string command = std::string("'") + TOVRAL_CLI_PROGRAM +
                                "' --json settings read out.gcf " + c.redirect + " 2>err.txt";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS means something only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 4) << c.redirect;
    EXPECT_THAT(dir->read("err.txt"), HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace tovral::test
