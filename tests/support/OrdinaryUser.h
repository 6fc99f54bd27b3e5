// Runs part of a test as an ordinary user. Permission bits do not stop root,
// root opens any device, and CI runs as root: a test that needs them to hold,
// or that shows what a user who may not open a device is told, runs its body
// in a forked child that has dropped to the user "nobody" (with the
// supplementary groups asked for). The body uses the usual EXPECT and ASSERT
// macros; the child prints its failures and the parent fails when the child
// did. A body may return text, which the parent gets back. Run by an ordinary
// user, the body runs in place.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/ChildRun.h"

namespace tovral::test {

// What the parent learns of the body: passed when it ran as an ordinary
// user and added no failure.
using OrdinaryUserRun = ChildRun;

struct OrdinaryUserSetup {
  // When the process is root, these paths (and everything under them) are
  // first given to the user, as if the user had made them.
  std::vector<std::string> handOver{};
  // The user's supplementary groups ("dialout"); none when empty.
  std::vector<std::string> groups{};
};

// The user the child becomes as root.
inline constexpr const char* kOrdinaryUser = "nobody";

OrdinaryUserRun runAsOrdinaryUserWithOutput(const std::function<std::string()>& body,
                                            const OrdinaryUserSetup& setup);

// Runs body as an ordinary user; the child runs in the current working
// directory and ends without running destructors of the parent's objects.
template <class Body>
OrdinaryUserRun runAsOrdinaryUser(Body&& body, const OrdinaryUserSetup& setup = {}) {
  if constexpr (std::is_void_v<std::invoke_result_t<Body&>>)
    return runAsOrdinaryUserWithOutput(
        [&body] {
          body();
          return std::string();
        },
        setup);
  else
    return runAsOrdinaryUserWithOutput([&body] { return std::string(body()); }, setup);
}

}  // namespace tovral::test
