// What a device action (the log download, a table, the records) is given when
// the fuzzer drives it: a host that records the memo, prompts that answer from
// the script, and a context of its own that points the action at the scripted
// line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/action/ActionHost.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/action/Prompts.h"
#include "fuzz/ScriptedLine.h"

namespace tovral::fuzz {

// Records the memo and counts the exchanges; a pause does not wait, as the
// window would not hold the line meanwhile either.
class FuzzHost : public ActionHost {
 public:
  void addMemoLine(const std::string& bytes) override { memo.push_back(bytes); }
  void setGaugeMaximum(int) override {}
  void setGaugePosition(int) override {}
  void exchanged() override { ++exchangesEnded; }
  void clearMemo() override { memo.clear(); }
  void setStatusText(const std::string&) override {}
  void SetActionsEnabled(bool) override {}
  void setTerminalButtonEnabled(bool) override {}
  void pause(int) override {}

  std::vector<std::string> memo;
  int exchangesEnded = 0;
};

// Answers the questions with two buttons from the script; records every box.
// Handed to the action through its context, never installed for the process:
// an action that asked the installed prompts would fail.
class FuzzPrompts : public Prompts {
 public:
  explicit FuzzPrompts(ScriptedAnswers& answers) : answers_(answers) {}

  PromptButton message(const MessageRequest& request) override;
  std::optional<std::string> fileName(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> inputText(const std::string&, const std::string&,
                                       const std::string&) override {
    return std::nullopt;
  }

  struct Box {
    MessageRequest request;
    PromptButton answer;
  };
  std::vector<Box> boxes;

 private:
  ScriptedAnswers& answers_;
};

// How often the keep-alive goes out while an editor is shown: often enough
// that an editor hears it without making the run slow.
inline constexpr int kFuzzKeepAliveIntervalMs = 1;
// How long an editor waits for the keep-alive before that counts as missing.
inline constexpr int kKeepAliveWaitMs = 5000;

// The context of one run: a line owner of its own, the line's path as the
// port at 9600 bit/s, a Tovral.ini and a Vyxstr.ini (holding `localisation`)
// in the scratch directory, the reply time-out of the fuzzer and a quick
// keep-alive. Nothing of the process is changed for it: no working
// directory, no installed prompts, no port named anywhere else.
class ActionScene {
 public:
  ActionScene(ScriptedLine& line, FuzzHost& host, FuzzPrompts& prompts,
              const std::string& localisation);
  ActionScene(const ActionScene&) = delete;
  ActionScene& operator=(const ActionScene&) = delete;

  const ActionContext& context() const { return context_; }
  LineOwner& lineOwner() { return owner_; }

  // After the action: the line owner is free and the line can be opened
  // again, so the port is closed and nothing (the keep-alive included)
  // holds it any more.
  bool lineGivenBack();

 private:
  ScriptedLine& line_;
  LineOwner owner_;
  ActionContext context_;  // after owner_, which it refers to
};

// True when the memo line is the exchange's request of this command
// ("==>$RLE,...", "==>$REE,...").
bool isRequest(const std::string& memoLine, const std::string& command);

// The addresses of the writes ($REE) the line acknowledged, in the order the
// device heard them: a reply that ends its line and holds "OK" in what the
// program keeps of a reply, or the simulated device's own answer. A write
// batch ends at its first failure, so only its last write can have had its
// reply come after the program gave up on it: when the memo shows no reply
// to that write, the program cannot have counted it, and it is left out.
std::vector<int> acknowledgedWrites(const std::vector<ScriptedExchange>& exchanges,
                                    const std::vector<std::string>& memo);

// How the memo of an action that took the line ends: its verdict ("Ok",
// "Communication fault!", or the last exchange's line when the editor
// cancelled), after a failed write batch the line on which bytes the device
// took, and last the action's summary.
struct MemoEnding {
  std::string summary;        // the last line; empty when the memo is
  std::string writtenBefore;  // "Written before the fault: ...", or empty
  std::string verdict;        // the line before those; empty when there is none
};
MemoEnding memoEnding(const std::vector<std::string>& memo);

// Empty when `summary` is the summary line of an action that ended with this
// result: the kind's name, the end unless done (with the fault's reason
// after a read or write fault), the exchanges and the faults counted as the
// result counts them. Otherwise what disagrees.
std::string summaryDisagreement(const std::string& summary, const ActionResult& result);

// Where the keep-alive lines fall among the lines the device heard: true when
// each one comes after the last read ($RLE) and before the first write
// ($REE), that is while an editor was shown.
bool keepAlivesOnlyWhileEditing(const std::vector<std::string>& receivedLines);

}  // namespace tovral::fuzz
