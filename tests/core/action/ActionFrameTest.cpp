// What every device action shares: the context it is handed, the frame that
// takes and gives back the line, and the result value that says how it ended
// and what its exchanges did.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/action/ActionFrame.h"
#include "core/action/ActionResult.h"
#include "core/config/ConfigLink.h"
#include "core/files/InstalledFiles.h"
#include "support/ActionDeviceTest.h"

namespace tovral::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Both tables are kept by hand, so a new kind or end needs its row here to be covered. The second
// loop also checks that done() is true for Done and for no other end listed.
TEST(ActionResultNames, EveryKindAndEndHasItsName) {
  const std::pair<ActionKind, const char*> kinds[] = {
      {ActionKind::GeneralSettings, "general settings"},
      {ActionKind::CommandTable, "command table"},
      {ActionKind::EventTable, "event table"},
      {ActionKind::Records, "records"},
      {ActionKind::LogDownload, "log download"},
      {ActionKind::Terminal, "terminal"},
  };
  for (const auto& [kind, name] : kinds) EXPECT_EQ(actionKindName(kind), name);
  const std::pair<ActionEnd, const char*> ends[] = {
      {ActionEnd::Done, "done"},
      {ActionEnd::Cancelled, "cancelled"},
      {ActionEnd::PortUnavailable, "port unavailable"},
      {ActionEnd::ReadFault, "read fault"},
      {ActionEnd::WriteFault, "write fault"},
      {ActionEnd::FileError, "file error"},
      {ActionEnd::Stopped, "stopped"},
  };
  for (const auto& [end, name] : ends) {
    EXPECT_EQ(actionEndName(end), name);
    ActionResult result;
    result.end = end;
    EXPECT_EQ(result.done(), end == ActionEnd::Done) << name;
  }
}

// Follows four writes through the comparison: 0x12 and 0x11 carry the values that were read and
// drop out, 0x10 went from 0x01 to 0xFF, and 0x13 was not read at all. That last one is written as
// 0x00, so that a missing value taken for zero would show up as a wrong result.
TEST(ActionResultTrace, ChangedAreTheWritesThatDifferFromWhatWasRead) {
  ExchangeTrace trace;
  trace.exchanges = 7;
  trace.read = {{0x10, 0x01}, {0x11, 0x02}, {0x12, 0x03}};
  // 0x12 written as read, 0x10 and 0x13 (never read) changed, order kept.
  trace.written = {{0x12, 0x03}, {0x10, 0xFF}, {0x13, 0x00}, {0x11, 0x02}};
  trace.faults = {{0x14, -1, "no reply within 1000 ms"}};
  ActionResult result;
  // Old entries are put in first to show that takeTrace replaces the lists and does not append to
  // them.
  result.written = {0x99};
  result.changed = {0x99};
  takeTrace(result, trace);
  EXPECT_EQ(result.exchanges, 7);
  EXPECT_EQ(result.read, (MemoryBytes{{0x10, 0x01}, {0x11, 0x02}, {0x12, 0x03}}));
  EXPECT_THAT(result.written, ElementsAre(0x12, 0x10, 0x13, 0x11));
  EXPECT_THAT(result.changed, ElementsAre(0x10, 0x13));
  ASSERT_EQ(result.faults.size(), 1u);
  EXPECT_EQ(result.faults[0].address, 0x14);

  noteConfirmed(result, {{0x20, 0x05}, {0x21, 0x06}});
  EXPECT_EQ(result.confirmed, (MemoryBytes{{0x20, 0x05}, {0x21, 0x06}}));
  // An empty set clears what was noted before, so the last call alone decides what counts as
  // confirmed.
  noteConfirmed(result, {});
  EXPECT_THAT(result.confirmed, IsEmpty());
}

