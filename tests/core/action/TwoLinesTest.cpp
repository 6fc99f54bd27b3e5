// Two actions at once in one process, each with a context and a line owner of
// its own, on two devices: nothing process-wide joins them, so neither sees
// the other's line, and each device hears only its own action.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/SettingsImage.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordTransfer.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/ResultChecks.h"
#include "support/ScriptedRecordEditor.h"
#include "support/ScriptedSettingsEditor.h"

namespace tovral::test {
namespace {

// The second device, with a directory, a Tovral.ini and a window of its own.
struct SecondSite {
  SecondSite() {
    device.start();
    dir.write(kSettingsFile, "[Port]\r\nCom=1\r\n[Devices]\r\nCom1=" + device.linePath() + "\r\n");
    context.port.settingsFile = dir.file(kSettingsFile);
    context.captionsFile = dir.file(kLocalisationFile);
    context.keepAliveIntervalMs = kTestKeepAliveMs;
  }

  TempDir dir;
  devsim::Device device;
  LineOwner line;
  RecordingHost host;
  ScriptedPrompts prompts;
  ActionContext context{line, host, &prompts};
};

// Two threads meet here; false when the other did not come in time (its
// action ended before its editor opened), so that neither waits for ever.
class Meeting {
 public:
  bool arriveAndWait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    met_.notify_all();
    return met_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_ >= 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable met_;
  int arrived_ = 0;
};

class TwoLines : public ActionDeviceTest {};

TEST_F(TwoLines, TwoActionsAtOnceEachOnItsOwnLine) {
  device->loadDemo();
  const std::vector<std::uint8_t> beforeHere = device->memorySnapshot();
  SecondSite there;
  there.device.loadDemo();
  const std::vector<std::uint8_t> beforeThere = there.device.memorySnapshot();

  // Both editors are open at the same moment: both lines are held, and both
  // devices get their keep-alives, before either action goes on.
  Meeting bothOpen;
  bool heldTogether = false;
  ScriptedSettingsEditor settings(ScriptedSettingsEditor::Answer::Confirm,
                                  [](GeneralSettingsForm& form) { form.text("e_TT") = "77"; });
  settings.whileShown = [&] {
    heldTogether = bothOpen.arriveAndWait() && line.holds(LineUse::Configuration) &&
                   there.line.holds(LineUse::Records);
    awaitKeepAlives(2);
  };
  ScriptedRecordEditor records(true, [](RecordLists& r) { r.setMessage(0, "From the other"); });
  records.whileShown = [&] {
    bothOpen.arriveAndWait();
    there.device.waitForReceived(
        [](const std::string& received) { return keepAliveCount(received) >= 2; }, 10000);
  };

  ActionResult settingsResult, recordsResult;
  std::thread first([&] { settingsResult = runGeneralSettings(context, settings); });
  std::thread second([&] { recordsResult = runRecordEditor(there.context, records); });
  first.join();
  second.join();

  EXPECT_TRUE(heldTogether);
  EXPECT_EQ(settingsResult.end, ActionEnd::Done) << faultText(settingsResult.fault);
  EXPECT_EQ(recordsResult.end, ActionEnd::Done) << faultText(recordsResult.fault);
  EXPECT_TRUE(line.isFree());
  EXPECT_TRUE(there.line.isFree());
  EXPECT_TRUE(prompts.messages().empty());
  EXPECT_TRUE(there.prompts.messages().empty());

  // Here, the settings action's sentences alone: its reads, keep-alives, its writes.
  const std::vector<std::string> here = requestsReceived(*device);
  std::vector<std::string> expected = readLines(settingsReadOrder(), 2);
  for (int address : settingsWriteOrder())
    expected.push_back(wireLine(writeRequest(address, settingsResult.confirmed.at(address), 2)));
  EXPECT_EQ(here, expected);
  EXPECT_GE(keepAlivesReceived(), 2);
  EXPECT_EQ(device->memory(85), 77);
  expectResultMatchesDevice(settingsResult, *device, beforeHere);

  // There, the record action's alone: four-digit addresses from the count on.
  const std::vector<std::string> thereLines = requestsReceived(there.device);
  ASSERT_FALSE(thereLines.empty());
  EXPECT_EQ(thereLines.front(), wireLine(readRequest(kRecordCountAddress, 4)));
  for (const std::string& sentence : thereLines) {
    const bool memory = sentence.rfind("$RLE,", 0) == 0 || sentence.rfind("$REE,", 0) == 0;
    const bool fourDigits = sentence.size() > 9 && (sentence[9] == '*' || sentence[9] == ',');
    EXPECT_TRUE(memory && fourDigits) << sentence;
  }
  for (int address : addressesSent(there.device, "RLE")) EXPECT_GE(address, kRecordCountAddress);
  for (int address : addressesSent(there.device, "REE")) EXPECT_GE(address, kRecordCountAddress);
  EXPECT_EQ(memoryText(there.device, recordAddress(0) + kMessageOffset, 15),
            std::string("From the other\0", 15));
  expectResultMatchesDevice(recordsResult, there.device, beforeThere);
}

}  // namespace
}  // namespace tovral::test
