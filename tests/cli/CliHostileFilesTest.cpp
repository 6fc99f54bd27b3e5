// tovral-cli's write commands given files no real one looks like: each is
// refused with exit 4 and a message that names the file and the reason and
// quotes at most a short piece of it, and the device is left untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cli/CliRunner.h"
#include "core/files/BoundedRead.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;

// A refusal says what and why in a few lines, each the file's name, the
// reason and at most a short quote: nothing of the file is echoed whole.
void expectShortLines(const std::string& err, const std::string& path) {
  std::size_t lines = 0;
  for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos;
       start = end + 1) {
    ++lines;
    EXPECT_LE(end - start, path.size() + 260) << err.substr(start, 400);
  }
  EXPECT_LE(lines, 14u);
  EXPECT_LE(err.size(), 14 * (path.size() + 260));
}

struct FileKind {
  std::vector<std::string> command;  // the file's path is appended
  std::string extension;
  std::string body;     // a valid start
  std::string nulFile;  // NUL bytes where they do harm
  std::string nulSays;
  std::string junkSays;
};

const std::vector<FileKind>& fileKinds() {
  static const std::vector<FileKind> kinds = {
      {{"settings", "write"},
       "gcf",
       "[GCF]\r\ne_APN=site.apn\r\n",
       std::string("[GCF]\r\ne_APN=site\0.apn\r\n", 24),
       "e_APN \"site\\x00.apn\": holds a NUL byte",
       "has no section [GCF]"},
      {{"table", "write", "commands"},
       "cfc",
       "[CFC]\r\nTOGGLE_MODE_CFG=1F\r\n",
       std::string("[CF\0C]\r\nTOGGLE_MODE_CFG=1F\r\n", 28),
       "has no section [CFC]",
       "has no section [CFC]"},
      {{"table", "write", "events"},
       "cfe",
       "[CFE]\r\n",
       std::string("[CFE\0]\r\n", 8),
       "has no section [CFE]",
       "has no section [CFE]"},
      {{"records", "write"},
       "eep",
       "01\tA1\tAlarm zone 1\r\n",
       std::string("01\tA1\tAlarm\0 zone 1\r\n", 21),
       "line 1: a NUL byte at byte 12",
       "line 1: not <id> TAB <events> TAB <message>"},
  };
  return kinds;
}

struct Hostile {
  const char* legend;
  // The file's path, made in dir from the kind's valid body.
  std::function<std::string(TempDir&, const FileKind&)> make;
  // What the message says, for an ini-style file and for an .eep.
  std::function<std::string(const FileKind&)> says;
};

std::string place(TempDir& dir, const FileKind& kind, const std::string& content) {
  dir.write("h." + kind.extension, content);
  return dir.file("h." + kind.extension);
}

bool isRecords(const FileKind& kind) {
  return kind.extension == "eep";
}

const std::vector<Hostile>& hostileFiles() {
  static const std::vector<Hostile> cases = {
      {"over the size limit",
       [](TempDir& dir, const FileKind& k) {
         return place(dir, k, k.body + std::string(kIniFileLimit, ';'));
       },
       [](const FileKind&) { return std::string("more than the 1048576 bytes (1 MiB)"); }},
      {"20 MB of line feeds after a valid body",
       [](TempDir& dir, const FileKind& k) {
         return place(dir, k, k.body + std::string(20'000'000, '\n'));
       },
       [](const FileKind&) { return std::string("more than the 1048576 bytes (1 MiB)"); }},
      {"a line without end, longer than the line limit",
       [](TempDir& dir, const FileKind& k) {
         return place(dir, k, k.body + "\x1B[2J" + std::string(kLineLimit, 'x'));
       },
       [](const FileKind&) { return std::string("is longer than 65536 bytes: \"\\x1B[2Jxxxx"); }},
      {"NUL bytes", [](TempDir& dir, const FileKind& k) { return place(dir, k, k.nulFile); },
       [](const FileKind& k) { return k.nulSays; }},
      {"a folder",
       [](TempDir& dir, const FileKind& k) {
         std::filesystem::create_directory(dir.file("h." + k.extension));
         return dir.file("h." + k.extension);
       },
       [](const FileKind&) { return std::string("Is a directory"); }},
      {"/dev/zero", [](TempDir&, const FileKind&) { return std::string("/dev/zero"); },
       [](const FileKind& k) {
         return std::string(isRecords(k) ? "line 1 is longer than 65536 bytes"
                                         : "not a regular file but a character device");
       }},
      {"binary junk",
       [](TempDir& dir, const FileKind& k) {
         return place(dir, k,
                      std::string("\x7F"
                                  "ELF\x02\x01\x01\0\0\0\xFF\xFE\x1B]0;x\x07",
                                  18));
       },
       [](const FileKind& k) { return k.junkSays; }},
  };
  return cases;
}