// An address or record of -1 means that it is not known, and its part of the text is left out.
// Addresses are shown with at least two hexadecimal digits and no further padding: 0x05 stays
// 0x05, while 0x0489 becomes 0x489.
TEST(ExchangeFaultText, NamesTheRecordAndTheAddressThatFailed) {
  const std::pair<ExchangeFault, const char*> cases[] = {
      {{0x4A, -1, "no reply within 1000 ms"}, "address 0x4A: no reply within 1000 ms"},
      {{0x05, -1, "checksum wrong"}, "address 0x05: checksum wrong"},
      {{0x0489, 5, "the write was not acknowledged"},
       "record 5, address 0x489: the write was not acknowledged"},
      {{-1, 3, "checksum wrong"}, "record 3: checksum wrong"},
      {{-1, -1, "the line was closed"}, "the line was closed"},
  };
  for (const auto& [fault, text] : cases) EXPECT_EQ(faultText(fault), text);
}

class ActionContextTest : public ::testing::Test {
 protected:
  LineOwner line;
  RecordingHost host;
};

TEST_F(ActionContextTest, DefaultsAreTheProgramsOwn) {
  // Constructing a ScriptedPrompts is enough to install it as the program's prompts, which is what
  // the context falls back on when it was given none.
  ScriptedPrompts installed;
  ActionContext context(line, host);
  EXPECT_EQ(&context.prompts(), &installed) << "no prompts given: the installed ones";
  EXPECT_EQ(context.port.settingsFile, kSettingsFile);
  EXPECT_EQ(context.captions(), localisationFilePath());
  EXPECT_EQ(context.keepAliveIntervalMs, kKeepAliveIntervalMs);
  // The argument is the caller's own default and comes back unchanged unless the context sets a
  // timeout, as the 150 below does.
  EXPECT_EQ(context.replyTimeout(kExchangeReplyTimeoutMs), kExchangeReplyTimeoutMs);

  ScriptedPrompts own;
  ActionContext given(line, host, &own);
  given.captionsFile = "/somewhere/Vyxstr.ini";
  given.replyTimeoutMs = 150;
  // Installed after the context was made, to show that prompts given to a context are not
  // displaced by it.
  ScriptedPrompts installedLater;
  EXPECT_EQ(&given.prompts(), &own);
  EXPECT_EQ(given.captions(), "/somewhere/Vyxstr.ini");
  EXPECT_EQ(given.replyTimeout(kExchangeReplyTimeoutMs), 150);
}

class ActionFrameTest : public ActionDeviceTest {};

