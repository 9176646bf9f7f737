// The daemon's shared state by name only, for headers that hold or pass a
// reference to it: a change of its fields then recompiles only the sources
// that read or write them (those include daemon/State.h).
#pragma once

#include "core/Records.h"

namespace corvd {

struct DaemonSettings;
struct Dirwatcher;
struct ScannedFile;
struct DaemonState;

} // namespace corvd