class CliHostileFiles : public WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    std::filesystem::copy_file(TOVRAL_DEMO_DIR "/Vyxstr.ini", dir->file("Vyxstr.ini"));
    for (int a = 0; a < 0x2000; ++a) device->setMemory(a, static_cast<std::uint8_t>(a * 7 + 3));
    memory = device->memorySnapshot();
  }

  // Refused before anything reached the device.
  void expectDeviceUntouched() {
    EXPECT_EQ(device->memorySnapshot(), memory);
    for (const auto& line : device->receivedLines()) EXPECT_FALSE(line.starts_with("$REE")) << line;
  }

  std::vector<std::uint8_t> memory;
};

TEST_F(CliHostileFiles, WriteCommandsRefuseThemAndSendNothing) {
  for (const FileKind& kind : fileKinds()) {
    for (const Hostile& c : hostileFiles()) {
      SCOPED_TRACE(kind.extension + ": " + c.legend);
      TempDir files;
      const std::string path = c.make(files, kind);
      std::vector<std::string> args = kind.command;
      args.push_back(path);
      device->clearTranscript();
      const CliResult r = runCli(args);
      EXPECT_EQ(r.status, 4) << r.err.substr(0, 400);
      EXPECT_THAT(r.err, HasSubstr(path));
      EXPECT_THAT(r.err, HasSubstr(c.says(kind)));
      expectShortLines(r.err, path);
      expectDeviceUntouched();
    }
  }
}

// Vyxstr.ini and Tovral.ini are read by every table or device command: one
// that cannot be read stops the command with the reason, before the line is
// taken.
TEST_F(CliHostileFiles, SettingsAndCaptionsFilesThatCannotBeReadStopTheCommand) {
  dir->write("good.cfc", "[CFC]\r\nTOGGLE_MODE_CFG=1F\r\n");
  const std::string captions = dir->read("Vyxstr.ini");
  dir->write("Vyxstr.ini", captions + std::string(20'000'000, '\n'));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"table", "read", "commands", "t.cfc"},
        std::vector<std::string>{"table", "write", "commands", "good.cfc"}}) {
    SCOPED_TRACE(args[1]);
    device->clearTranscript();
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Unable to read ./Vyxstr.ini: "));
    EXPECT_THAT(r.err, HasSubstr("more than the 1048576 bytes"));
    EXPECT_TRUE(device->receivedLines().empty());
    EXPECT_FALSE(dir->exists("t.cfc"));
    expectDeviceUntouched();
  }
  dir->write("Vyxstr.ini", captions);

  const std::string settings = dir->read("Tovral.ini");
  dir->write("Tovral.ini", settings + "[Tsc]\r\nNote=" + std::string(kLineLimit + 1, 'n'));
  const CliResult r = runCli({"settings", "read", "s.gcf"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Tovral.ini: line "));
  EXPECT_THAT(r.err, HasSubstr(" is longer than 65536 bytes: \"Note=nnn"));
  expectShortLines(r.err, "Tovral.ini");
  EXPECT_FALSE(dir->exists("s.gcf"));
  EXPECT_TRUE(device->receivedLines().empty());
  // Once repaired, the same command goes.
  dir->write("Tovral.ini", settings);
  EXPECT_EQ(runCli({"settings", "read", "s.gcf"}).status, 0);
}

}  // namespace
}  // namespace tovral::test
