#include "cli/FlowRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tovral::cli {

int exitStatus(const ActionResult& result) {
  switch (result.end) {
    case ActionEnd::Done:
    case ActionEnd::Cancelled:
      return kExitOk;
    case ActionEnd::PortUnavailable:
      return kExitPort;
    case ActionEnd::FileError:
      return kExitFile;
    case ActionEnd::ReadFault:
    case ActionEnd::WriteFault:
    case ActionEnd::Stopped:
      return kExitFault;
  }
  return kExitFault;
}

void reportResult(const ActionResult& result) {
  switch (result.end) {
    case ActionEnd::Done:
    case ActionEnd::Cancelled:
      return;
    case ActionEnd::PortUnavailable:
      if (result.port.empty()) {
        std::fprintf(stderr, "tovral-cli: the port is Off in %s; name one with --port\n",
                     kSettingsFile);
      } else {
        std::fprintf(stderr, "tovral-cli: %s can not be open!\n", result.port.c_str());
        if (!result.advice.empty()) std::fprintf(stderr, "%s\n", result.advice.c_str());
      }
      return;
    case ActionEnd::ReadFault:
    case ActionEnd::WriteFault:
      std::fprintf(stderr, "tovral-cli: Communication fault! %s %s\n",
                   result.end == ActionEnd::ReadFault ? "reading," : "writing,",
                   printable(faultText(result.fault)).c_str());
      return;
    case ActionEnd::FileError:
      std::fprintf(stderr, "tovral-cli: %s: %s\n", result.file.c_str(), result.fileReason.c_str());
      return;
    case ActionEnd::Stopped:
      std::fprintf(stderr, "tovral-cli: stopped%s%s\n", result.fault.why.empty() ? "" : ": ",
                   printable(result.fault.why).c_str());
      return;
  }
}

FlowRun::FlowRun(const Options& options)
    : verbosity(options.verbosity),
      progress(options.verbosity),
      host(options.verbosity, progress),
      context(line, host, &prompts),
      previous_(setPrompts(&prompts)) {
  context.port.choice = options.port;
}

FlowRun::~FlowRun() {
  setPrompts(previous_);
}

ActionResult FlowRun::run(const std::string& what, int exchanges,
                          const std::function<ActionResult(const ActionContext&)>& flow,
                          const std::string& gaugeUnit) {
  progress.start(what, exchanges, gaugeUnit);
  ActionResult result = flow(context);
  progress.finish();
  reportResult(result);
  return result;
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
