// A working directory of its own for each test, and the simulated device on a
// pseudo-terminal with Com1 of Tovral.ini pointing at its line.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/link/SerialPort.h"
#include "devsim/Device.h"

namespace tovral::test {

// Creates a fresh temporary directory and makes it the working directory;
// restores the previous one and removes the directory at the end.
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

// Test fixture: a working directory whose Tovral.ini has Com = 1 and maps Com1
// to a running simulated device.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Rewrites Tovral.ini: section Port with the given Com, Devices/Com1 = device.
  void writeSettings(int com = 1, int baud = 9600);
  // The device's line opened with the program's serial layer and set to
  // 9600 8N1; null (and the test failed) when it cannot be opened.
  std::shared_ptr<SerialPort> openLine();

  std::unique_ptr<TempWorkDir> dir;
  std::unique_ptr<devsim::Device> device;
};

}  // namespace tovral::test
