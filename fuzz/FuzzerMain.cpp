// The libFuzzer entry for every target: TOVRAL_FUZZ_TARGET names the one to
// run. A property that fails aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTarget.h"

namespace {

const tovral::fuzz::Target* target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("TOVRAL_FUZZ_TARGET");
  target = name ? tovral::fuzz::findTarget(name) : nullptr;
  if (!target) {
    std::fprintf(stderr, "Set TOVRAL_FUZZ_TARGET to one of:");
    for (const auto& t : tovral::fuzz::targets()) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  // Time-outs are the commonest path of a flow driven by random replies.
  tovral::fuzz::setReplyTimeoutMs(30);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    target->run(data, size);
  } catch (const tovral::fuzz::PropertyFailure& failure) {
    std::fprintf(stderr, "\n%s: property failed: %s\n", target->name, failure.what());
    std::abort();
  }
  return 0;
}
