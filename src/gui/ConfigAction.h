// CfgCMNDClick: the configuration actions. Tag 0 general settings, 1 the
// command table, 2 the event table.
#pragma once

#include <QWidget>

#include "core/link/ActionHost.h"

namespace tovral {

void runConfigAction(QWidget* owner, ActionHost& host, int tag);

}  // namespace tovral
