/*
 * Brackets a modal device action with taking and giving back the line, and puts two yes-or-no
 * questions to the user. The scope's constructor takes the line and shares the port in PortHandle;
 * its destructor undoes both in reverse order.
 */
#include "core/link/ModalAction.h"

#include "core/link/OpenPort.h"
#include "core/link/Prompts.h"

namespace tovral {

ModalActionScope::ModalActionScope(ActionHost& host, LineUse use) : host_(host), use_(use) {
  host_.clearMemo();
  // port_ stays null when the line is refused; opened() tests just that, so call it before port().
  if (lineOwner().acquire(use_)) port_ = PortHandle;
}

ModalActionScope::~ModalActionScope() {
  if (!port_) return;
  host_.setKeepAliveEnabled(false);
  port_.reset();  // our hold on the port goes before the line is given back
  lineOwner().release(use_);
}

bool askIgnoreReadFault() {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "Error";
  question.text = std::string(kCommunicationFault) + "\nIgnore?";
  question.buttons = {PromptButton::Ok, PromptButton::Cancel};
  question.defaultButton = PromptButton::Ok;
  return prompts().message(question) == PromptButton::Ok;
}

bool askSaveQuestion() {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "QUESTION";
  question.text = "Save?";
  question.buttons = {PromptButton::Yes, PromptButton::No};
  question.defaultButton = PromptButton::Yes;
  return prompts().message(question) == PromptButton::Yes;
}

}  // namespace tovral
