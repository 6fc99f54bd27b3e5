#include "cli/FlowRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/link/ModalAction.h"
#include "core/link/OpenPort.h"

namespace tovral::cli {

FlowRun::FlowRun(Verbosity v)
    : verbosity(v), progress(v), host(v, progress), previous_(setPrompts(&prompts)) {}

FlowRun::~FlowRun() {
  setPrompts(previous_);
}

int FlowRun::run(const std::string& what, int exchanges,
                 const std::function<void(ActionHost&)>& flow, const std::string& gaugeUnit) {
  if (portIsOff()) {
    std::fprintf(stderr, "tovral-cli: the port is Off in %s; name one with --port\n",
                 kSettingsFile);
    return kExitPort;
  }
  progress.start(what, exchanges, gaugeUnit);
  flow(host);
  progress.finish();
  if (prompts.portFailed) return kExitPort;
  bool fault = prompts.faultShown;
  for (const std::string& line : host.memo) fault = fault || line == kCommunicationFault;
  if (fault) {
    // The box has said so already; a memo line has not, unless verbose.
    if (!prompts.faultShown) std::fprintf(stderr, "tovral-cli: Communication fault!\n");
    return kExitFault;
  }
  return kExitOk;
}

bool readableFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tovral-cli: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace tovral::cli
