// The watch that wakes the terminal when its device path comes back: it
// follows the path down from the nearest folder that exists, and other names
// coming and going do not count.
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/serial/PathWatch.h"
#include "support/DeviceFixture.h"

namespace tovral::test {
namespace {

// Waits until the watch is readable; false after the safety time.
bool readable(const PathWatch& watch) {
  pollfd p{watch.fd(), POLLIN, 0};
  return ::poll(&p, 1, 10000) == 1;
}

void touch(const std::string& path) {
  std::ofstream(path) << "";
}

TEST(PathWatchTest, FollowsThePathDownAndIgnoresOtherNames) {
  TempDir dir;
  const std::string path = dir.file("serial/by-id/usb-Adapter-if00-port0");
  PathWatch watch(path);
  ASSERT_GE(watch.fd(), 0);

  // Only "serial" leads on from the folder that exists.
  touch(dir.file("ttyUSB3"));
  ASSERT_TRUE(readable(watch));
  EXPECT_FALSE(watch.changed());
  std::filesystem::create_directory(dir.file("serial"));
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.changed());

  std::filesystem::create_directory(dir.file("serial/by-path"));
  ASSERT_TRUE(readable(watch));
  EXPECT_FALSE(watch.changed());
  std::filesystem::create_directory(dir.file("serial/by-id"));
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.changed());

  std::filesystem::create_symlink("../../ttyUSB2", dir.file("serial/by-id/usb-Other-if00-port0"));
  ASSERT_TRUE(readable(watch));
  EXPECT_FALSE(watch.changed());
  std::filesystem::create_symlink("../../ttyUSB3", path);
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.changed());
}

TEST(PathWatchTest, AFolderThatGoesIsFollowedFromAbove) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("serial/by-id"));
  const std::string path = dir.file("serial/by-id/usb-Adapter-if00-port0");
  PathWatch watch(path);
  // udev removes the empty folders with the last adapter.
  std::filesystem::remove(dir.file("serial/by-id"));
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.changed());
  std::filesystem::remove(dir.file("serial"));
  std::filesystem::create_directories(dir.file("serial/by-id"));
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.changed());
}

}  // namespace
}  // namespace tovral::test
