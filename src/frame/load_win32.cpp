// Load and unload on Windows: the DLL entry notification, which runs under
// the loader lock. The DLL is linked without the C runtime's start-up, so
// this is its entry point and nothing else runs in the notification.
// Its twin is load_linux.cpp. Here the random bits come from RtlGenRandom,
// and a process that is ending is left to reclaim the socket itself.
#include <windows.h>
#include <ntsecapi.h>

#include <cstdint>

#include "frame/endpoint_state.h"

// The system's generator, so that instances loaded in the same second still
// differ. It is advapi32's, which the loader lock does not allow, so only
// the first open calls it.
std::uint32_t system_random_bits() {
  std::uint32_t bits = 0;
  if (RtlGenRandom(&bits, sizeof bits)) return bits;
  // The generator has never been known to fail; should it, the counter and
  // the process still set apart instances started in the same second.
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint32_t>(counter.LowPart) ^ GetCurrentProcessId();
}

// A process that is ending (reserved is non-null) has had its other threads
// killed wherever they stood, perhaps inside Winsock, and the providers
// Winsock loaded may be gone already: the system reclaims the socket, so
// only an unload the host asks for closes it. That close is the one call
// into another library made here: a socket left open would hold port 8054
// until the process ends.
extern "C" BOOL WINAPI corvid_dll_entry(HINSTANCE, DWORD reason,
                                        LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) endpoint_unload();
  return TRUE;
}
