// A platform wait driven by a plug-in's Work: the host keeps serving its
// events while a plug-in waits for a child process, and the wait ends when
// the daemon asks the command to stop.
#pragma once

#include "platform/ChildProcess.h"
#include "plugins/framework/ToolboxModule.h"

namespace corvane::plugin {

platform::EventWait eventWait(Work &w);

} // namespace corvane::plugin
