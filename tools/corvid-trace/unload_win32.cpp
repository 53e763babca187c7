// Unload on Windows: the DLL entry notification, which runs under the loader
// lock. The DLL is linked without the C runtime's start-up, so this is its
// entry point and nothing else runs in the notification. Nothing is loaded
// here; the real library is loaded at the first call.
#include <windows.h>

#include "session.h"

// A process that is ending (reserved is non-null) unloads every library
// itself, and the real one may be gone already. When the host unloads the
// tracer, the real library, which only the tracer holds, goes with it, so
// that it closes its socket as it would have on its own.
extern "C" BOOL WINAPI corvid_trace_entry(HINSTANCE, DWORD reason,
                                       LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) trace::session_end(reserved == nullptr);
  return TRUE;
}
