/*
 * Turns the errno and path of a failed open into a reason and a fix that the user can read.
 * adviseOpenFailure() chooses a helper by errno; the helper looks at the path again, through stat,
 * sysfs or /proc, and writes both texts into the OpenFailure it was given. That look comes after
 * the failure, so the device may have changed meanwhile, and each helper has a wording for when
 * its look yields nothing. adviseOwnTerminal() is a separate entry, because its case cannot be
 * told from the errno.
 */
#include "core/serial/PortAdvice.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/serial/PortScan.h"

namespace tovral {

namespace fs = std::filesystem;

namespace {

// A uid without a passwd entry is shown as its number, so the advice still names an owner.
std::string userName(uid_t uid) {
  if (struct passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  if (struct group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// Asks for the groups this process runs with, not those in the group database: a group joined
// since login does not count yet, just as the kernel sees it. The effective group is tested apart
// because getgroups() need not include it.
bool processInGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  // With size 0, getgroups() only reports how many there are.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // On failure this is -1; the loop then does not run and the answer is false.
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

std::string presentList(const SystemRoots& roots) {
  return "Serial devices present: " + presentSerialDevices(roots) + ".";
}

bool sameFile(const struct stat& a, const struct stat& b) {
  // Two nodes of one character device are the same port.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  // Inode numbers are unique only within one file system, so the device number must match too.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Picks the process folders out of /proc, where names such as "self" also stand. Empty text is
// refused, so what passes can go to std::stoi().
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

void adviseMissing(OpenFailure& failure, const SystemRoots& roots) {
  struct stat info {};
  // lstat() looks at the link itself; stat() would follow a dangling link and fail just as the
  // open did.
  if (::lstat(failure.path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::error_code ec;
    // The target is shown as the link stores it, so a relative one reads like "../../ttyUSB0".
    const std::string target = fs::read_symlink(failure.path, ec).string();
    failure.reason = "The link leads to " + target + ", which does not exist";
    failure.fix =
        "The adapter behind it is unplugged, or the link is out of date. Plug it in, or "
        "choose another device in Settings. " +
        presentList(roots);
    return;
  }
  failure.reason = "No such device";
  failure.fix = "The adapter may be unplugged. " + presentList(roots) +
                " Choose one in Settings, on the page \"Port\".";
}

void adviseNoSerialDevice(OpenFailure& failure, const SystemRoots& roots) {
  struct stat info {};
  std::string what = "is no serial device";
  // Follows links, so the text describes what the path leads to. If this fails, the general
  // wording above stays.
  if (::stat(failure.path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode))
      what = "is a regular file, not a serial device";
    else if (S_ISDIR(info.st_mode))
      what = "is a folder, not a serial device";
    else if (S_ISCHR(info.st_mode))
      what = "is a device, but not a serial port";
    else if (S_ISFIFO(info.st_mode))
      what = "is a named pipe (FIFO), not a serial device";
    else if (S_ISSOCK(info.st_mode))
      what = "is a socket, not a serial device";
    else if (S_ISBLK(info.st_mode))
      what = "is a block device (a disk), not a serial device";
  }
  failure.reason = "The path " + what;
  failure.fix = "Choose a serial device in Settings. " + presentList(roots);
}

void advisePermission(OpenFailure& failure) {
  failure.reason = std::strerror(EACCES);
  struct stat info {};
  // stat() needs no rights on the device itself, only passage through the folders above it, so a
  // failure here points to a folder.
  if (::stat(failure.path.c_str(), &info) != 0) {
    failure.fix = "A folder on the way to the device is closed to you; ask an administrator.";
    return;
  }
  const std::string owner = userName(info.st_uid);
  const std::string group = groupName(info.st_gid);
  const std::string rights = modeText(info.st_mode) + " " + owner + ":" + group;
  // Both bits are needed because the port is opened for reading and writing: 0660 passes, 0640
  // does not.
  const bool groupMayUse = (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP);
  // Root's group is no group to join: it would hand out far more than a port.
  if (groupMayUse && info.st_gid != 0) {
    if (processInGroup(info.st_gid)) {
      failure.fix = "You are in the group \"" + group + "\" that may use the device (" + rights +
                    "), yet the system refuses: a security policy stands in the way. Ask an "
                    "administrator.";
    } else {
      failure.fix = "Members of the group \"" + group + "\" may use the device (" + rights +
                    "). Join that group with: sudo usermod -aG " + group +
                    " $USER. Then log out and in again: a new group counts only from the next "
                    "login.";
    }
    return;
  }
  const bool ownerMayUse = (info.st_mode & S_IRUSR) && (info.st_mode & S_IWUSR);
  std::string who = ownerMayUse ? "Only its owner \"" + owner + "\" may read and write it"
                                : "Nobody may read and write it";
  // Other groups with both rights have returned above, so groupMayUse can be true here only for
  // group 0.
  if (ownerMayUse && groupMayUse) who += " (and the system group \"" + group + "\")";
  // A udev KERNEL match needs the kernel's name, so a by-id link is resolved to, say, ttyUSB0. If
  // it resolves to nothing, the last part of the path is used.
  std::string name = deviceName(failure.path);
  if (name.empty()) name = fs::path(failure.path).filename().string();
  failure.fix = who + " (" + rights +
                "). An administrator must change the device's permissions, for example with a "
                "udev rule in /etc/udev/rules.d/: KERNEL==\"" +
                name + "\", GROUP=\"dialout\", MODE=\"0660\".";
}

void adviseBusy(OpenFailure& failure, const SystemRoots& roots) {
  failure.reason = "Device or resource busy";
  const std::vector<PortHolder> holders = findPortHolders(failure.path, roots);
  std::string others;
  bool self = false;
  // This process is set aside: other holders are named first, and it is mentioned only when it is
  // the sole one found.
  for (const PortHolder& holder : holders) {
    if (holder.pid == ::getpid()) {
      self = true;
      continue;
    }
    others += (others.empty() ? "" : ", ") + holder.name + " (process " +
              std::to_string(holder.pid) + ")";
  }
  if (!others.empty()) {
    failure.fix = "It is held by " + others + ". Close that program, then try again.";
  } else if (self) {
    failure.fix = "It is held by this program (process " + std::to_string(::getpid()) +
                  "): another of its actions has the port. Let it end, then try again.";
  } else {
    // The list is also empty when /proc hides the holder's descriptors, hence the hint to use
    // sudo.
    failure.fix =
        "It is held by another program that you cannot see; it may belong to another "
        "user (sudo fuser -v " +
        failure.path + " names it). Close that program, then try again.";
  }
}

void adviseNoHardware(OpenFailure& failure, const SystemRoots& roots) {
  failure.reason = uartMissing(failure.path, roots)
                       ? "There is no hardware behind this device: the kernel knows no UART for it"
                       : "There is no hardware behind this device";
  failure.fix =
      "This machine has no such serial port, or the adapter behind it is gone. "
      "Choose a device that is present in Settings. " +
      presentList(roots);
}

}  // namespace

// The mask starts at 0400, the owner's read bit, and moves right one bit per letter. For a
// character device with 0660, bits 0, 1, 3 and 4 are set, which gives "crw-rw----".
std::string modeText(unsigned mode) {
  std::string text = S_ISCHR(mode)   ? "c"
                     : S_ISDIR(mode) ? "d"
                     : S_ISBLK(mode) ? "b"
                     : S_ISLNK(mode) ? "l"
                                     : "-";
  const char letters[] = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400u >> bit)) ? letters[bit] : '-';
  return text;
}

std::vector<PortHolder> findPortHolders(const std::string& path, const SystemRoots& roots) {
  std::vector<PortHolder> holders;
  struct stat wanted {};
  if (::stat(path.c_str(), &wanted) != 0) return holders;
  std::error_code ec;
  // Processes come and go while we look; an error ends a listing, never the scan.
  for (fs::directory_iterator process(roots.proc, ec), end; !ec && process != end;
       process.increment(ec)) {
    const std::string pid = process->path().filename().string();
    if (!allDigits(pid)) continue;
    std::error_code fdError;  // another user's descriptors are closed to us
    for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end;
         fd.increment(fdError)) {
      struct stat seen {};
      // stat() follows the descriptor's link to the open file without opening the device, so a
      // holder is found whichever name it used. A descriptor closed meanwhile fails here and is
      // skipped.
      if (::stat(fd->path().c_str(), &seen) != 0 || !sameFile(seen, wanted)) continue;
      std::ifstream comm(process->path() / "comm");
      PortHolder holder;
      holder.pid = std::stoi(pid);
      std::getline(comm, holder.name);
      // The process may have ended before its name was read.
      if (holder.name.empty()) holder.name = "a program";
      holders.push_back(holder);
      // One match is enough; going on would list a process once per descriptor.
      break;
    }
  }
  return holders;
}

void adviseOwnTerminal(OpenFailure& failure, const SystemRoots& roots) {
  failure.reason = "This is the terminal the program runs in, not the device's serial port";
  failure.fix =
      "Sentences sent there would land on your screen, and the terminal would be left in raw "
      "mode. Choose the device's serial port in Settings. " +
      presentList(roots);
}

void adviseOpenFailure(OpenFailure& failure, const SystemRoots& roots) {
  // Errors without a case below keep this system text and an empty fix.
  failure.reason = std::strerror(failure.error);
  failure.fix.clear();
  switch (failure.error) {
    case ENOENT:
      adviseMissing(failure, roots);
      break;
    case EACCES:
    case EPERM:
      advisePermission(failure);
      break;
    // A port under TIOCEXCL refuses an open with EBUSY; a lock already held makes a non-blocking
    // flock() fail with EWOULDBLOCK.
    case EBUSY:
    case EWOULDBLOCK:
      adviseBusy(failure, roots);
      break;
    // SerialPort::open() also sets ENOTTY and EISDIR itself, for paths it refuses before opening
    // them.
    case ENOTTY:
    case EISDIR:
    case ENOTDIR:
      adviseNoSerialDevice(failure, roots);
      break;
    // EIO also comes from SerialPort::open() when uartMissing() finds no UART, although the node
    // itself opened.
    case EIO:
    case ENXIO:
    case ENODEV:
      adviseNoHardware(failure, roots);
      break;
    default:
      break;
  }
}

}  // namespace tovral
