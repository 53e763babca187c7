// Unload on Windows: the DLL entry notification, which runs under the loader
// lock. The DLL is linked without the C runtime's start-up, so this is its
// entry point and nothing else runs in the notification. Nothing is loaded
// or freed here: the real library was loaded at the first call, and stays.
// Its twin is unload_posix.cpp, where the real library goes with the tracer.
#include <windows.h>

#include "session.h"

// When the host unloads the tracer while its process goes on (reserved is
// null), the real library's socket is closed, as its own unload would have
// closed it, so that a host that loads the driver again can open one. A
// process that is ending reclaims the socket itself.
extern "C" BOOL WINAPI corvid_trace_entry(HINSTANCE, DWORD reason,
                                          LPVOID reserved) {
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  const trace::Real_Library real = trace::session_end();
  if (reserved == nullptr && real.calls &&
      real.calls->get_connection_number() == 1)
    real.calls->close_socket(0);
  return TRUE;
}
