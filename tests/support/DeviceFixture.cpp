/*
 * Gives each test a temporary directory, a simulated device and a settings file that leads to the
 * device's line. SetUp starts the device before it writes the settings, since they carry the
 * line's path. Contexts and takeLine reach the port through that file, while openLine and
 * portClosed go straight to the serial layer.
 */
#include "support/DeviceFixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/DeviceWire.h"

namespace tovral::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  char pattern[] = "/tmp/tovral-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken the owner's rights away to make a file fail.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const {
  return fs::exists(file(name));
}

std::vector<std::string> TempDir::storeLeftovers() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    // ".Tovral.ini.tovral-a1B2c3" counts as a leftover, "Tovral.ini" does not.
    if (name.find(".tovral-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The base has made the directory by now; the old one is noted before entering it.
TempWorkDir::TempWorkDir() : previous_(fs::current_path().string()) {
  fs::current_path(path());
}

TempWorkDir::~TempWorkDir() {
  std::error_code ec;
  // Runs before the base destructor removes the directory, so the process is not left in a deleted
  // one.
  fs::current_path(previous_, ec);
}

void DeviceTest::SetUp() {
  // Noted before a TempWorkDir can enter its own directory, so TearDown compares with the place
  // the test started from.
  workingDirectory_ = fs::current_path().string();
  if (workDir_ == WorkDir::Entered)
    dir = std::make_unique<TempWorkDir>();
  else
    dir = std::make_unique<TempDir>();
  device = std::make_unique<devsim::Device>();
  device->start();
  writeSettings();
}

void DeviceTest::TearDown() {
  device.reset();
  // For an entered directory this also goes back to the previous one, so the check has to follow
  // it.
  dir.reset();
  // Everything a device action needs comes through its context; a test that
  // moved the working directory would hide a flow that still looks there.
  EXPECT_EQ(fs::current_path().string(), workingDirectory_)
      << "the test changed the working directory";
}

// Only Com1 is mapped, whatever com says: with com = 2 the file selects a port that has no entry
// under Devices.
void DeviceTest::writeSettings(int com, int baud) {
  dir->write("Tovral.ini", "[Port]\r\nCom=" + std::to_string(com) +
                               "\r\nBaudRate=" + std::to_string(baud) +
                               "\r\n[Devices]\r\nCom1=" + device->linePath() + "\r\n");
}

PortSource DeviceTest::portSource() const {
  PortSource source;
  source.settingsFile = dir->file(kSettingsFile);
  return source;
}

ActionContext DeviceTest::actionContext(ActionHost& host, Prompts* prompts) {
  ActionContext context(line, host, prompts);
  pointAtTestFiles(context);
  return context;
}

void DeviceTest::pointAtTestFiles(ActionContext& context) const {
  // Host, prompts and line owner stay as the context was built with them.
  context.port = portSource();
  context.captionsFile = dir->file(kLocalisationFile);
  context.keepAliveIntervalMs = kTestKeepAliveMs;
}

LineLease DeviceTest::takeLine(LineUse use, bool force9600) {
  LineLease lease = line.acquire(use, portSource(), force9600);
  // The failure does not stop the test and the refused lease is still returned, so a caller checks
  // held() before using its port.
  if (!lease.held()) ADD_FAILURE() << "the line was refused: " << lease.refusal().detail;
  return lease;
}

std::shared_ptr<SerialPort> DeviceTest::openLine() {
  OpenFailure failure;
  std::shared_ptr<SerialPort> port(SerialPort::open(device->linePath(), failure));
  if (!port) {
    ADD_FAILURE() << "cannot open " << device->linePath() << ": " << failure.reason;
    return nullptr;
  }
  port->configure(LineSettings{});
  return port;
}

bool DeviceTest::portClosed() const {
  OpenFailure failure;
  std::unique_ptr<SerialPort> probe(SerialPort::open(device->linePath(), failure));
  // An open that fails for another reason, such as a line the device hung up, also gives false.
  return probe != nullptr;
}

void DeviceTest::addFault(const std::string& command, devsim::Fault fault, int address,
                          int skipFirst, int times) {
  addDeviceFault(*device, command, fault, address, skipFirst, times);
}

int DeviceTest::keepAlivesReceived() const {
  return keepAliveCount(device->received());
}

// n is a total, not a number of further ones: with 3 already received, 5 waits for two more.
bool DeviceTest::awaitKeepAlives(int n) const {
  return device->waitForReceived(
      [n](const std::string& received) { return keepAliveCount(received) >= n; }, 10000);
}

void DeviceTest::expectNoMoreKeepAlives() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(kTestKeepAliveMs));
  // Counted after the first 50 ms, so one still on its way is not taken for new. The 200 ms that
  // follow leave room for about four from a sender still running.
  const int before = keepAlivesReceived();
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kTestKeepAliveMs));
  EXPECT_EQ(keepAlivesReceived(), before) << "a keep-alive came after it should have ended";
}

}  // namespace tovral::test
