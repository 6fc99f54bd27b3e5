// A stop from outside (what SIGINT and SIGTERM set in the command-line
// program) ends a configuration or record action between two exchanges: the
// exchange under way ends with its reply, no other starts, and the result
// says "stopped", where, and what was written. The device then holds the new
// bytes up to that point and the old ones after it.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "core/action/ActionFrame.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/SettingsImage.h"
#include "core/config/TableConfigFlow.h"
#include "core/config/TableTransfer.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordTransfer.h"
#include "support/ActionDeviceTest.h"
#include "support/DeviceWire.h"
#include "support/ScriptedRecordEditor.h"
#include "support/ScriptedSettingsEditor.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

// When the stop comes.
enum class When {
  Reading,        // after `after` exchanges of the read batch
  BeforeWriting,  // in the pause between the editor and the write batch
  Writing,        // after `after` exchanges of the write batch
};

struct StopCase {
  std::string legend;
  ActionKind kind;
  When when;
  int after = 0;
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) {
  return out << c.legend;
}

class StopBetweenExchanges : public ActionDeviceTest,
                             public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    ActionDeviceTest::SetUp();
    device->loadDemo();
    // A table row is transferred only with a caption.
    std::string captions = "[Commands]\r\n";
    for (int i = 1; i <= 35; ++i) captions += "L" + std::to_string(i) + "=row\r\n";
    dir->write("Vyxstr.ini", captions);
    context.stop = &stop;
    const StopCase& c = GetParam();
    host.onPause = [this, c] {
      writing = true;
      if (c.when == When::BeforeWriting) stop.set();
    };
    host.onExchanged = [this, c] {
      const bool counted =
          (c.when == When::Reading && !writing) || (c.when == When::Writing && writing);
      if (counted && ++exchangesSeen == c.after) stop.set();
    };
  }

  // Runs the case's action with an editor that changes every byte it writes,
  // and gives the write batch's addresses in order.
  ActionResult run(std::vector<int>& writeOrder) {
    switch (GetParam().kind) {
      case ActionKind::GeneralSettings: {
        ScriptedSettingsEditor editor(ScriptedSettingsEditor::Answer::Confirm,
                                      [this](GeneralSettingsForm& form) {
                                        ++editorShown;
                                        const auto fields = editFields();
                                        for (std::size_t i = 0; i < fields.size(); ++i)
                                          if (fields[i].shape == FieldShape::Text)
                                            form.texts[i] = "zz";
                                      });
        writeOrder = settingsWriteOrder();
        return runGeneralSettings(context, editor);
      }
      case ActionKind::CommandTable: {
        TableRows written;
        ScriptedTableEditor editor(true, [this, &written](TableRows& rows) {
          ++editorShown;
          for (auto& value : rows.RowValues) value = static_cast<std::uint8_t>(~value);
          written = rows;
        });
        const ActionResult result = runTableConfig(context, editor, kCommandMode);
        for (const auto& [address, value] : tableWritePlan(written)) writeOrder.push_back(address);
        return result;
      }
      default: {
        RecordLists written;
        ScriptedRecordEditor editor(true, [this, &written](RecordLists& records) {
          ++editorShown;
          for (int i = 0; i < records.count(); ++i)
            records.setMessage(i, "new message " + std::to_string(i));
          written = records;
        });
        const ActionResult result = runRecordEditor(context, editor);
        for (const auto& [address, value] : memoryWrites(recordsWritePlan(written)))
          writeOrder.push_back(address);
        return result;
      }
    }
  }

  Event stop{Event::Reset::Manual};
  bool writing = false;
  int exchangesSeen = 0;
  int editorShown = 0;
};

TEST_P(StopBetweenExchanges, EndsStoppedWithTheDeviceWrittenUpToTheStop) {
  const StopCase& c = GetParam();
  const std::vector<std::uint8_t> before = device->memorySnapshot();
  std::vector<int> writeOrder;
  const ActionResult result = run(writeOrder);

  EXPECT_EQ(result.end, ActionEnd::Stopped);
  EXPECT_TRUE(prompts.messages().empty()) << "no \"Ignore?\", no \"Communication fault!\" box";
  EXPECT_THAT(host.memo, Not(Contains(std::string(kCommunicationFault))));
  // No sentence is cut: the line ends with a whole request.
  const std::string received = device->received();
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received.substr(received.size() - 2), "\r\n");
  const std::vector<int> writes = addressesSent(*device, "REE");

  if (c.when == When::Reading) {
    EXPECT_EQ(editorShown, 0) << "no editor sees part of what was read";
    EXPECT_EQ(static_cast<int>(result.read.size()), c.after);
    EXPECT_EQ(static_cast<int>(addressesSent(*device, "RLE").size()), c.after);
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(device->memorySnapshot(), before);
    return;
  }
  EXPECT_EQ(editorShown, 1);
  const int written = c.when == When::Writing ? c.after : 0;
  ASSERT_EQ(static_cast<int>(result.written.size()), written);
  ASSERT_LT(written, static_cast<int>(writeOrder.size()));
  // The result names the first address the stop kept from being written.
  EXPECT_EQ(result.fault.address, writeOrder[static_cast<std::size_t>(written)]);
  if (c.kind == ActionKind::Records) {
    EXPECT_EQ(result.fault.record, recordOfAddress(result.fault.address));
  }
  EXPECT_EQ(writes, std::vector<int>(writeOrder.begin(), writeOrder.begin() + written));
  EXPECT_EQ(result.written, writes);

  // The device: the new bytes up to the stop, the old ones after it, and
  // some of those differ from what would have been written.
  const std::vector<std::uint8_t> after = device->memorySnapshot();
  int oldButDifferent = 0;
  for (std::size_t i = 0; i < writeOrder.size(); ++i) {
    const int address = writeOrder[i];
    const std::uint8_t wanted = result.confirmed.at(address);
    if (static_cast<int>(i) < written) {
      EXPECT_EQ(after[address], wanted) << "address " << address;
    } else {
      EXPECT_EQ(after[address], before[address]) << "address " << address;
      if (before[address] != wanted) ++oldButDifferent;
    }
  }
  EXPECT_GT(oldButDifferent, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AllWriteBatches, StopBetweenExchanges,
    ::testing::Values(
        StopCase{"settings, stopped while reading", ActionKind::GeneralSettings, When::Reading, 20},
        StopCase{"settings, stopped before writing", ActionKind::GeneralSettings,
                 When::BeforeWriting},
        StopCase{"settings, stopped while writing", ActionKind::GeneralSettings, When::Writing, 30},
        StopCase{"command table, stopped while reading", ActionKind::CommandTable, When::Reading,
                 3},
        StopCase{"command table, stopped while writing", ActionKind::CommandTable, When::Writing,
                 5},
        StopCase{"records, stopped while reading", ActionKind::Records, When::Reading, 7},
        StopCase{"records, stopped before writing", ActionKind::Records, When::BeforeWriting},
        StopCase{"records, stopped after the count", ActionKind::Records, When::Writing, 1},
        StopCase{"records, stopped in the second record", ActionKind::Records, When::Writing, 40}),
    [](const auto& info) {
      std::string name;
      for (char ch : info.param.legend)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace tovral::test
