// The end of a configuration action, shared by the general settings and the
// tables: the write batch (all of the plan, or only what changed), the memo's
// word on it, the reading back when asked for, and how the action ends.
#pragma once

#include <string>

#include "core/action/ActionFrame.h"
#include "core/config/ConfigLink.h"

namespace tovral {

// Sends what the frame's plan holds of `full` over link and, when the context
// asks, reads back what was written. "Ok" only when every byte was
// acknowledged and, with the reading back, reads back as written.
ActionResult writeConfigBatch(ActionFrame& action, ConfigLink& link, const MemoryWrites& full,
                              const std::string& label);

}  // namespace tovral
