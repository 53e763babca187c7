// The Windows build's side of the instruction counts: run under Wine by
// corvid-instructions-bench, itself under callgrind started with collection
// off. Makes the budgeted calls of corvid.dll as the Linux cases make them,
// collects only while they run, and dumps each case under "wine/PAIR".
// Wine maps the DLL where callgrind sees no object, so its instructions are
// told apart by address: the first line gives the image's range. Datagrams
// come from a second address of this host, so that corvid takes them for
// another machine's, as it does on Linux.
//
//   corvid-instructions-counter.exe DLL OWN_ADDRESS FEEDER_ADDRESS SINK_ADDRESS CALLS
//
// Prints "image BEGIN END" (hex), then "PAIR<TAB>DELIVERED" for each case;
// exits 0, or 1 with a line saying what failed.
#include <winsock2.h>
#include <windows.h>

#include <callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvid.h"

namespace {

constexpr int Socket_Number = 0x4545;
constexpr int Waiting_Sizes[] = {64, 512, 1400};
constexpr int Send_Size = 512;
// Queued before each batch of polls, as on Linux.
constexpr int Batch = 64;
// Generous for a host under callgrind and Wine.
constexpr int Hello_Wait_Ms = 30000;

struct Exports {
  Corvid_Socket_Call open = nullptr;
  Corvid_No_Arguments listen = nullptr;
  Corvid_Get_Outstanding_Buffer poll = nullptr;
  Corvid_Broadcast_Packet broadcast = nullptr;
  Corvid_Send_Packet send = nullptr;
};

unsigned char buffer[CORVID_BUFFER_SIZE];
unsigned char datagram[1 + CORVID_MAX_SEND_DATA];

bool fail(const char* why) {
  std::printf("FAIL %s (error %d)\n", why, WSAGetLastError());
  return false;
}

sockaddr_in address_of(const char* dotted, int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = inet_addr(dotted);
  return a;
}

bool find_exports(HMODULE library, Exports& e) {
  auto resolve = [library](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
  };
  e.open = reinterpret_cast<Corvid_Socket_Call>(resolve("_IPX_Open_Socket95"));
  e.listen = reinterpret_cast<Corvid_No_Arguments>(resolve("_IPX_Start_Listening95"));
  e.poll =
      reinterpret_cast<Corvid_Get_Outstanding_Buffer>(resolve("_IPX_Get_Outstanding_Buffer95"));
  e.broadcast = reinterpret_cast<Corvid_Broadcast_Packet>(resolve("_IPX_Broadcast_Packet95"));
  e.send = reinterpret_cast<Corvid_Send_Packet>(resolve("_IPX_Send_Packet95"));
  return e.open && e.listen && e.poll && e.broadcast && e.send;
}

void print_image(HMODULE library) {
  const auto base = reinterpret_cast<const unsigned char*>(library);
  const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  std::printf("image %lx %lx\n", reinterpret_cast<unsigned long>(base),
              reinterpret_cast<unsigned long>(base + nt->OptionalHeader.SizeOfImage));
}

// A poll that passes over a probe or a copy also returns 0, so only many in
// a row say the socket is empty.
void drain(const Exports& e) {
  for (int empty = 0; empty < 1024;) empty = e.poll(buffer) == 1 ? 0 : empty + 1;
}

// Opens and listens, and waits for an own broadcast to come back delivered,
// which shows the whole path works before anything is counted.
bool start(const Exports& e) {
  if (e.open(Socket_Number) != 0 || e.listen() != 1) return fail("cannot open and listen");
  Sleep(200);
  drain(e);
  const unsigned char hello[] = "hello";
  e.broadcast(hello, sizeof hello);
  for (int waited = 0; waited < Hello_Wait_Ms; ++waited) {
    if (e.poll(buffer) == 1) return true;
    Sleep(1);
  }
  return fail("a broadcast did not come back");
}

void report(const std::string& pair, long delivered) {
  const std::string trigger = "wine/" + pair;
  CALLGRIND_DUMP_STATS_AT(trigger.c_str());
  std::printf("%s\t%ld\n", pair.c_str(), delivered);
}

// The feeder's sends are not collected: only the polls are.
void waiting_polls(const Exports& e, SOCKET feeder, const sockaddr_in& to, int length,
                   int calls) {
  datagram[0] = 1;  // directed data
  for (int i = 1; i <= length; ++i) datagram[i] = static_cast<unsigned char>(i);
  drain(e);
  long delivered = 0;
  CALLGRIND_ZERO_STATS;
  for (int done = 0; done < calls; done += Batch) {
    for (int i = 0; i < Batch; ++i)
      sendto(feeder, reinterpret_cast<const char*>(datagram), length + 1, 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < Batch; ++i) delivered += e.poll(buffer);
    CALLGRIND_TOGGLE_COLLECT;
  }
  report("poll, waiting " + std::to_string(length) + " B", delivered);
}

void empty_polls(const Exports& e, int calls) {
  drain(e);
  long delivered = 0;
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < calls; ++i) delivered += e.poll(buffer);
  CALLGRIND_TOGGLE_COLLECT;
  report("poll, empty socket", delivered);
}

void sends(const Exports& e, const char* sink, int calls) {
  unsigned char node[CORVID_NODE_SIZE] = CORVID_SELF_NODE;
  const unsigned long address = inet_addr(sink);
  std::memcpy(node, &address, 4);
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < calls; ++i) e.send(0, datagram, Send_Size, 0, node);
  CALLGRIND_TOGGLE_COLLECT;
  report("send " + std::to_string(Send_Size) + " B", 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::printf("usage: corvid-instructions-counter DLL OWN FEEDER SINK CALLS\n");
    return 2;
  }
  const int calls = std::atoi(argv[5]);
  WSADATA reply;
  if (WSAStartup(MAKEWORD(2, 2), &reply) != 0) return fail("cannot start Winsock"), 1;
  SOCKET feeder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const sockaddr_in from = address_of(argv[3], 0);
  if (feeder == INVALID_SOCKET ||
      bind(feeder, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
    return fail("cannot make the feeder's socket"), 1;
  HMODULE library = LoadLibraryA(argv[1]);
  Exports e;
  if (!library || !find_exports(library, e)) return fail("cannot load the DLL"), 1;
  print_image(library);
  if (!start(e)) return 1;
  empty_polls(e, calls);
  const sockaddr_in to = address_of(argv[2], CORVID_PORT);
  for (int length : Waiting_Sizes) waiting_polls(e, feeder, to, length, calls);
  sends(e, argv[4], calls);
  std::fflush(stdout);
  closesocket(feeder);
  return 0;
}
