#include "terminal/TermThread.h"

namespace tovral {

TTermThread* TermThread = nullptr;

bool startTerminal(ActionHost& host, QPlainTextEdit*, QStringList*) {
  host.addMemoLine("The terminal is not available in this build yet.");
  return false;
}
void stopTerminal() {}
void sendTerminalCommand(const std::string&) {}

}  // namespace tovral
