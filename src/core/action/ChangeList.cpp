/*
 * Turns a list of pending changes into the words a person reads before a write. changeText words
 * one entry, changeLines gathers those lines up to a limit, and changeCount sums the list up in a
 * phrase. saveQuestion joins the last two into a message box request and picks its default button;
 * it returns the request without showing it.
 */
#include "core/action/ChangeList.h"

namespace tovral {

namespace {

constexpr std::size_t kQuestionLines = 25;

}  // namespace

std::string changeText(const Change& change) {
  // Tested before the kind, because `before` holds no device value here and must not be printed as
  // one.
  if (change.notRead) {
    if (change.kind == ChangeKind::Removed) return change.what + ": not read from the device";
    return change.what + ": not read from the device, will be " + change.after;
  }
  switch (change.kind) {
    case ChangeKind::Added:
      return change.what + " added: " + change.after;
    case ChangeKind::Removed:
      return change.what + " removed: " + change.before;
    case ChangeKind::Changed:
      break;
  }
  return change.what + ": " + change.before + " -> " + change.after;
}

std::vector<std::string> changeLines(const std::vector<Change>& changes, std::size_t limit) {
  std::vector<std::string> lines;
  // Two passes keep the given order within each group. With 30 changes and a limit of 25, "and 5
  // more" follows as a 26th line.
  for (bool notRead : {true, false})
    for (const Change& c : changes)
      if (c.notRead == notRead && lines.size() < limit) lines.push_back(changeText(c));
  if (changes.size() > lines.size())
    lines.push_back("and " + std::to_string(changes.size() - lines.size()) + " more");
  return lines;
}

std::string changeCount(const std::vector<Change>& changes) {
  // Must return here: below, zero not-read entries would equal a size of zero and be worded as not
  // read.
  if (changes.empty()) return "nothing changed";
  std::size_t notRead = 0;
  for (const Change& c : changes) notRead += c.notRead ? 1 : 0;
  std::string text =
      std::to_string(changes.size()) + (changes.size() == 1 ? " change" : " changes");
  if (notRead == changes.size() && notRead > 1) return text + ", none of them read from the device";
  if (notRead == changes.size()) return text + ", not read from the device";
  if (notRead > 0) text += ", " + std::to_string(notRead) + " of them not read from the device";
  return text;
}

MessageRequest saveQuestion(const std::vector<Change>& changes) {
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "QUESTION";
  question.text = "Save?";
  if (changes.empty()) {
    question.detail = "Nothing has changed: the device holds these values already.";
  } else {
    question.detail = "The device will change (" + changeCount(changes) + "):";
    for (const std::string& line : changeLines(changes, kQuestionLines))
      question.detail += "\n" + line;
  }
  question.buttons = {PromptButton::Yes, PromptButton::No};
  // Writing over values never read puts what the form shows in their place:
  // a stray Enter must not do that.
  bool notRead = false;
  for (const Change& c : changes) notRead = notRead || c.notRead;
  question.defaultButton = notRead ? PromptButton::No : PromptButton::Yes;
  return question;
}

}  // namespace tovral
