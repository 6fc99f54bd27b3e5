#include "core/action/ActionFrame.h"

#include "core/files/InstalledFiles.h"

namespace tovral {

std::string ActionContext::captions() const {
  return captionsFile.empty() ? localisationFilePath() : captionsFile;
}

ActionFrame::ActionFrame(const ActionContext& context, ActionKind kind, LineUse use, bool clearMemo,
                         bool force9600)
    : context_(context) {
  result_.kind = kind;
  if (clearMemo) context_.host.clearMemo();
  lease_ = context_.line.acquire(use, context_.port, force9600);
  result_.port = lease_.portName();
  if (!lease_.held()) {
    result_.advice = lease_.refusal().detail;
    showPortWarning(context_.prompts(), lease_.refusal());
  }
}

bool ActionFrame::askIgnoreReadFault() {
  result_.readIgnored = tovral::askIgnoreReadFault(context_.prompts());
  return result_.readIgnored;
}

ActionResult ActionFrame::finish(ActionEnd end) {
  lease_.end();
  takeTrace(result_, trace_);
  result_.end = end;
  if ((end == ActionEnd::ReadFault || end == ActionEnd::WriteFault) && !trace_.faults.empty())
    result_.fault = trace_.faults.back();
  if (end == ActionEnd::Stopped) result_.fault = {trace_.stoppedBefore, -1, "stopped"};
  return result_;
}

ActionResult ActionFrame::finish() {
  const PortRefusal& refusal = lease_.refusal();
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