TEST_F(ActionFrameTest, TakesTheLineAndGivesItBackWithTheResult) {
  // A line left over from earlier, so that the clearing can be seen.
  host.memo = {"from before"};
  {
    ActionFrame action(context, ActionKind::EventTable, LineUse::Configuration);
    ASSERT_TRUE(action.opened());
    EXPECT_EQ(host.memoClears, 1);
    EXPECT_THAT(host.memo, IsEmpty());
    EXPECT_TRUE(line.holds(LineUse::Configuration));
    EXPECT_FALSE(portClosed());

    // The result is complete when finish returns, and the line is already free although the frame
    // object still exists. The next action need not wait for the frame's destructor.
    const ActionResult result = action.finish(ActionEnd::Done);
    EXPECT_EQ(result.kind, ActionKind::EventTable);
    EXPECT_EQ(result.end, ActionEnd::Done);
    EXPECT_EQ(result.port, "Com1");
    EXPECT_EQ(result.advice, "");
    EXPECT_TRUE(line.isFree()) << "finish gives the line back";
    EXPECT_TRUE(portClosed());
  }
  // Without clearing the memo: the log download and the terminal keep it.
  host.memo = {"kept"};
  // The last argument turns the clearing off, so memoClears stays at the 1 counted for the first
  // frame.
  ActionFrame keeping(context, ActionKind::LogDownload, LineUse::LogDownload, false);
  ASSERT_TRUE(keeping.opened());
  EXPECT_THAT(host.memo, ElementsAre("kept"));
  EXPECT_EQ(host.memoClears, 1);
  keeping.finish(ActionEnd::Stopped);
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ActionFrameTest, ARefusalIsWarnedOfAndEndsAsPortUnavailable) {
  LineLease terminal = line.acquire(LineUse::Terminal, portSource());
  ASSERT_TRUE(terminal);
  // The warning goes to the context's prompts, never to the installed ones.
  ScriptedPrompts installed;
  // The answer has to be queued before the frame asks for the line, since a refusal brings up the
  // warning.
  prompts.answerMessage(PromptButton::Cancel);

  ActionFrame action(context, ActionKind::Records, LineUse::Records);
  EXPECT_FALSE(action.opened());
  // Called without an end: the refusal itself has settled that it is PortUnavailable.
  const ActionResult result = action.finish();
  EXPECT_EQ(result.kind, ActionKind::Records);
  EXPECT_EQ(result.end, ActionEnd::PortUnavailable);
  EXPECT_EQ(result.port, "Com1");
  EXPECT_EQ(result.advice, "The port is held by the terminal.");
  EXPECT_EQ(result.exchanges, 0);
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_EQ(prompts.messages()[0].request.text, "Com1 can not be open!");
  EXPECT_EQ(prompts.messages()[0].request.detail, "The port is held by the terminal.");
  EXPECT_TRUE(installed.messages().empty());
  EXPECT_TRUE(line.holds(LineUse::Terminal)) << "the refused action leaves the holder alone";
  // The memo is cleared even though the line was refused.
  EXPECT_EQ(host.memoClears, 1);
}

// Off is the user's own setting, so no box is shown. The result still carries the advice, and its
// port name is empty because no port was chosen.
TEST_F(ActionFrameTest, PortOffEndsAsPortUnavailableWithoutAWord) {
  writeSettings(0);
  ActionFrame action(context, ActionKind::GeneralSettings, LineUse::Configuration);
  EXPECT_FALSE(action.opened());
  const ActionResult result = action.finish();
  EXPECT_EQ(result.end, ActionEnd::PortUnavailable);
  EXPECT_EQ(result.port, "");
  EXPECT_THAT(result.advice, HasSubstr("Off"));
  EXPECT_TRUE(prompts.messages().empty());
}

// Each turn uses prompts of its own, so each answer is checked against exactly one question. The
// answer comes back from the call and is also kept in the result as readIgnored.
TEST_F(ActionFrameTest, TheIgnoreQuestionIsAskedThroughTheContextAndNoted) {
  struct Case {
    PromptButton answer;
    bool goOn;
  };
  for (const Case c : {Case{PromptButton::Ok, true}, Case{PromptButton::Cancel, false}}) {
    ScriptedPrompts asked;
    context.questions = &asked;
    asked.answerMessage(c.answer);
    ActionFrame action(context, ActionKind::CommandTable, LineUse::Configuration);
    ASSERT_TRUE(action.opened());
    EXPECT_EQ(action.askIgnoreReadFault(), c.goOn);
    ASSERT_EQ(asked.messages().size(), 1u);
    const MessageRequest question = asked.messages()[0].request;
    EXPECT_EQ(question.title, "Error");
    EXPECT_EQ(question.text, "Communication fault!\nIgnore?");
    EXPECT_EQ(question.icon, PromptIcon::Question);
    EXPECT_EQ(question.buttons,
              (std::vector<PromptButton>{PromptButton::Ok, PromptButton::Cancel}));
    EXPECT_EQ(action.finish(ActionEnd::Done).readIgnored, c.goOn);
    // The prompts named asked last for one turn only, so the context must not keep pointing at
    // them.
    context.questions = &prompts;
  }
  EXPECT_TRUE(prompts.messages().empty());
}

