// One device action from its start to its end: the line taken through the
// context's line owner (a refusal shows the port warning and ends the action
// as "port unavailable"), the keep-alive while an editor is shown, what the
// exchanges did collected into the result, and at the end the keep-alive off
// and the line given back.
#pragma once

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/protocol/ByteExchange.h"

namespace tovral {

class ActionFrame {
 public:
  // Takes the line for use; the memo is cleared first when clearMemo.
  ActionFrame(const ActionContext& context, ActionKind kind, LineUse use, bool clearMemo = true,
              bool force9600 = false);
  ActionFrame(const ActionFrame&) = delete;
  ActionFrame& operator=(const ActionFrame&) = delete;

  // False when the line was refused; finish() then gives the result.
  bool opened() const { return lease_.held(); }
  LineLease& lease() { return lease_; }
  SerialPort& port() { return lease_.port(); }
  const ActionContext& context() const { return context_; }
  ActionResult& result() { return result_; }
  // Where the exchanges record what they do.
  ExchangeTrace& trace() { return trace_; }

  // The editor is shown: the device gets the keep-alive meanwhile.
  void editorShown() { lease_.startKeepAlive(context_.keepAliveIntervalMs); }
  // The editor is closed: the port is ours alone again.
  void editorClosed() { lease_.stopKeepAlive(); }

  // After a failed read batch: "Communication fault!" and "Ignore?". True
  // when the user chose to go on; the result notes it.
  bool askIgnoreReadFault();

  // True when the context's stop signal is set.
  bool stopRequested() const { return context_.stopRequested(); }

  // The result as it ends: how, and what the exchanges did. The line is
  // given back. A stopped action's fault names the address the stop kept
  // from being read or written (-1 when it came between the batches).
  ActionResult finish(ActionEnd end);
  // For an action that could not take the line: the port unavailable, or a
  // file error when the settings file could not be read.
  ActionResult finish();

 private:
  const ActionContext& context_;
  LineLease lease_;
  ExchangeTrace trace_;
  ActionResult result_;
};

// After a failed read batch: "Communication fault!" and "Ignore?" on two
// lines, caption "Error", OK and Cancel. True when the user chose OK.
bool askIgnoreReadFault(Prompts& prompts);

// A device dialog closing with OK: "Save?", caption "QUESTION", Yes and No.
// True when the user chose Yes.
bool askSaveQuestion(Prompts& prompts = tovral::prompts());

// A device dialog closing without OK (Cancel, Esc, the title bar) while its
// values differ from the ones it was given: "Drop the changes?", caption
// "QUESTION", Yes and No. No is the default, so that a stray Enter keeps the
// edits. True when the user chose Yes.
MessageRequest dropChangesQuestion();
bool askDropChanges(Prompts& prompts = tovral::prompts());

inline constexpr const char* kCommunicationFault = "Communication fault!";

}  // namespace tovral
