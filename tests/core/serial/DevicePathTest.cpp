// The check of a device path before it goes into Tovral.ini: what is fine,
// what is asked about and what is refused, on real files, folders, links and
// devices.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "core/serial/DevicePath.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

using ::testing::HasSubstr;

TEST(DevicePathTest, FineAskedOrRefused) {
  TempDir dir;
  dir.write("plain-file", "");
  std::filesystem::create_directory(dir.file("a-folder"));
  // The blanks sit inside the name, so this link tells a blank in the middle of a path, which is
  // fine, from one at either end, which is refused.
  std::filesystem::create_symlink("/dev/null", dir.file("link to a device"));
  // The target "gone" is never created. The link itself exists but leads nowhere, which is asked
  // about rather than refused.
  std::filesystem::create_symlink(dir.file("gone"), dir.file("link-nowhere"));
  struct Case {
    const char* name;
    std::string path;
    DevicePathVerdict verdict;
    // Part of the expected message, not all of it. An empty text is found in every message, so for
    // the Fine cases this field proves nothing and the check for an empty message does the work.
    std::string says;
  };
  const Case cases[] = {
      {"a character device", "/dev/null", DevicePathVerdict::Fine, ""},
      {"a link with a blank to a device", dir.file("link to a device"), DevicePathVerdict::Fine,
       ""},
      {"empty", "", DevicePathVerdict::Refused, "No device is given for Com3"},
      {"a line break", "/dev/ttyUSB0\r\nCom=1", DevicePathVerdict::Refused, "line break"},
      {"a tab", "/dev/tty\tS0", DevicePathVerdict::Refused, "control character"},
      {"a blank in front", " /dev/null", DevicePathVerdict::Refused, "blank"},
      {"a blank at the end", "/dev/null ", DevicePathVerdict::Refused, "blank"},
      {"relative", "ttyUSB0", DevicePathVerdict::Refused, "full path"},
      {"a regular file", dir.file("plain-file"), DevicePathVerdict::Refused,
       "is a regular file, not a serial device"},
      {"a folder", dir.file("a-folder"), DevicePathVerdict::Refused, "is a folder"},
      {"nothing there", "/dev/tovral-no-such-port", DevicePathVerdict::Ask,
       "/dev/tovral-no-such-port does not exist now: the adapter may be unplugged. Keep it for "
       "Com3 all the same?"},
      {"a link that leads nowhere", dir.file("link-nowhere"), DevicePathVerdict::Ask,
       "leads to " + dir.file("gone") + ", which does not exist now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevicePathCheck check = checkDevicePath(c.path, "Com3");
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_THAT(check.message, HasSubstr(c.says));
    // Ties message and verdict together both ways: Fine must come without a message, and Ask and
    // Refused must each bring one. Without this a Fine verdict with a stray text would pass.
    EXPECT_EQ(check.message.empty(), c.verdict == DevicePathVerdict::Fine);
  }
}

}  // namespace
}  // namespace tovral::test
