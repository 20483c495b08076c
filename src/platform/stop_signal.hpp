// The request to stop browser mode: Ctrl+C or the system's termination request
// (SIGINT and SIGTERM; the console's control events on Windows).
#pragma once

#include "error/error.hpp"

namespace ruro::platform {

// Installs the handlers. Call on the main thread before starting others, so that
// of the program's own threads only the one in WaitForStop takes the signals.
Result<void> InstallStopHandler();

// Blocks until a stop is requested.
void WaitForStop();

// Requests a stop as a signal would (e.g. when the server ended on its own).
void RequestStop();

// Tells a waiting system request that shutdown has finished (Windows gives a
// closing console a few seconds; elsewhere nothing waits).
void StopFinished();

}  // namespace ruro::platform
