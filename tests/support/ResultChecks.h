// An action's result held against what the simulated device saw and holds:
// the result of a memory action must tell what went over the line, never a
// story of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "core/action/ActionResult.h"
#include "support/DeviceWire.h"

namespace tovral::test {

// Every request on the wire was an exchange; what was read is what the
// device held before (`before`); what was written is every write request but
// a failing last one, in order; what the device holds now at a written
// address is what the editor confirmed; and a written address counts as
// changed exactly when the device held something else before.
inline void expectResultMatchesDevice(const ActionResult& result, const devsim::Device& device,
                                      const std::vector<std::uint8_t>& before) {
  EXPECT_EQ(result.exchanges, static_cast<int>(requestsReceived(device).size()));

  const std::vector<int> asked = addressesSent(device, "RLE");
  const std::set<int> askedSet(asked.begin(), asked.end());
  std::set<int> faulted;
  for (const ExchangeFault& fault : result.faults) faulted.insert(fault.address);
  for (const auto& [address, value] : result.read) {
    EXPECT_TRUE(askedSet.count(address)) << "read without a request: " << address;
    EXPECT_EQ(value, before[static_cast<std::size_t>(address)]) << "read at " << address;
  }
  for (int address : asked)
    EXPECT_TRUE(result.read.count(address) || faulted.count(address))
        << "a request neither read nor failed: " << address;

  std::vector<int> writes = addressesSent(device, "REE");
  if (result.end == ActionEnd::WriteFault && !writes.empty()) {
    EXPECT_EQ(result.fault.address, writes.back());
    writes.pop_back();
  }
  EXPECT_EQ(result.written, writes);
  for (int address : result.written) {
    const auto confirmed = result.confirmed.find(address);
    ASSERT_NE(confirmed, result.confirmed.end()) << "written but never confirmed: " << address;
    EXPECT_EQ(device.memory(address), confirmed->second) << "written at " << address;
  }
  if (result.end == ActionEnd::Done) {
    EXPECT_EQ(result.written.size(), result.confirmed.size()) << "every confirmed byte written";
  }

  std::vector<int> changed;
  for (int address : result.written) {
    const auto read = result.read.find(address);
    if (read == result.read.end() || read->second != result.confirmed.at(address))
      changed.push_back(address);
    if (read != result.read.end()) {
      const bool differs = before[static_cast<std::size_t>(address)] != device.memory(address);
      EXPECT_EQ(std::count(result.changed.begin(), result.changed.end(), address) == 1, differs)
          << "changed at " << address;
    }
  }
  EXPECT_EQ(result.changed, changed);
}

}  // namespace tovral::test
