// Load and unload on Windows: the DLL entry notification, which runs under
// the loader lock. The DLL is linked without the C runtime's start-up, so
// this is its entry point and nothing else runs in the notification.
// Its twin is load_posix.cpp. Here the random bits come from RtlGenRandom,
// and a process that is ending is left to reclaim the socket itself.
#include <windows.h>
#include <ntsecapi.h>

#include <cstdint>

#include "frame/endpoint_state.h"

namespace {

// The system's generator, so that instances loaded in the same second still
// differ. It is a static import, resolved before the notification runs:
// nothing is looked up or loaded under the loader lock.
std::uint32_t system_random_bits() {
  std::uint32_t bits = 0;
  if (RtlGenRandom(&bits, sizeof bits)) return bits;
  // The generator has never been known to fail; should it, the counter and
  // the process still set apart instances started in the same second.
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint32_t>(counter.LowPart) ^ GetCurrentProcessId();
}

}  // namespace

// A process that is ending (reserved is non-null) has had its other threads
// killed wherever they stood, perhaps inside Winsock, and the providers
// Winsock loaded may be gone already: the system reclaims the socket, so
// only an unload the host asks for closes it and cleans up.
extern "C" BOOL WINAPI corvid_dll_entry(HINSTANCE, DWORD reason,
                                        LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) endpoint_load(system_random_bits());
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) endpoint_unload();
  return TRUE;
}
