// One device action from its start to its end: the line taken through the
// context's line owner (a refusal shows the port warning and ends the action
// as "port unavailable"), the keep-alive while an editor is shown, what the
// exchanges did collected into the result, and at the end the keep-alive off
// and the line given back.
#pragma once

#include <chrono>
#include <functional>
#include <set>

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"
#include "core/action/LineOwner.h"
#include "core/action/SessionLog.h"
#include "core/protocol/ByteExchange.h"

namespace tovral {

class ActionFrame {
 public:
  // Takes the line for use; the memo is cleared first when clearMemo.
  ActionFrame(const ActionContext& context, ActionKind kind, LineUse use, bool clearMemo = true,
              bool force9600 = false);
  ActionFrame(const ActionFrame&) = delete;
  ActionFrame& operator=(const ActionFrame&) = delete;
  // An action that ended without finish() (an exception) closes its session log.
  ~ActionFrame();

  // False when the line was refused; finish() then gives the result.
  bool opened() const { return lease_.held(); }
  LineLease& lease() { return lease_; }
  SerialPort& port() { return lease_.port(); }
  const ActionContext& context() const { return context_; }
  // Where the action's exchanges and memo lines go: the context's host, and
  // the session log as well when one is kept.
  ActionHost& host() { return host_; }
  // The session log's message at the start (a folder it cannot write), for
  // an action that clears the memo only after taking the line; empty when
  // it was shown already or there is none.
  std::string takeLogMessage() { return std::exchange(logMessage_, {}); }
  ActionResult& result() { return result_; }
  // Where the exchanges record what they do.
  ExchangeTrace& trace() { return trace_; }
  // Where the reading back of a write records what it does: apart, so that
  // what was read before the write stays what the result calls read.
  ExchangeTrace& verifyTrace() { return verifyTrace_; }

  // What the write batch is to send of the full plan: all of it, or in
  // changed-only mode (the context's choice) the bytes that differ from
  // what this action read and those it did not read; `always` are sent
  // whatever was read; `unused` (bytes the device ignores, which no read
  // asks for) are left out in changed-only mode. Noted in the result, and
  // in changed-only mode the memo says how many bytes go.
  MemoryWrites planWrite(const MemoryWrites& full, const std::set<int>& always = {},
                         const std::set<int>& unused = {});
  // After a write batch that failed: the memo says which bytes the device took.
  void noteWriteFault();
  // After the reading back: the memo lines; true when every byte written
  // reads back as written.
  bool noteReadBack();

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
  // Runs on the result as it ends, before the memo's summary line is made
  // of it: what only the action knows (the record a fault's address lies in).
  void whenFinishing(std::function<void(ActionResult&)> complete) {
    completeResult_ = std::move(complete);
  }
  // For an action that could not take the line: the port unavailable, or a
  // file error when the settings file could not be read.
  ActionResult finish();

 private:
  const ActionContext& context_;
  SessionLogHost host_;
  std::string logMessage_;
  LineLease lease_;
  ExchangeTrace trace_;
  ExchangeTrace verifyTrace_;
  ActionResult result_;
  std::chrono::steady_clock::time_point start_;
  bool lineTaken_ = false;
  std::function<void(ActionResult&)> completeResult_;
};

// After a failed read batch: "Communication fault!" and "Ignore?" on two
// lines, caption "Error", OK and Cancel. True when the user chose OK.
bool askIgnoreReadFault(Prompts& prompts);

// A device dialog closing with OK: "Save?", caption "QUESTION", Yes and No,
// with what the write will change. True when the user chose Yes.
bool askSaveQuestion(Prompts& prompts = tovral::prompts());
bool askSaveQuestion(const std::vector<Change>& changes, Prompts& prompts = tovral::prompts());

// A device dialog closing without OK (Cancel, Esc, the title bar) while its
// values differ from the ones it was given: "Drop the changes?", caption
// "QUESTION", Yes and No. No is the default, so that a stray Enter keeps the
// edits. True when the user chose Yes.
MessageRequest dropChangesQuestion();
bool askDropChanges(Prompts& prompts = tovral::prompts());

inline constexpr const char* kCommunicationFault = "Communication fault!";

}  // namespace tovral
