/*
 * Judges a device path first by its text, then by what the file system has at it. The first rule
 * that fails decides, so the user is told of one problem at a time, and the file system is asked
 * only about a full path that can be stored.
 */
#include "core/serial/DevicePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tovral {

namespace {

DevicePathCheck refused(std::string message, std::string summary) {
  return {DevicePathVerdict::Refused, std::move(message), std::move(summary)};
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

DevicePathCheck checkDevicePath(const std::string& path, const std::string& portName) {
  // Has to come first, since front() and back() below need a text that is not empty.
  if (path.empty())
    return refused(
        "No device is given for " + portName + ". Choose one from the list or type its path.",
        "no device given");
  // Taken as unsigned, so that the bytes of UTF-8 names, 0x80 and up, are not mistaken for control
  // characters.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F)
      return refused(
          "The path holds a line break or another control character; Tovral.ini "
          "cannot keep it.",
          "a control character in the path");
  if (isBlank(path.front()) || isBlank(path.back()))
    return refused("The path begins or ends with a blank, which Tovral.ini would drop. Remove it.",
                   "a blank at the end of the path");
  if (path.front() != '/')
    return refused("Give the device's full path, beginning with \"/\" (for example /dev/ttyUSB0).",
                   "not a full path");

  // stat follows links, so a link to a character device passes as the device itself.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    struct stat linkInfo {};
    std::string what = path + " does not exist now";
    // lstat looks at the link itself, which still exists when its target is gone; the question can
    // then name the target.
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
      std::error_code ec;
      what = path + " leads to " + std::filesystem::read_symlink(path, ec).string() +
             ", which does not exist now";
    }
    return {DevicePathVerdict::Ask,
            what + ": the adapter may be unplugged. Keep it for " + portName + " all the same?",
            "not present now"};
  }
  if (S_ISCHR(info.st_mode)) return {};
  const std::string what = S_ISREG(info.st_mode)   ? "a regular file"
                           : S_ISDIR(info.st_mode) ? "a folder"
                                                   : "no character device";
  return refused(path + " is " + what + ", not a serial device. Choose a serial device.",
                 what + ", not a serial device");
}

}  // namespace tovral
