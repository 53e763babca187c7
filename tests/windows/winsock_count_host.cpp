// Runs under Wine: a host with Winsock start-ups of its own loads corvid.dll,
// opens, listens and closes, then unloads it and calls WSACleanup until it
// fails. Each opening starts Winsock for itself and its close cleans that up,
// so the cleanups succeed exactly as often as the host started Winsock; a
// cleanup of corvid's that was not paired with a start-up of its own would
// take one of the host's. An unload with the socket still open leaves one
// start-up of corvid's over: the notification may not clean up.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "corvid.h"
#include "winsock_patch.h"

namespace {

// More than any case starts, so a cleanup that never fails ends the count.
constexpr int Most_Cleanups = 16;
constexpr int Socket_Number = 0x4545;

// Stands in for WSAStartup, as on a system whose network is not ready.
int __stdcall refused_start(WORD, LPWSADATA) { return WSASYSNOTREADY; }

// Makes Winsock's own WSAStartup refuse every caller while it lives.
class Refused_Start : public Winsock_Patch {
 public:
  Refused_Start() : Winsock_Patch("WSAStartup", reinterpret_cast<void*>(&refused_start)) {}
};

// A control: with the jump in place the host's own start-up is refused, or
// the cases that need it would prove nothing.
bool refusal_takes_effect() {
  Refused_Start refused;
  WSADATA reply;
  const int result = WSAStartup(MAKEWORD(2, 2), &reply);
  std::printf("%s control: a refused start-up returns %d\n",
              result == WSASYSNOTREADY ? "ok  " : "FAIL", result);
  return result == WSASYSNOTREADY;
}

int cleanups_until_failure() {
  int count = 0;
  while (count < Most_Cleanups && WSACleanup() == 0) ++count;
  return count;
}

struct Exports {
  Corvid_Socket_Call open;
  Corvid_No_Arguments listen;
  Corvid_No_Arguments connection_number;
  Corvid_Socket_Call close;
};

template <typename Call>
Call resolve(HMODULE library, const char* name) {
  return reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(library, name)));
}

struct Case {
  const char* what;
  int host_start_ups;
  int openings;
  // The first opening's WSAStartup is refused.
  bool refuse_first;
  // The last opening is left open for the unload to close.
  bool unload_open;
  // Start-ups of corvid's that outlive the unload.
  int left_over;
};

const Case cases[] = {
    {"an open, listen and close", 2, 1, false, false, 0},
    {"three openings in a row", 2, 3, false, false, 0},
    // Each opening's socket then lives on its own start-up.
    {"three openings in a row, no Winsock of the host's", 0, 3, false, false, 0},
    {"an unload with the socket open", 2, 1, false, true, 1},
    // The refused opening has no socket, so the next one gets a working
    // socket only if it starts Winsock again.
    {"a refused start-up, tried again by the next open", 0, 2, true, false, 0},
    // The refused opening's socket lives on the host's start-up, which its
    // close must not clean up.
    {"a refused start-up beside the host's", 2, 2, true, false, 0},
};

// One opening: an empty result when each call answered as it should.
std::string open_listen(const Exports& corvid, bool refused, bool host_holds) {
  int opened = 0;
  if (refused) {
    Refused_Start refusal;
    opened = corvid.open(Socket_Number);
  } else {
    opened = corvid.open(Socket_Number);
  }
  if (opened != 0) return "open returned " + std::to_string(opened);
  // With no start-up at all Winsock makes no socket: the refusal reached
  // the open.
  if (refused && !host_holds)
    return corvid.connection_number() == 0 ? "" : "a socket despite the refused start-up";
  if (corvid.connection_number() != 1) return "no socket after the open";
  if (!refused && corvid.listen() != 1) return "listen did not return 1";
  return "";
}

std::string run(const char* path, const Case& c) {
  HMODULE library = LoadLibraryA(path);
  if (!library) return "load failed, error " + std::to_string(GetLastError());
  const Exports corvid = {
      resolve<Corvid_Socket_Call>(library, "_IPX_Open_Socket95"),
      resolve<Corvid_No_Arguments>(library, "_IPX_Start_Listening95"),
      resolve<Corvid_No_Arguments>(library, "_IPX_Get_Connection_Number95"),
      resolve<Corvid_Socket_Call>(library, "_IPX_Close_Socket95")};
  std::string failed;
  if (!corvid.open || !corvid.listen || !corvid.connection_number || !corvid.close)
    failed = "the exports are missing";
  for (int i = 0; i < c.openings && failed.empty(); ++i) {
    failed = open_listen(corvid, c.refuse_first && i == 0, c.host_start_ups > 0);
    if (!failed.empty()) failed = "opening " + std::to_string(i + 1) + ": " + failed;
    const bool last = i == c.openings - 1;
    if (!(last && c.unload_open)) corvid.close(Socket_Number);
  }
  FreeLibrary(library);
  return failed;
}

bool check(const char* path, const Case& c) {
  const int before = cleanups_until_failure();
  WSADATA reply;
  for (int i = 0; i < c.host_start_ups; ++i) WSAStartup(MAKEWORD(2, 2), &reply);
  const std::string failed = run(path, c);
  const int after = cleanups_until_failure();
  const int expected = c.host_start_ups + c.left_over;
  const bool ok = failed.empty() && before == 0 && after == expected;
  std::printf("%s %s: %d cleanups before, %d after unload, of %d expected (%d "
              "the host's)%s%s\n",
              ok ? "ok  " : "FAIL", c.what, before, after, expected,
              c.host_start_ups, failed.empty() ? "" : "; ", failed.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "corvid.dll";
  HMODULE present = LoadLibraryA(path);
  if (!present) {
    std::printf("FAIL cannot load %s (error %lu)\n", path, GetLastError());
    return 1;
  }
  FreeLibrary(present);
  int failures = refusal_takes_effect() ? 0 : 1;
  for (const Case& c : cases) failures += check(path, c) ? 0 : 1;
  return failures == 0 ? 0 : 1;
}
