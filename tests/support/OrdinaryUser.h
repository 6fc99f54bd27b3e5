// Runs part of a test as an ordinary user. Permission bits do not stop root,
// and CI runs as root: a test that needs them to hold runs its body in a
// forked child that has dropped to the user "nobody". The body uses the usual
// EXPECT and ASSERT macros; the child prints its failures and the parent
// fails when the child did. Run by an ordinary user, the body runs in place.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tovral::test {

// What the parent learns of the body.
struct OrdinaryUserRun {
  bool passed = false;
  std::string failure;  // why not, for the parent's message
};

// Runs body as an ordinary user. When the process is root, the paths in
// handOver (and everything under them) are first given to that user, as if
// the user had made them; the child runs in the current working directory.
// The child ends without running destructors of the parent's objects.
OrdinaryUserRun runAsOrdinaryUser(const std::function<void()>& body,
                                  const std::vector<std::string>& handOver = {});

// The user the child becomes as root.
inline constexpr const char* kOrdinaryUser = "nobody";

}  // namespace tovral::test
