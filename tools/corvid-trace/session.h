// One load of the tracer: the first call loads the real library beside this
// one and starts the log, which no load notification may do; unload writes
// the totals.
#pragma once

#include "real_library.h"

namespace trace {

// The real library's calls, loaded at the first call; nullptr when it could
// not be loaded, and every call then returns 0.
const Real_Calls* session_calls();

// The real library as the session leaves it, for the unload hook to
// release as its platform allows; nulls when none was loaded.
struct Real_Library {
  void* library;
  const Real_Calls* calls;
};

// Writes the totals and closes the log.
Real_Library session_end();

}  // namespace trace
