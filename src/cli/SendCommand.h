// "send SENTENCE": one sentence to the device and its one reply, for trying a
// command by hand or checking a unit from a script.
#pragma once

#include <optional>
#include <string>

#include "cli/FlowRun.h"

namespace tovral::cli {

// How long the reply may take with --timeout, in milliseconds.
inline constexpr int kSendTimeoutMinMs = 100;
inline constexpr int kSendTimeoutMaxMs = 60000;

struct SendRequest {
  std::string text;  // as given on the command line
  bool raw = false;
  std::optional<std::string> lineEnd;  // --line-end's word, when given
  std::optional<std::string> timeout;  // --timeout's value, when given
};

int runSend(const SendRequest& request, const Options& options);

}  // namespace tovral::cli
