/*
 * Holds the program-wide prompt implementation and application title, and shapes titles and error
 * texts. setPrompts() must have run before prompts() or showStandardError() is used.
 */
#include "core/action/Prompts.h"

#include <cctype>
#include <stdexcept>

namespace tovral {

namespace {
Prompts* installed = nullptr;
std::string& titleStorage() {
  static std::string title = "Tovral";
  return title;
}
}  // namespace

Prompts& prompts() {
  if (!installed) throw std::logic_error("no prompt implementation installed");
  return *installed;
}

// Returns the previous implementation so that a caller can put it back; ownership stays with the
// caller.
Prompts* setPrompts(Prompts* implementation) {
  Prompts* previous = installed;
  installed = implementation;
  return previous;
}

std::string applicationTitle(const std::string& programPath) {
  std::string name = programPath;
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  // Cuts at the first dot, not the last: "/opt/TOOL.v2.bin" becomes "TOOL", then "Tool", as the
  // loop leaves the first letter alone.
  if (auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
  for (std::size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

const std::string& applicationTitle() {
  return titleStorage();
}
void setApplicationTitle(const std::string& title) {
  titleStorage() = title;
}

std::string standardErrorText(const std::string& message) {
  // Compares character codes: letters and digits lie above '.' and get a full stop, while a
  // closing '.', '!' or ')' does not. The unsigned cast puts bytes over 127 above it too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void showStandardError(const std::string& message) {
  MessageRequest request;
  request.icon = PromptIcon::Error;
  request.title = applicationTitle();
  request.text = standardErrorText(message);
  request.buttons = {PromptButton::Ok};
  prompts().message(request);
}

}  // namespace tovral
