#include "fuzz/ScriptedAction.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "core/link/OpenPort.h"
#include "fuzz/FuzzTarget.h"

namespace tovral::fuzz {

FuzzPrompts::FuzzPrompts(ScriptedAnswers& answers)
    : answers_(answers), previous_(setPrompts(this)) {}

FuzzPrompts::~FuzzPrompts() {
  setPrompts(previous_);
}

PromptButton FuzzPrompts::message(const MessageRequest& request) {
  PromptButton answer = request.defaultButton;
  if (request.buttons.size() > 1)
    answer = answers_.next() ? request.buttons.front() : request.buttons.back();
  boxes.push_back({request, answer});
  return answer;
}

ActionScene::ActionScene(ScriptedLine& line, const std::string& localisation) {
  char previous[PATH_MAX];
  if (!::getcwd(previous, sizeof previous)) throw std::runtime_error("getcwd failed");
  previousDirectory_ = previous;
  if (::chdir(scratchDirectory().c_str()) != 0) throw std::runtime_error("chdir failed");
  std::ofstream(kLocalisationFile, std::ios::binary | std::ios::trunc) << localisation;
  setPortOverride({0, line.device().linePath(), 9600});
}

ActionScene::~ActionScene() {
  setPortOverride({});
  if (::chdir(previousDirectory_.c_str()) != 0) std::perror("chdir back");
}

bool isRequest(const std::string& memoLine, const std::string& command) {
  return memoLine.starts_with("==>$" + command + ",");
}

}  // namespace tovral::fuzz
