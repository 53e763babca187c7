// Unload on Linux: the shared-library destructor stands in for the DLL's
// detach notification. Its twin is load_win32.cpp; both draw the
// instance's random bits from the system, here getrandom, with the clock
// should it ever fail.
#include <sys/random.h>

#include <cstdint>
#include <ctime>

#include "frame/endpoint_state.h"

// The system's entropy source, so that instances started in the same second
// still draw different identifiers; the host's rand() is left alone.
std::uint32_t system_random_bits() {
  std::uint32_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) == sizeof bits) return bits;
  return static_cast<std::uint32_t>(std::time(nullptr));
}

namespace {

__attribute__((destructor)) void on_unload() { endpoint_unload(); }

}  // namespace
