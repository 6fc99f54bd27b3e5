// The simulated device with the demo's content and every caption, and one
// device action run as a session of its own: full or changed-only, with or
// without reading back, from a memory the test gives, so that a case can run
// in both modes on the same device and compare what each sent and left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/config/ConfigTables.h"
#include "core/records/RecordLists.h"
#include "core/records/RecordTransfer.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/RecordingHost.h"
#include "support/ScriptedPrompts.h"

namespace tovral::test {

inline std::vector<int> addressRange(int first, int last) {
  std::vector<int> out;
  for (int a = first; a <= last; ++a) out.push_back(a);
  return out;
}

inline std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::vector<int> addressesOf(const MemoryWrites& writes) {
  std::vector<int> out;
  for (const auto& [address, value] : writes) out.push_back(address);
  return out;
}

inline std::vector<int> tableAddresses(int mode) {
  std::vector<int> out;
  for (const TableEntry& e : builtInTable(mode)) out.push_back(e.address);
  return out;
}

enum class Mode { Full, ChangedOnly };

inline const char* modeName(Mode mode) {
  return mode == Mode::Full ? "full write" : "changed-only write";
}

class WriteBatchTest : public ActionDeviceTest {
 protected:
  void SetUp() override {
    ActionDeviceTest::SetUp();
    device->loadDemo();
    std::string captions;
    for (const auto& [section, rows] : {std::pair{"Commands", 35}, std::pair{"Events", 25}}) {
      captions.append("[").append(section).append("]\r\n");
      for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        captions.append("L").append(n).append("=row ").append(n).append("\r\n");
      }
    }
    dir->write("Vyxstr.ini", captions);
    demo = device->memorySnapshot();
  }

  std::string captionsFile() const { return dir->file("Vyxstr.ini"); }

  // Records laid out as the program's own write pass lays them out, after
  // a record memory of zeros.
  void putRecords(const std::vector<MessageRecord>& records) {
    device->setMemory(kFirstRecordAddress, std::string(kRecordSize * MaxRecords, '\0'));
    RecordLists lists;
    for (const MessageRecord& r : records) lists.append(r);
    for (const RecordWrite& w : recordsWritePlan(lists)) device->setMemory(w.address, w.value);
  }

  struct Session {
    ActionResult result;
    std::vector<int> written;  // the addresses of the $REE sentences the device received
    std::vector<std::string> memo;
    std::vector<std::uint8_t> after;  // the device's memory at the end
    std::vector<AskedMessage> asked;
  };

  // The action on a device whose memory is `start`, with a host, prompts
  // (answered in turn by `answers`) and a context of its own.
  Session session(const std::vector<std::uint8_t>& start, Mode mode, bool verify,
                  const std::function<ActionResult(const ActionContext&)>& run,
                  const std::vector<PromptButton>& answers = {}) {
    device->setMemory(0, std::string(start.begin(), start.end()));
    device->clearTranscript();
    RecordingHost sessionHost;
    ScriptedPrompts sessionPrompts;
    for (PromptButton answer : answers) sessionPrompts.answerMessage(answer);
    ActionContext c = actionContext(sessionHost, &sessionPrompts);
    c.replyTimeoutMs = 300;
    c.changedOnly = mode == Mode::ChangedOnly;
    c.verify = verify;
    Session s;
    s.result = run(c);
    s.written = addressesSent(*device, "REE");
    s.memo = sessionHost.memo;
    s.after = device->memorySnapshot();
    s.asked = sessionPrompts.messages();
    EXPECT_TRUE(sessionPrompts.unexpected().empty()) << sessionPrompts.unexpected().front();
    return s;
  }

  static bool memoHas(const Session& s, const std::string& line) {
    return std::find(s.memo.begin(), s.memo.end(), line) != s.memo.end();
  }
  static bool memoHasPrefix(const Session& s, const std::string& prefix) {
    return std::any_of(s.memo.begin(), s.memo.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  std::vector<std::uint8_t> demo;
};

}  // namespace tovral::test
