// The stand-in game's own network DLL: it, not the game, imports the
// driver's calls.
#include <cstdio>

#include "ipx_calls.h"

extern "C" __declspec(dllexport) int game_net_start() {
  for (void* call : ipx_calls) std::printf("%p\n", call);
  return 0;
}
