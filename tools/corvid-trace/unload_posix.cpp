// Unload on Linux: the shared-library destructor, which runs when the host
// unloads the tracer and when its process exits.
#include "session.h"

namespace {

__attribute__((destructor)) void on_unload() { trace::session_end(true); }

}  // namespace
