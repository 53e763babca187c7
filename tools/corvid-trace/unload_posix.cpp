// Unload on Linux: the shared-library destructor, which runs when the host
// unloads the tracer and when its process exits.
// Its twin is unload_win32.cpp; here the real library goes with the tracer,
// which Windows rules out under the loader lock.
#include "module.h"
#include "session.h"

namespace {

// The real library, which only the tracer holds, goes with it, so that its
// own unload closes its socket as it would have without the tracer. The C
// library lets a destructor unload another library, also while the process
// exits.
__attribute__((destructor)) void on_unload() {
  const trace::Real_Library real = trace::session_end();
  if (real.library) trace::library_close(real.library);
}

}  // namespace
