// Where the program finds the files it ships: beside its bin folder under
// share/tovral, with the working directory's Vyxstr.ini first. The working
// directory is the one thing looked up there, so that part runs in a child
// that has entered a directory of its own.
#include <gtest/gtest.h>

#include <string>

#include "core/files/InstalledFiles.h"
#include "support/ChildRun.h"
#include "support/DeviceFixture.h"
#include "support/FakeTree.h"

namespace tovral::test {
namespace {

TEST(InstalledFilesTest, TheWorkingDirectorysVyxstrWinsOverTheShippedOne) {
  TempDir installed;
  FakeTree prefix(installed.path());
  prefix.file("bin/Tovral");
  const std::string program = prefix.at("bin/Tovral");
  EXPECT_EQ(sharedDataFolder(program), prefix.at("share/tovral"));

  TempDir work;  // the working directory
  const ChildRun run = runInDirectory(work.path(), [&] {
    EXPECT_EQ(localisationFilePath(program), "./Vyxstr.ini") << "nothing shipped, nothing here";
    prefix.file("share/tovral/Vyxstr.ini", "[FTovral]\r\n");
    EXPECT_EQ(localisationFilePath(program), prefix.at("share/tovral/Vyxstr.ini"));
    work.write("Vyxstr.ini", "[FTovral]\r\n");
    EXPECT_EQ(localisationFilePath(program), "./Vyxstr.ini");
    EXPECT_EQ(localisationFilePath(""), "./Vyxstr.ini");
  });
  EXPECT_TRUE(run.passed) << run.failure;
}

TEST(InstalledFilesTest, TheRunningProgramIsKnown) {
  const std::string program = runningProgramPath();
  ASSERT_FALSE(program.empty());
  EXPECT_NE(program.find("test_installed_files"), std::string::npos) << program;
}

}  // namespace
}  // namespace tovral::test
