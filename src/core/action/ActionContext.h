// What a device action uses, handed to it: the line owner, the window (or
// whatever stands in for it), the prompts, the port choice, the settings and
// captions files, the reply time-out and the stop signal. Nothing inside an
// action looks anywhere else for them.
#pragma once

#include <string>

#include "core/action/ActionHost.h"
#include "core/action/LineOwner.h"
#include "core/action/OpenPort.h"
#include "core/action/Prompts.h"
#include "core/serial/Event.h"

namespace tovral {

class SessionLog;

struct ActionContext {
  ActionContext(LineOwner& lineOwner, ActionHost& actionHost, Prompts* promptsUsed = nullptr)
      : line(lineOwner), host(actionHost), questions(promptsUsed) {}

  LineOwner& line;
  ActionHost& host;
  // The prompts to ask; null asks the ones installed for the program.
  Prompts* questions = nullptr;
  // The port and its line settings: the choice, else the settings file's.
  PortSource port;
  // The captions; empty takes Vyxstr.ini of the working directory, else the
  // installed one. Read afresh at each use.
  std::string captionsFile;
  // How long each reply is awaited; 0 takes the action's own (the device's
  // time). Shorter only where a test drives the line.
  int replyTimeoutMs = 0;
  int keepAliveIntervalMs = kKeepAliveIntervalMs;
  // Set from outside (the command-line program on SIGINT or SIGTERM) to end
  // the action between two exchanges: the exchange under way ends with its
  // reply, no further one starts, and the action ends as "stopped". Null:
  // nothing stops it, as in the window, whose device dialogs are modal.
  const Event* stop = nullptr;
  // The write batch sends only the bytes that differ from what the action
  // read, and those it could not read; false sends every byte, as the device
  // has always been written.
  bool changedOnly = false;
  // After the write batch, every byte written is read back and compared.
  bool verify = false;
  // Where the action's traffic is kept on disk as well; null keeps none.
  SessionLog* sessionLog = nullptr;

  bool stopRequested() const { return stop && stop->isSet(); }

  Prompts& prompts() const { return questions ? *questions : tovral::prompts(); }
  std::string captions() const;
  int replyTimeout(int actionsOwn) const {
    return replyTimeoutMs > 0 ? replyTimeoutMs : actionsOwn;
  }
};

}  // namespace tovral
