// One load of the tracer: the first call loads the real library beside this
// one and starts the log, which no load notification may do; unload writes
// the totals.
#pragma once

#include "real_library.h"

namespace trace {

// The real library's calls, loaded at the first call; nullptr when it could
// not be loaded, and every call then returns 0.
const Real_Calls* session_calls();

// Writes the totals and closes the log. Unloads the real library too when
// the host unloads the tracer while its process goes on, so that the real
// one closes its socket as it would have on its own.
void session_end(bool unload_real_library);

}  // namespace trace
