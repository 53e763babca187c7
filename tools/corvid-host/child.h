// Starting another program the ordinary way, as host programs start their
// launchers and updaters: it inherits what the C runtime passes on.
#pragma once

namespace host {

// Starts a program that runs for about seconds and returns at once; whether
// it started.
bool start_child(int seconds);

}  // namespace host
