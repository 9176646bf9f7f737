// Fixtures shared by the tests: the temporary-folder helpers and the daemon
// engine fixture. A test that needs no engine includes TempFolder.h alone
// and does not link the engine.
#pragma once

#include "tests/support/EngineFixture.h"
#include "tests/support/TempFolder.h"
