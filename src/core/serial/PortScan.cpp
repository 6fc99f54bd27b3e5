#include "core/serial/PortScan.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tovral {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, without surrounding blanks.
std::string readAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const auto first = line.find_first_not_of(" \t\r");
  const auto last = line.find_last_not_of(" \t\r");
  return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "ttyUSB" and 10 for "ttyUSB10"; a number of -1 when the name ends in none.
std::pair<std::string, long> splitNumber(const std::string& name) {
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == name.size() || name.size() - digits > 9) return {name, -1};
  return {name.substr(0, digits), std::stol(name.substr(digits))};
}

// ttyUSB2 before ttyUSB10.
bool naturalLess(const std::string& a, const std::string& b) {
  return splitNumber(a) < splitNumber(b);
}

// A name of prefix followed by digits only.
bool isNumbered(const std::string& name, const std::string& prefix) {
  const auto [base, number] = splitNumber(name);
  return base == prefix && number >= 0;
}

// Maker, product and serial number of the USB device above the tty in sysfs.
void readUsbInfo(const SystemRoots& roots, SerialDevice& device) {
  std::error_code ec;
  const fs::path sysRoot = fs::weakly_canonical(roots.sys, ec);
  fs::path dir = fs::canonical(fs::path(roots.sys) / "class" / "tty" / device.name / "device", ec);
  if (ec) return;
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (!startsWith(dir.string(), sysRoot.string())) return;
    if (fs::exists(dir / "idVendor", ec)) {
      device.maker = readAttribute(dir / "manufacturer");
      device.product = readAttribute(dir / "product");
      device.serial = readAttribute(dir / "serial");
      return;
    }
  }
}

std::vector<std::string> sortedNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator entry(dir, ec), end; !ec && entry != end; entry.increment(ec))
    names.push_back(entry->path().filename().string());
  std::sort(names.begin(), names.end(), naturalLess);
  return names;
}

}  // namespace

std::string SerialDevice::description() const {
  std::string text = maker;
  // Many adapters repeat the maker in the product name.
  if (!product.empty() && !startsWith(product, maker))
    text += (text.empty() ? "" : " ") + product;
  else if (!product.empty())
    text = product;
  if (!serial.empty()) text += (text.empty() ? "serial " : ", serial ") + serial;
  if (onBoard) text += text.empty() ? "on-board serial port" : ", on-board serial port";
  if (text.empty()) return name;
  return fs::path(path).filename() == name ? text : text + " (" + name + ")";
}

std::string deviceName(const std::string& path) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  return ec ? std::string() : target.filename().string();
}

bool uartMissing(const std::string& path, const SystemRoots& roots) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  // sysfs names every character device by its numbers; only serial ports
  // have a "type", and 0 is the kernel's "unknown".
  const fs::path type =
      fs::path(roots.sys) / "dev" / "char" /
      (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev))) / "type";
  std::error_code ec;
  return fs::exists(type, ec) && readAttribute(type) == "0";
}

std::vector<SerialDevice> scanSerialDevices(const SystemRoots& roots) {
  std::vector<SerialDevice> found;

  const fs::path byId = fs::path(roots.dev) / "serial" / "by-id";
  for (const std::string& link : sortedNames(byId)) {
    SerialDevice device;
    device.path = (byId / link).string();
    // udev's links lead straight to the node; its name is the kernel's.
    std::error_code ec;
    if (!fs::exists(device.path, ec)) continue;  // a link to a device that has gone
    device.name = fs::read_symlink(device.path, ec).filename().string();
    if (device.name.empty()) continue;
    readUsbInfo(roots, device);
    found.push_back(device);
  }

  const std::vector<std::string> devNames = sortedNames(roots.dev);
  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    for (const std::string& name : devNames) {
      if (!isNumbered(name, prefix)) continue;
      SerialDevice device;
      device.path = (fs::path(roots.dev) / name).string();
      device.name = name;
      readUsbInfo(roots, device);
      found.push_back(device);
    }
  }

  for (const std::string& name : devNames) {
    if (!isNumbered(name, "ttyS")) continue;
    const std::string type = readAttribute(fs::path(roots.sys) / "class" / "tty" / name / "type");
    if (type.empty() || type == "0") continue;  // no UART behind this node
    SerialDevice device;
    device.path = (fs::path(roots.dev) / name).string();
    device.name = name;
    device.onBoard = true;
    found.push_back(device);
  }
  return found;
}

std::string presentSerialDevices(const SystemRoots& roots) {
  std::string list;
  for (const SerialDevice& device : scanSerialDevices(roots))
    list += (list.empty() ? "" : ", ") + device.path;
  return list.empty() ? std::string("none") : list;
}

}  // namespace tovral
