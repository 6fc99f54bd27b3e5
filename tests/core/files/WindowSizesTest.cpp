// The kept sizes of the resizable dialogs: what a hand-edited or damaged
// Tovral.ini may hold, the clamping to the dialog's minimum and the screen,
// and a size stored beside the file's other settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/files/IniFile.h"
#include "core/files/WindowSizes.h"
#include "support/DeviceFixture.h"

namespace tovral {
namespace {

TEST(WindowSizes, ParsesWhatTheFileMayHold) {
  struct Case {
    const char* text;
    std::optional<WindowSize> size;
  };
  const Case cases[] = {
      {"640x480", WindowSize{640, 480}},
      {" 800 X 600 ", WindowSize{800, 600}},
      {"1x1", WindowSize{1, 1}},
      {"100000x100000", WindowSize{100000, 100000}},
      {"", std::nullopt},
      {"640", std::nullopt},
      {"640x", std::nullopt},
      {"x480", std::nullopt},
      {"0x480", std::nullopt},
      {"-640x480", std::nullopt},
      {"640x480x2", std::nullopt},
      {"640,480", std::nullopt},
      {"64a0x480", std::nullopt},
      {"100001x480", std::nullopt},
      {"99999999999999999999x480", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseWindowSize(c.text), c.size) << '"' << c.text << '"';
  EXPECT_EQ(windowSizeText({640, 480}), "640x480");
  EXPECT_EQ(parseWindowSize(windowSizeText({1234, 56})), (WindowSize{1234, 56}));
}

TEST(WindowSizes, ClampsToTheMinimumAndTheScreenWithTheMinimumFirst) {
  const WindowSize minimum{438, 408}, screen{1920, 1080};
  struct Case {
    const char* legend;
    WindowSize stored, shown;
  };
  const Case cases[] = {
      {"within", {700, 500}, {700, 500}},
      {"too small", {10, 10}, {438, 408}},
      {"too big", {50000, 40000}, {1920, 1080}},
      {"narrow and tall", {100, 5000}, {438, 1080}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clampWindowSize(c.stored, minimum, screen), c.shown) << c.legend;
  // A screen smaller than the dialog: it still shows all of itself.
  EXPECT_EQ(clampWindowSize({300, 300}, minimum, {320, 240}), minimum);
}

TEST(WindowSizes, StoredBesideTheOtherSettings) {
  test::TempDir dir;
  const std::string path = dir.file("Tovral.ini");
  dir.write("Tovral.ini", "[Port]\r\nCom=2\r\n[Windows]\r\nSettings=garbage\r\n");
  const IniFile ini(path);
  EXPECT_EQ(readWindowSize(ini, "Settings"), std::nullopt) << "a damaged value reads as none";
  EXPECT_EQ(readWindowSize(ini, "RecordEditor"), std::nullopt);
  storeWindowSize(path, "Settings", {500, 400});
  storeWindowSize(path, "RecordEditor", {640, 480});
  EXPECT_EQ(readWindowSize(ini, "settings"), (WindowSize{500, 400}));
  EXPECT_EQ(readWindowSize(ini, "RecordEditor"), (WindowSize{640, 480}));
  EXPECT_EQ(ini.readInteger("Port", "Com", 0), 2) << "the other settings stay";
  EXPECT_TRUE(dir.storeLeftovers().empty());
}

TEST(WindowSizes, AStoreThatCannotBeWrittenSaysSo) {
  test::TempDir dir;
  dir.write("Tovral.ini", "[Port]\r\nCom=1\r\n");
  // A folder where the file should be: the store refuses it.
  const std::string path = dir.file("Folder.ini");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EXPECT_THROW(storeWindowSize(path, "Settings", {500, 400}), IniWriteError);
}

}  // namespace
}  // namespace tovral
