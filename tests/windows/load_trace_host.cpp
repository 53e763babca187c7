// Runs under Wine with a module and relay trace: loads corvid.dll, opens and
// binds its socket, and then either unloads it with the socket still open
// ("unload") or ends the process without unloading it ("exit"); or it loads
// and unloads corvid without calling it at all ("idle"). Given a third
// argument, it first loads that library, such as the shared GCC runtime
// that another mingw-built DLL of the host would bring, which a C runtime
// start-up linked into corvid would take hold of in its notification.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

typedef int(__stdcall* Open_Socket)(int);
typedef int(__stdcall* Start_Listening)(void);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (std::strcmp(argv[1], "unload") != 0 &&
                               std::strcmp(argv[1], "exit") != 0 &&
                               std::strcmp(argv[1], "idle") != 0)) {
    std::printf("usage: load-trace-host unload|exit|idle DLL [PRELOAD]\n");
    return 2;
  }
  if (argc == 4 && !LoadLibraryA(argv[3])) {
    std::printf("FAIL cannot load %s (error %lu)\n", argv[3], GetLastError());
    return 1;
  }
  // Wine's Winsock looks up its debug helpers on its first call, whichever
  // that is; making it here keeps that lookup out of corvid's notification.
  WSADATA reply;
  if (WSAStartup(MAKEWORD(2, 2), &reply) != 0 || WSACleanup() != 0) {
    std::printf("FAIL the host cannot start Winsock\n");
    return 1;
  }
  HMODULE library = LoadLibraryA(argv[2]);
  if (!library) {
    std::printf("FAIL cannot load %s (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  const bool call = std::strcmp(argv[1], "idle") != 0;
  auto open = reinterpret_cast<Open_Socket>(
      reinterpret_cast<void*>(GetProcAddress(library, "_IPX_Open_Socket95")));
  auto listen = reinterpret_cast<Start_Listening>(reinterpret_cast<void*>(
      GetProcAddress(library, "_IPX_Start_Listening95")));
  if (!open || !listen) {
    std::printf("FAIL %s lacks the exports\n", argv[2]);
    return 1;
  }
  if (call && (open(0x4545) != 0 || listen() != 1)) {
    std::printf("FAIL cannot open and bind the socket\n");
    return 1;
  }
  std::printf(call ? "socket open and bound\n" : "loaded, nothing called\n");
  std::fflush(stdout);
  if (std::strcmp(argv[1], "exit") == 0) ExitProcess(0);
  if (!FreeLibrary(library)) {
    std::printf("FAIL cannot unload %s\n", argv[2]);
    return 1;
  }
  std::printf("unloaded\n");
  return 0;
}
