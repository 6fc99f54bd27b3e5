// The terminal as a device action: the line taken at 9600 bit/s through the
// context's line owner, a session on it for as long as the terminal is on
// (hosted by whichever thread runs it), and the line given back with the
// action's result.
#pragma once

#include <memory>

#include "core/action/ActionContext.h"
#include "core/action/ActionFrame.h"
#include "core/action/ActionResult.h"
#include "core/terminal/TermSession.h"

namespace tovral {

class TermAction {
 public:
  // context must outlive the action.
  explicit TermAction(const ActionContext& context) : context_(context) {
    result_.kind = ActionKind::Terminal;
  }

  // Takes the line; false when it was refused (the port warning has been
  // shown and result() says why).
  bool begin();
  std::shared_ptr<SerialPort> port() const;
  // Gives the line back once the session has ended; the session's traffic
  // goes into the result.
  void end(const TermSession* session);

  const ActionResult& result() const { return result_; }
  // The session log's message at the start, for the memo once it is cleared.
  std::string takeLogMessage() { return std::exchange(logMessage_, {}); }

 private:
  const ActionContext& context_;
  std::unique_ptr<ActionFrame> frame_;
  ActionResult result_;
  std::string logMessage_;
};

}  // namespace tovral
