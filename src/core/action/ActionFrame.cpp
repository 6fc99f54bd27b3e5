/*
 * Wraps one device action: the constructor takes the line, and finish() gives it back and turns
 * what was recorded into the ActionResult. The exchanges record into two traces, one for the
 * action itself and one for reading back, which finish() merges. planWrite() compares against the
 * first trace, so it has to come after the read batch. The free functions at the end put questions
 * to the user and reduce the answer to a bool.
 */
#include "core/action/ActionFrame.h"

#include <cstdio>

#include "core/action/WriteSelection.h"
#include "core/files/InstalledFiles.h"

namespace tovral {

std::string ActionContext::captions() const {
  return captionsFile.empty() ? localisationFilePath() : captionsFile;
}

ActionFrame::ActionFrame(const ActionContext& context, ActionKind kind, LineUse use, bool clearMemo,
                         bool force9600)
    : context_(context),
      host_(context.host, context.sessionLog),
      start_(std::chrono::steady_clock::now()) {
  result_.kind = kind;
  if (clearMemo) context_.host.clearMemo();
  lease_ = context_.line.acquire(use, context_.port, force9600);
  result_.port = lease_.portName();
  // Remembered here because finish() ends the lease before it decides whether there is anything to
  // sum up.
  lineTaken_ = lease_.held();
  // The last action's words are not this one's.
  if (lineTaken_) context_.host.setStatusText("");
  // Without clearMemo the message returned here stays in logMessage_ until takeLogMessage()
  // fetches it.
  if (lineTaken_ && context_.sessionLog) {
    logMessage_ = context_.sessionLog->actionStarted(
        actionKindName(kind), result_.port + " (" + lease_.port().path() + ")");
    // A memo cleared later would lose it: such an action shows it itself.
    if (clearMemo && !logMessage_.empty()) context_.host.addMemoLine(takeLogMessage());
  }
  // A refusal does not throw: opened() is false, and the caller goes on to finish() without
  // arguments.
  if (!lease_.held()) {
    result_.advice = lease_.refusal().detail;
    showPortWarning(context_.prompts(), lease_.refusal());
  }
}

ActionFrame::~ActionFrame() {
  // The terminal's counts come after finish(): TermAction ends its log.
  if (lineTaken_ && context_.sessionLog && result_.kind != ActionKind::Terminal)
    context_.sessionLog->actionEnded("ended without a summary");
}

bool ActionFrame::askIgnoreReadFault() {
  // The qualified name is needed, as the member of the same name hides the free function.
  result_.readIgnored = tovral::askIgnoreReadFault(context_.prompts());
  return result_.readIgnored;
}

// The full plan is noted as confirmed before anything is left out, so the result keeps what the
// editor asked for apart from what is sent. In changed-only mode the addresses in unused are
// erased last, so one that is also in always is still left out.
MemoryWrites ActionFrame::planWrite(const MemoryWrites& full, const std::set<int>& always,
                                    const std::set<int>& unused) {
  noteConfirmed(result_, full);
  result_.changedOnly = context_.changedOnly;
  result_.planned = writesToSend(full, trace_.read, context_.changedOnly, always);
  if (context_.changedOnly)
    std::erase_if(result_.planned, [&](const auto& write) { return unused.count(write.first); });
  if (context_.changedOnly) host_.addMemoLine(changedOnlyLine(result_.planned.size(), full.size()));
  return result_.planned;
}

void ActionFrame::noteWriteFault() {
  // Brings the result up to date for the memo line below. finish() can take the same trace again,
  // because takeTrace() replaces what it fills.
  takeTrace(result_, trace_);
  host_.addMemoLine(writtenBeforeFaultLine(result_, result_.planned.size()));
}

bool ActionFrame::noteReadBack() {
  host_.addMemoLines(readBackLines(result_.verify));
  return result_.verify.agrees();
}

ActionResult ActionFrame::finish(ActionEnd end) {
  lease_.end();
  // takeTrace() overwrites exchanges and faults, so the share of the reading back is added after
  // it: 256 exchanges and 10 more give 266.
  takeTrace(result_, trace_);
  result_.exchanges += verifyTrace_.exchanges;
  result_.faults.insert(result_.faults.end(), verifyTrace_.faults.begin(),
                        verifyTrace_.faults.end());
  result_.end = end;
  // A read fault comes from the first trace alone; a write fault is the last of the merged list,
  // where faults of the reading back stand at the end.
  if (end == ActionEnd::ReadFault && !trace_.faults.empty()) result_.fault = trace_.faults.back();
  if (end == ActionEnd::WriteFault && !result_.faults.empty())
    result_.fault = result_.faults.back();
  // A write that every exchange acknowledged but that does not read back.
  if (end == ActionEnd::WriteFault && result_.verify.complete &&
      !result_.verify.differing.empty()) {
    // Replaces the fault picked above, which may be an earlier read fault the user ignored. Only
    // the first differing address is named, and both maps must hold it, as at() throws otherwise.
    const int address = result_.verify.differing.front();
    char why[64];
    std::snprintf(why, sizeof why, "reads back %02X where %02X was written",
                  static_cast<unsigned>(result_.verify.device.at(address)),
                  static_cast<unsigned>(result_.verify.expected.at(address)));
    result_.fault = {address, -1, why};
  }
  if (end == ActionEnd::Stopped) {
    // The reading back comes after the write, so an address noted there wins; otherwise the first
    // trace's value stands, even when negative.
    const int before =
        verifyTrace_.stoppedBefore >= 0 ? verifyTrace_.stoppedBefore : trace_.stoppedBefore;
    result_.fault = {before, -1, "stopped"};
  }
  result_.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (completeResult_) completeResult_(result_);
  // An action that never had the line did nothing to sum up: the warning
  // said why.
  // The terminal's memo is the line's own text.
  if (lineTaken_ && result_.kind != ActionKind::Terminal) {
    // Goes to the context's host directly, since host_ also feeds the session log, which gets the
    // summary through actionEnded().
    const std::string summary = summaryLine(result_);
    context_.host.addMemoLine(summary);
    if (context_.sessionLog)
      if (const std::string message = context_.sessionLog->actionEnded(summary); !message.empty())
        context_.host.addMemoLine(message);
  }
  return result_;
}

ActionResult ActionFrame::finish() {
  const PortRefusal& refusal = lease_.refusal();
  // The settings file is blamed only when the refusal names a problem with it.
  if (refusal.settingsProblem.empty()) return finish(ActionEnd::PortUnavailable);
  result_.file = context_.port.settingsFile;
  result_.fileReason = refusal.settingsProblem;
  return finish(ActionEnd::FileError);
}

bool askIgnoreReadFault(Prompts& prompts) {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "Error";
  question.text = std::string(kCommunicationFault) + "\nIgnore?";
  question.buttons = {PromptButton::Ok, PromptButton::Cancel};
  question.defaultButton = PromptButton::Ok;
  return prompts.message(question) == PromptButton::Ok;
}

bool askSaveQuestion(const std::vector<Change>& changes, Prompts& prompts) {
  return prompts.message(saveQuestion(changes)) == PromptButton::Yes;
}

bool askSaveQuestion(Prompts& prompts) {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "QUESTION";
  question.text = "Save?";
  question.buttons = {PromptButton::Yes, PromptButton::No};
  question.defaultButton = PromptButton::Yes;
  return prompts.message(question) == PromptButton::Yes;
}

MessageRequest dropChangesQuestion() {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "QUESTION";
  question.text = "Drop the changes?";
  question.detail = "The values you changed will not be written to the device.";
  question.buttons = {PromptButton::Yes, PromptButton::No};
  question.defaultButton = PromptButton::No;
  return question;
}

bool askDropChanges(Prompts& prompts) {
  return prompts.message(dropChangesQuestion()) == PromptButton::Yes;
}

}  // namespace tovral
