// A stand-in game that imports the ten driver calls from whichever import
// library it is linked with: by name, by ordinal, or delay-loaded; or
// through its own network DLL, when built with WHICH_THROUGH_NET.
#include <cstdio>

#ifdef WHICH_THROUGH_NET
extern "C" __declspec(dllimport) int game_net_start();
int main() { return game_net_start(); }
#else
#include "ipx_calls.h"
#ifdef WHICH_EXTRA_CALL
// A call that the stand-in driver has and corvid lacks.
extern "C" int _IPX_Set_Timeout95(int);
#endif
int main() {
  for (void* call : ipx_calls) std::printf("%p\n", call);
#ifdef WHICH_EXTRA_CALL
  return _IPX_Set_Timeout95(1);
#endif
  return 0;
}
#endif
