// Runs under Wine: a host with Winsock start-ups of its own loads, uses and
// unloads corvid.dll, then calls WSACleanup until it fails. It must succeed
// exactly as often as the host started Winsock, whatever corvid's own
// start-up did: a cleanup of corvid's that was not paired with a start-up of
// its own would take one of the host's.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

typedef int(__stdcall* Open_Socket)(int);
typedef int(__stdcall* Start_Listening)(void);

// More than any case starts, so a cleanup that never fails ends the count.
constexpr int Most_Cleanups = 16;
constexpr int Jump_Size = 5;

// Stands in for WSAStartup while corvid loads, as on a system whose network
// is not ready.
int __stdcall refused_start(WORD, LPWSADATA) { return WSASYSNOTREADY; }

// Makes Winsock's own WSAStartup refuse every caller by writing a jump to
// refused_start over its first instruction bytes; restore() puts them back.
class Refused_Start {
 public:
  Refused_Start()
      : target_(reinterpret_cast<unsigned char*>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("ws2_32.dll"), "WSAStartup")))) {
    std::memcpy(saved_, target_, Jump_Size);
    unsigned char jump[Jump_Size] = {0xE9};
    const auto from = reinterpret_cast<INT_PTR>(target_) + Jump_Size;
    const auto to = reinterpret_cast<INT_PTR>(&refused_start);
    const auto offset = static_cast<INT32>(to - from);
    std::memcpy(jump + 1, &offset, sizeof offset);
    write(jump);
  }
  ~Refused_Start() { write(saved_); }

 private:
  void write(const unsigned char* bytes) {
    DWORD old = 0;
    VirtualProtect(target_, Jump_Size, PAGE_EXECUTE_READWRITE, &old);
    std::memcpy(target_, bytes, Jump_Size);
    VirtualProtect(target_, Jump_Size, old, &old);
    FlushInstructionCache(GetCurrentProcess(), target_, Jump_Size);
  }
  unsigned char* target_;
  unsigned char saved_[Jump_Size];
};

// A control: with the jump in place the host's own start-up is refused, or
// the case that needs it would prove nothing.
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

void load_use_and_unload(const char* path, bool refuse_start) {
  HMODULE library = nullptr;
  if (refuse_start) {
    Refused_Start refused;
    library = LoadLibraryA(path);
  } else {
    library = LoadLibraryA(path);
  }
  if (!library) return;
  auto open = reinterpret_cast<Open_Socket>(
      reinterpret_cast<void*>(GetProcAddress(library, "_IPX_Open_Socket95")));
  auto listen = reinterpret_cast<Start_Listening>(reinterpret_cast<void*>(
      GetProcAddress(library, "_IPX_Start_Listening95")));
  // Unloaded with the socket open, so that the unload has it to close.
  if (open && listen) {
    open(0x4545);
    listen();
  }
  FreeLibrary(library);
}

struct Case {
  const char* what;
  int host_start_ups;
  bool refuse_corvids_start;
};

const Case cases[] = {
    {"corvid starts Winsock beside the host", 2, false},
    {"corvid starts Winsock and the host has not", 0, false},
    {"corvid's start-up is refused", 2, true},
};

bool check(const char* path, const Case& c) {
  const int before = cleanups_until_failure();
  WSADATA reply;
  for (int i = 0; i < c.host_start_ups; ++i) WSAStartup(MAKEWORD(2, 2), &reply);
  load_use_and_unload(path, c.refuse_corvids_start);
  const int after = cleanups_until_failure();
  const bool ok = before == 0 && after == c.host_start_ups;
  std::printf("%s %s: %d cleanups before, %d of the host's %d after unload\n",
              ok ? "ok  " : "FAIL", c.what, before, after, c.host_start_ups);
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
