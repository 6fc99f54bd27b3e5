/*
 * Answers the configuration action with one memo line; nothing else happens.
 */
#include "config/ConfigAction.h"

namespace tovral {

void runConfigAction(QWidget*, ActionHost& host, int) {
  host.addMemoLine("This configuration action is not available in this build yet.");
}

}  // namespace tovral
