// A temporary directory of its own for each test, and the simulated device on
// a pseudo-terminal with Com1 of the directory's Tovral.ini pointing at its
// line.
//
// Nothing here changes the working directory unless asked. A device action
// finds Tovral.ini and Vyxstr.ini through its context: build it with
// actionContext() (or take portSource()) and it points into the test's
// directory. Only the window program reads its files from the working
// directory, by design; tests of windows (and of anything else that does so)
// use WindowDeviceTest, or a TempWorkDir of their own, which enter the
// directory for as long as they live.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/action/LineOwner.h"
#include "core/action/OpenPort.h"
#include "core/serial/SerialPort.h"
#include "devsim/Device.h"

namespace tovral::test {

// Short enough that an editor kept "open" for a moment sees several keep-alives.
inline constexpr int kTestKeepAliveMs = 50;

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  virtual ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Temporary files of the file store (".NAME.tovral-XXXXXX") left in the folder.
  std::vector<std::string> storeLeftovers() const;

 private:
  std::string path_;
};

// A TempDir that is also the working directory until it goes: for the window
// program, which reads Tovral.ini and Vyxstr.ini from there.
class TempWorkDir : public TempDir {
 public:
  TempWorkDir();
  ~TempWorkDir() override;

 private:
  std::string previous_;
};

// Test fixture: a temporary directory whose Tovral.ini has Com = 1 and maps
// Com1 to a running simulated device, and a line owner of the test's own. The
// working directory is left alone, and a test that changed it fails.
class DeviceTest : public ::testing::Test {
 protected:
  enum class WorkDir { Kept, Entered };
  explicit DeviceTest(WorkDir workDir = WorkDir::Kept) : workDir_(workDir) {}

  void SetUp() override;
  void TearDown() override;

  // Rewrites Tovral.ini: section Port with the given Com, Devices/Com1 = device.
  void writeSettings(int com = 1, int baud = 9600);
  // The port as the Tovral.ini in the test's directory chooses it.
  PortSource portSource() const;
  // What an action is handed: this test's line owner, the host and prompts
  // given (null prompts: the installed ones), Tovral.ini and Vyxstr.ini in the
  // test's directory, and a keep-alive every kTestKeepAliveMs.
  ActionContext actionContext(ActionHost& host, Prompts* prompts = nullptr);
  // The same for a context made before SetUp(): its files and keep-alive.
  void pointAtTestFiles(ActionContext& context) const;
  // The line taken through the test's line owner; the test fails when refused.
  LineLease takeLine(LineUse use = LineUse::Configuration, bool force9600 = false);
  // The device's line opened with the program's serial layer and set to
  // 9600 8N1, outside any line owner; null (and the test failed) when it
  // cannot be opened.
  std::shared_ptr<SerialPort> openLine();
  // True when nothing in this process holds the device's line open: the
  // serial layer opens a line only once.
  bool portClosed() const;

  // Adds a fault rule to the device (see devsim::FaultRule).
  void addFault(const std::string& command, devsim::Fault fault, int address = -1,
                int skipFirst = 0, int times = -1);
  // The lines the device received, keep-alives included.
  std::vector<std::string> wire() const { return device->receivedLines(); }
  // How many keep-alives the device has received; waits for at least n.
  int keepAlivesReceived() const;
  bool awaitKeepAlives(int n) const;
  // No keep-alive reaches the device any more: after a moment for one still
  // on its way, none comes in four intervals.
  void expectNoMoreKeepAlives() const;

  std::unique_ptr<TempDir> dir;
  std::unique_ptr<devsim::Device> device;
  LineOwner line;

 private:
  WorkDir workDir_;
  std::string workingDirectory_;
};

// The same with the test's directory as the working directory, for tests of
// the window program.
class WindowDeviceTest : public DeviceTest {
 protected:
  WindowDeviceTest() : DeviceTest(WorkDir::Entered) {}
};

}  // namespace tovral::test
