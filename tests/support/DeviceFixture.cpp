#include "support/DeviceFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tovral::test {

TempWorkDir::TempWorkDir() {
  char pattern[] = "/tmp/tovral-test-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempWorkDir::~TempWorkDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempWorkDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempWorkDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempWorkDir::exists(const std::string& name) const {
  return std::filesystem::exists(file(name));
}

void DeviceTest::SetUp() {
  dir = std::make_unique<TempWorkDir>();
  device = std::make_unique<devsim::Device>();
  device->start();
  writeSettings();
}

void DeviceTest::TearDown() {
  device.reset();
  dir.reset();
}

void DeviceTest::writeSettings(int com, int baud) {
  dir->write("Tovral.ini", "[Port]\r\nCom=" + std::to_string(com) +
                               "\r\nBaudRate=" + std::to_string(baud) +
                               "\r\n[Devices]\r\nCom1=" + device->linePath() + "\r\n");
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

}  // namespace tovral::test
