// Runs a piece of a test as an ordinary user. Root opens any device, so what
// the program tells a user who may not open one can only be seen from a
// process without root's rights: a forked child drops to "nobody" (with the
// supplementary groups asked for), runs the body and sends back its text.
// Run as an ordinary user, the child just runs the body.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tovral::test {

struct ChildResult {
  bool ran = false;    // the child started the body and ended normally
  std::string error;   // why it did not, when it did not
  std::string output;  // what the body returned
};

ChildResult runAsNobody(const std::function<std::string()>& body,
                        const std::vector<std::string>& groups = {});

// The user id of "nobody" (what a child of runAsNobody runs as).
unsigned nobodyUid();

}  // namespace tovral::test
