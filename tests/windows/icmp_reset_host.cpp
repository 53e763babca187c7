// Runs under Wine: loads corvid.dll with Winsock's WSAIoctl, setsockopt and
// recvfrom patched, by a jump over their first bytes, into functions of
// this host that record corvid's calls and call through. corvid must ask for
// its port exclusively (SO_EXCLUSIVEADDRUSE TRUE; Wine accepts the option,
// so only its value can be seen here), switch off both reports of ICMP
// errors as resets on its socket, and a reset that recvfrom
// reports all the same, once, must not hide the datagram waiting behind it;
// two in a row end that poll empty, since corvid tries once more, not in a
// loop. The datagrams come from a plain socket of this host to 127.0.0.1.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "corvid.h"
#include "winsock_patch.h"

namespace {

constexpr int Socket_Number = 0x4545;
// The controls' values as Windows defines them, _WSAIOW(IOC_VENDOR, 12)
// and (IOC_VENDOR, 15), spelt out here rather than taken from the headers
// corvid is built with.
constexpr DWORD Udp_Connreset = 0x9800000C;
constexpr DWORD Udp_Netreset = 0x9800000F;
constexpr DWORD Reset_Controls[] = {Udp_Connreset, Udp_Netreset};
// Generous: the datagram crosses the loopback within Wine's server.
constexpr long Datagram_Wait_Seconds = 20;

using Patch = Winsock_Patch;

Patch* ioctl_patch = nullptr;
Patch* option_patch = nullptr;
Patch* receive_patch = nullptr;

// corvid.dll's image: a call returning there is corvid's.
const unsigned char* corvid_begin = nullptr;
const unsigned char* corvid_end = nullptr;

bool from_corvid(const void* return_address) {
  const auto at = static_cast<const unsigned char*>(return_address);
  return at >= corvid_begin && at < corvid_end;
}

struct Reset_Switch {
  SOCKET socket;
  DWORD control;
  DWORD input_size;
  DWORD input;  // when input_size is that of a BOOL
};
Reset_Switch switches[16];
int switch_count = 0;

typedef int(WSAAPI* Ioctl)(SOCKET, DWORD, LPVOID, DWORD, LPVOID, DWORD,
                           LPDWORD, LPWSAOVERLAPPED,
                           LPWSAOVERLAPPED_COMPLETION_ROUTINE);
typedef int(WSAAPI* Receive_From)(SOCKET, char*, int, int, sockaddr*, int*);

int WSAAPI recorded_ioctl(SOCKET s, DWORD control, LPVOID in, DWORD in_size,
                          LPVOID out, DWORD out_size, LPDWORD bytes,
                          LPWSAOVERLAPPED overlapped,
                          LPWSAOVERLAPPED_COMPLETION_ROUTINE routine) {
  if (from_corvid(__builtin_return_address(0)) &&
      (control == Udp_Connreset || control == Udp_Netreset) &&
      switch_count < 16) {
    DWORD value = 0;
    if (in && in_size == sizeof(BOOL)) std::memcpy(&value, in, sizeof value);
    switches[switch_count++] = {s, control, in_size, value};
  }
  Patch::Through through(*ioctl_patch);
  return reinterpret_cast<Ioctl>(ioctl_patch->original())(
      s, control, in, in_size, out, out_size, bytes, overlapped, routine);
}

// SOL_SOCKET and SO_EXCLUSIVEADDRUSE (~SO_REUSEADDR) as Windows defines them.
constexpr int Socket_Level = 0xFFFF;
constexpr int Exclusive_Address_Use = ~4;

struct Exclusive_Option {
  SOCKET socket;
  int size;
  DWORD value;  // when size is that of a BOOL
};
Exclusive_Option exclusive[4];
int exclusive_count = 0;

typedef int(WSAAPI* Set_Option)(SOCKET, int, int, const char*, int);

int WSAAPI recorded_option(SOCKET s, int level, int name, const char* value, int size) {
  if (from_corvid(__builtin_return_address(0)) && level == Socket_Level &&
      name == Exclusive_Address_Use && exclusive_count < 4) {
    DWORD set = 0;
    if (value && size == sizeof(BOOL)) std::memcpy(&set, value, sizeof set);
    exclusive[exclusive_count++] = {s, size, set};
  }
  Patch::Through through(*option_patch);
  return reinterpret_cast<Set_Option>(option_patch->original())(s, level, name, value,
                                                                size);
}

// Resets still to report to corvid's receives, and what corvid's receives
// met.
int resets_to_report = 0;
int reset_error = 0;
int corvid_receives = 0;
SOCKET corvid_socket = INVALID_SOCKET;
bool datagram_missing = false;

bool readable_within(SOCKET s, long seconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval wait = {seconds, 0};
  return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

int WSAAPI resetting_receive(SOCKET s, char* buffer, int length, int flags,
                             sockaddr* from, int* from_length) {
  if (from_corvid(__builtin_return_address(0))) {
    ++corvid_receives;
    corvid_socket = s;
    if (resets_to_report > 0) {
      --resets_to_report;
      // The reset stands in front of a datagram that has arrived.
      if (!readable_within(s, Datagram_Wait_Seconds)) datagram_missing = true;
      WSASetLastError(reset_error);
      return SOCKET_ERROR;
    }
  }
  Patch::Through through(*receive_patch);
  return reinterpret_cast<Receive_From>(receive_patch->original())(
      s, buffer, length, flags, from, from_length);
}

bool find_corvid_image(HMODULE library) {
  const auto base = reinterpret_cast<const unsigned char*>(library);
  const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  corvid_begin = base;
  corvid_end = base + nt->OptionalHeader.SizeOfImage;
  return nt->Signature == IMAGE_NT_SIGNATURE;
}

// Both reports switched off on the socket that corvid receives on: one
// call each with a BOOL FALSE.
int check_exclusive_option() {
  const bool ok = exclusive_count == 1 && exclusive[0].socket == corvid_socket &&
                  exclusive[0].size == sizeof(BOOL) && exclusive[0].value == TRUE;
  std::printf("%s SO_EXCLUSIVEADDRUSE: %d calls, %s\n", ok ? "ok  " : "FAIL",
              exclusive_count,
              exclusive_count == 0 ? "none"
              : ok                 ? "a 4-byte TRUE on corvid's socket"
                                   : "not one 4-byte TRUE on corvid's socket");
  return ok ? 0 : 1;
}

int check_switches() {
  int failures = 0;
  for (DWORD control : Reset_Controls) {
    int off = 0, other = 0;
    for (int i = 0; i < switch_count; ++i) {
      const Reset_Switch& s = switches[i];
      if (s.control != control) continue;
      if (s.socket == corvid_socket && s.input_size == sizeof(BOOL) && s.input == FALSE)
        ++off;
      else
        ++other;
    }
    const bool ok = off == 1 && other == 0;
    std::printf("%s WSAIoctl %08lX: %d calls with a 4-byte FALSE on corvid's "
                "socket, %d others\n",
                ok ? "ok  " : "FAIL", control, off, other);
    failures += ok ? 0 : 1;
  }
  return failures;
}

struct Case {
  const char* what;
  int resets;
  int error;
  // What the poll in which the resets come returns; a datagram that it
  // leaves must come with the next poll.
  int first_poll;
};

const Case cases[] = {
    {"a WSAECONNRESET in front of a datagram", 1, WSAECONNRESET, 1},
    {"a WSAENETRESET in front of a datagram", 1, WSAENETRESET, 1},
    {"two resets in a row: once, not a loop", 2, WSAECONNRESET, 0},
};

bool send_to_corvid(SOCKET sender, const char* data, int length) {
  char datagram[64] = {1};  // a directed datagram
  std::memcpy(datagram + 1, data, length);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(CORVID_PORT);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sendto(sender, datagram, length + 1, 0, reinterpret_cast<sockaddr*>(&to),
                sizeof to) == length + 1;
}

bool check(const Case& c, int number, SOCKET sender,
           Corvid_Get_Outstanding_Buffer poll) {
  char data[32];
  const int length = std::snprintf(data, sizeof data, "datagram %d", number);
  if (!send_to_corvid(sender, data, length)) {
    std::printf("FAIL %s: the host's send failed, error %d\n", c.what, WSAGetLastError());
    return false;
  }
  resets_to_report = c.resets;
  reset_error = c.error;
  datagram_missing = false;
  const int receives_before = corvid_receives;
  unsigned char buffer[CORVID_BUFFER_SIZE];
  const int first = poll(buffer);
  const int receives = corvid_receives - receives_before;
  const int reported = c.resets - resets_to_report;
  resets_to_report = 0;
  const int delivered = first == 1 ? 1 : poll(buffer);
  const bool data_ok =
      delivered == 1 && std::memcmp(buffer + CORVID_HEADER_SIZE, data, length) == 0;
  const bool ok = first == c.first_poll && reported == c.resets &&
                  !datagram_missing && data_ok;
  std::printf("%s %s: %d of %d resets reported in %d receives, that poll "
              "returned %d (%d expected), the datagram %s%s\n",
              ok ? "ok  " : "FAIL", c.what, reported, c.resets, receives, first,
              c.first_poll, data_ok ? "came" : "was lost",
              datagram_missing ? "; none had arrived when the reset came" : "");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: icmp-reset-host DLL\n");
    return 2;
  }
  WSADATA reply;
  if (WSAStartup(MAKEWORD(2, 2), &reply) != 0) {
    std::printf("FAIL the host cannot start Winsock\n");
    return 1;
  }
  SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  HMODULE library = LoadLibraryA(argv[1]);
  if (sender == INVALID_SOCKET || !library || !find_corvid_image(library)) {
    std::printf("FAIL cannot make the host's socket or load %s\n", argv[1]);
    return 1;
  }
  auto resolve = [library](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
  };
  auto open = reinterpret_cast<Corvid_Socket_Call>(resolve("_IPX_Open_Socket95"));
  auto listen = reinterpret_cast<Corvid_No_Arguments>(resolve("_IPX_Start_Listening95"));
  auto poll = reinterpret_cast<Corvid_Get_Outstanding_Buffer>(
      resolve("_IPX_Get_Outstanding_Buffer95"));
  auto close = reinterpret_cast<Corvid_Socket_Call>(resolve("_IPX_Close_Socket95"));
  if (!open || !listen || !poll || !close) {
    std::printf("FAIL %s lacks the exports\n", argv[1]);
    return 1;
  }
  Patch ioctl("WSAIoctl", reinterpret_cast<void*>(&recorded_ioctl));
  Patch option("setsockopt", reinterpret_cast<void*>(&recorded_option));
  Patch receive("recvfrom", reinterpret_cast<void*>(&resetting_receive));
  ioctl_patch = &ioctl;
  option_patch = &option;
  receive_patch = &receive;
  if (open(Socket_Number) != 0 || listen() != 1) {
    std::printf("FAIL cannot open and bind corvid's socket\n");
    return 1;
  }
  int failures = 0;
  int number = 0;
  for (const Case& c : cases) failures += check(c, number++, sender, poll) ? 0 : 1;
  if (corvid_receives == 0) {
    std::printf("FAIL no recvfrom of corvid's went through the patch\n");
    ++failures;
  }
  failures += check_switches();
  failures += check_exclusive_option();
  close(Socket_Number);
  FreeLibrary(library);
  closesocket(sender);
  WSACleanup();
  return failures == 0 ? 0 : 1;
}
