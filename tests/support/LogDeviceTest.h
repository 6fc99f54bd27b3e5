// The simulated device holding a log of numbered records, and the file a
// download makes of them.
#pragma once

#include <string>
#include <vector>

#include "support/DeviceFixture.h"
#include "support/DeviceWire.h"

namespace tovral::test {

class LogDeviceTest : public DeviceTest {
 protected:
  // Tests of windows pass WorkDir::Entered (see DeviceFixture.h).
  explicit LogDeviceTest(WorkDir workDir = WorkDir::Kept) : DeviceTest(workDir) {}

  // A log of n records "record 0", "record 1", ...
  void setRecords(int n) {
    records.clear();
    for (int i = 0; i < n; ++i) records.push_back("record " + std::to_string(i));
    device->setLog(records);
  }
  // The file holding the given records of the log, as the download writes it.
  std::string fileOf(const std::vector<int>& which) const {
    std::string content;
    for (int i : which) content += framed("LOG," + records[static_cast<std::size_t>(i)]) + "\r\n";
    return content;
  }

  std::vector<std::string> records;
};

}  // namespace tovral::test
