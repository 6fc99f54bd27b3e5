// Which bytes a write batch sends when it sends only what changed, and how
// addresses are named in the memo: a byte is left out only when this action
// read it and the device holds what would be written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/action/WriteSelection.h"

namespace tovral {
namespace {

TEST(ChangedWrites, LeavesOutOnlyWhatWasReadAsItWouldBeWritten) {
  // The plan in the order the batch writes, not the address order.
  const MemoryWrites plan = {{0x55, 0x01}, {0x4A, 0x02}, {0x4B, 0x03},
                             {0x10, 0x04}, {0x98, 0x05}, {0x03, 0x06}};
  const MemoryBytes read = {
      {0x55, 0x01},  // unchanged: left out
      {0x4A, 0xFF},  // changed: kept
      {0x4B, 0x03},  // unchanged, yet always sent
      // 0x10 was never read (its read failed, or was never asked): kept
      {0x98, 0x05},  // unchanged: left out
      {0x03, 0x07},  // changed: kept
      {0x20, 0x00},  // read, but not in the plan: nothing to send
  };
  const MemoryWrites sent = changedWrites(plan, read, {0x4B});
  EXPECT_EQ(sent, (MemoryWrites{{0x4A, 0x02}, {0x4B, 0x03}, {0x10, 0x04}, {0x03, 0x06}}));

  // Without `always`, the unchanged byte goes too.
  EXPECT_EQ(changedWrites(plan, read), (MemoryWrites{{0x4A, 0x02}, {0x10, 0x04}, {0x03, 0x06}}));
  // Nothing read: everything goes, in the plan's order.
  EXPECT_EQ(changedWrites(plan, {}), plan);
  // Everything as read: nothing goes but what always goes.
  MemoryBytes same;
  for (const auto& [address, value] : plan) same[address] = value;
  EXPECT_TRUE(changedWrites(plan, same).empty());
  EXPECT_EQ(changedWrites(plan, same, {0x98}), (MemoryWrites{{0x98, 0x05}}));
}

TEST(ChangedWrites, TheFullBatchSendsThePlanWhateverWasRead) {
  const MemoryWrites plan = {{0x01, 0x11}, {0x00, 0x22}};
  const MemoryBytes read = {{0x01, 0x11}, {0x00, 0x22}};
  EXPECT_EQ(writesToSend(plan, read, false), plan);
  EXPECT_TRUE(writesToSend(plan, read, true).empty());
  EXPECT_EQ(writesToSend(plan, read, true, {0x00}), (MemoryWrites{{0x00, 0x22}}));
}

TEST(AddressRanges, RunsOfNeighboursAsOneRange) {
  struct Case {
    std::vector<int> addresses;
    const char* text;
  };
  const Case cases[] = {
      {{}, "none"},
      {{0x4A}, "0x4A"},
      {{0x4A, 0x4B, 0x4C, 0x100}, "0x4A-0x4C, 0x100"},
      {{0x76, 0x70, 0x75, 0x71}, "0x70-0x71, 0x75-0x76"},  // in any order
      {{0x05, 0x05, 0x06}, "0x05-0x06"},                   // each once
      {{0x00, 0x02, 0x04}, "0x00, 0x02, 0x04"},
      {{0x03FF, 0x0400, 0x1FFF}, "0x3FF-0x400, 0x1FFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(addressRanges(c.addresses), c.text);

  // Every other byte of a long write: twelve ranges named, the rest counted.
  std::vector<int> scattered;
  for (int a = 0x0400; a < 0x0400 + 2 * 20; a += 2) scattered.push_back(a);
  const std::string text = addressRanges(scattered);
  EXPECT_EQ(text.rfind("0x400, 0x402, ", 0), 0u) << text;
  EXPECT_NE(text.find(", 0x416 and 8 bytes more"), std::string::npos) << text;
}

}  // namespace
}  // namespace tovral
