// What a device action uses, handed to it: the line owner, the window (or
// whatever stands in for it), the prompts, the port choice, the settings and
// captions files, and the reply time-out. Nothing inside an action looks
// anywhere else for them.
#pragma once

#include <string>

#include "core/action/ActionHost.h"
#include "core/action/LineOwner.h"
#include "core/action/OpenPort.h"
#include "core/action/Prompts.h"

namespace tovral {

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

  Prompts& prompts() const { return questions ? *questions : tovral::prompts(); }
  std::string captions() const;
  int replyTimeout(int actionsOwn) const {
    return replyTimeoutMs > 0 ? replyTimeoutMs : actionsOwn;
  }
};

}  // namespace tovral
