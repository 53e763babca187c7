// Runs under Wine: loads corvid.dll, opens and binds its socket and unloads
// it with the socket still open, 300 times. Each unload must close the
// socket, or the host's process keeps port 8054 bound and the next load's
// listen is refused. The last cleanup of Winsock closes every socket of the
// process, which would hide a socket the unload left open, so one case runs
// while the host holds a start-up of its own, as a host with networking of
// its own does.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "corvid.h"

namespace {

typedef int(__stdcall* Open_Socket)(int);
typedef int(__stdcall* Start_Listening)(void);

constexpr int Cycles = 300;
constexpr int Socket_Number = 0x4545;

// One cycle; an empty result when every step answered as it should, else
// the step that did not.
std::string load_listen_unload(const char* path) {
  HMODULE library = LoadLibraryA(path);
  if (!library) return "load failed, error " + std::to_string(GetLastError());
  auto open = reinterpret_cast<Open_Socket>(
      reinterpret_cast<void*>(GetProcAddress(library, "_IPX_Open_Socket95")));
  auto listen = reinterpret_cast<Start_Listening>(reinterpret_cast<void*>(
      GetProcAddress(library, "_IPX_Start_Listening95")));
  std::string failed;
  if (!open || !listen) failed = "the exports are missing";
  else if (open(Socket_Number) != 0) failed = "open did not return 0";
  else if (listen() != 1) failed = "listen did not return 1: port still bound?";
  // With the socket open, whatever the calls returned.
  if (!FreeLibrary(library)) return "FreeLibrary failed";
  if (GetModuleHandleA(path)) return "the library stayed loaded after FreeLibrary";
  return failed;
}

// Whether a plain socket of this process can take the port.
bool port_free() {
  WSADATA reply;
  if (WSAStartup(MAKEWORD(2, 2), &reply) != 0) return false;
  SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in any = {};
  any.sin_family = AF_INET;
  any.sin_port = htons(CORVID_PORT);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool bound =
      probe != INVALID_SOCKET &&
      bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  if (probe != INVALID_SOCKET) closesocket(probe);
  WSACleanup();
  return bound;
}

bool run_cycles(const char* path, bool host_holds_winsock) {
  const char* what = host_holds_winsock ? "while the host holds Winsock"
                                        : "with no Winsock of the host's";
  WSADATA reply;
  if (host_holds_winsock && WSAStartup(MAKEWORD(2, 2), &reply) != 0) {
    std::printf("FAIL %s: the host cannot start Winsock\n", what);
    return false;
  }
  const DWORD start = GetTickCount();
  std::string failure;
  int i = 0;
  for (; i < Cycles && failure.empty(); ++i) failure = load_listen_unload(path);
  const DWORD took = GetTickCount() - start;
  if (failure.empty() && !port_free()) failure = "port still bound after the last unload";
  if (host_holds_winsock) WSACleanup();
  if (!failure.empty()) {
    std::printf("FAIL %s: %s in cycle %d\n", what, failure.c_str(), i - 1);
    return false;
  }
  std::printf("ok   %s: %d load, open, listen, unload cycles in %lu ms\n", what,
              Cycles, took);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: unload-cycles-host DLL\n");
    return 2;
  }
  int failures = 0;
  for (bool host_holds_winsock : {true, false})
    failures += run_cycles(argv[1], host_holds_winsock) ? 0 : 1;
  return failures == 0 ? 0 : 1;
}