// The question a dialog asks before it drops edited values: only Yes drops
// them; No, and a box closed without a choice, keep them. No is the default,
// so that Enter never drops.
TEST(DropChangesQuestion, OnlyYesDropsAndNoIsTheDefault) {
  // Cancel stands for a box closed without a choice; it is not among the buttons checked below,
  // yet it must keep the values like No.
  const std::pair<PromptButton, bool> answers[] = {
      {PromptButton::Yes, true}, {PromptButton::No, false}, {PromptButton::Cancel, false}};
  for (const auto& [answer, drops] : answers) {
    ScriptedPrompts asked;
    asked.answerMessage(answer);
    EXPECT_EQ(askDropChanges(asked), drops);
    ASSERT_EQ(asked.messages().size(), 1u);
    const MessageRequest question = asked.messages()[0].request;
    EXPECT_EQ(question.title, "QUESTION");
    EXPECT_EQ(question.text, "Drop the changes?");
    EXPECT_EQ(question.detail, "The values you changed will not be written to the device.");
    EXPECT_EQ(question.icon, PromptIcon::Question);
    EXPECT_EQ(question.buttons, (std::vector<PromptButton>{PromptButton::Yes, PromptButton::No}));
    EXPECT_EQ(question.defaultButton, PromptButton::No);
  }
}

// The same two reads, one answered and one not, are finished in two ways. The trace goes into the
// result both times, but only an end that is itself a fault names the last fault as its cause.
TEST_F(ActionFrameTest, AFaultEndTakesTheLastFaultOfTheTrace) {
  devsim::FaultRule silent;
  silent.command = "RLE";
  silent.fault = devsim::Fault::NoReply;
  silent.address = 0x31;
  device->addFault(silent);
  for (ActionEnd end : {ActionEnd::ReadFault, ActionEnd::Cancelled}) {
    ActionFrame action(context, ActionKind::GeneralSettings, LineUse::Configuration);
    ASSERT_TRUE(action.opened());
    // The link records its exchanges in the frame's trace, and that is how finish knows of them.
    // The 200 is the timeout that appears in the expected text below.
    ConfigLink link(action.lease().sharedPort(), host, 200, &action.trace());
    std::uint8_t value = 0;
    EXPECT_TRUE(link.ReadConfigByte(0x30, value));
    EXPECT_FALSE(link.ReadConfigByte(0x31, value));
    const ActionResult result = action.finish(end);
    // The read that got no reply counts as an exchange too, but its address appears among the
    // faults and not among the bytes read.
    EXPECT_EQ(result.exchanges, 2);
    ASSERT_EQ(result.faults.size(), 1u);
    EXPECT_EQ(result.faults[0].address, 0x31);
    EXPECT_EQ(result.faults[0].why, "no reply within 200 ms");
    EXPECT_EQ(result.read, (MemoryBytes{{0x30, device->memory(0x30)}}));
    if (end == ActionEnd::ReadFault) {
      EXPECT_EQ(result.fault.address, 0x31);
    } else {
      EXPECT_EQ(result.fault.address, -1) << "a cancelled action names no fault";
    }
  }
}

TEST_F(ActionFrameTest, TheKeepAliveRunsWhileTheEditorIsShown) {
  ActionFrame action(context, ActionKind::Records, LineUse::Records);
  ASSERT_TRUE(action.opened());
  action.editorShown();
  // Two are awaited because one alone would not show that the keep-alive repeats.
  ASSERT_TRUE(awaitKeepAlives(2));
  action.editorClosed();
  EXPECT_FALSE(action.lease().keepAliveRunning());

  // An editor still shown when the action ends: the keep-alive ends with it.
  action.editorShown();
  // finish is called without editorClosed, so it has to stop the keep-alive itself before the port
  // can be closed.
  action.finish(ActionEnd::Cancelled);
  EXPECT_FALSE(action.lease().keepAliveRunning());
  EXPECT_TRUE(portClosed());
}

}  // namespace
}  // namespace tovral::test
