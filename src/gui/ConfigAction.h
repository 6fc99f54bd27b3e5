// CfgCMNDClick: the configuration actions. Tag 0 general settings, 1 the
// command table, 2 the event table.
#pragma once

#include <QWidget>

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"

namespace tovral {

// How the action ended; an error raised inside it has been shown in the
// standard error box and ends it as cancelled.
ActionResult runConfigAction(QWidget* owner, const ActionContext& context, int tag);

}  // namespace tovral
