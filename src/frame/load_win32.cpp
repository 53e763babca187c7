// Load and unload on Windows: the DLL entry notification.
#define _CRT_RAND_S  // declares rand_s
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "frame/endpoint_state.h"

namespace {

// rand_s draws from the system's cryptographic generator, so instances
// loaded in the same second still differ; the host's rand() is left alone.
std::uint32_t system_random_bits() {
  unsigned int bits = 0;
  if (rand_s(&bits) == 0) return bits;
  return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) endpoint_load(system_random_bits());
  if (reason == DLL_PROCESS_DETACH) endpoint_unload();
  return TRUE;
}
