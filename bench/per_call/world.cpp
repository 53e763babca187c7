#include "world.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "corvid.h"
#include "library_like_socket.h"
#include "transport/wire.h"

namespace {

World the_world;

constexpr int Socket_Number = 0x4545;

bool fail(const char* why) {
  std::fprintf(stderr, "per-call benchmarks: %s\n", why);
  return false;
}

// Polls until something is delivered, for at most a second.
bool delivered_within_a_second(unsigned char* buffer) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (corvid_get_outstanding_buffer(buffer) == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace

World& world() { return the_world; }

bool make_world() {
  World& w = the_world;
  w.lan = std::make_unique<lan::Lan>(3, "b");
  if (!lan::enter(w.lan->host(0)) || !lan::in_test_namespace())
    return fail("cannot enter the benchmark namespace");
  w.library_host = w.lan->address_bits(0);
  w.destination = w.lan->address_bits(1);
  w.raw_host = w.lan->address_bits(2);
  w.raw = bench::library_like_socket(w.lan->host(2), Transport_Port);
  w.sink = bench::library_like_socket(w.lan->host(1), Transport_Port);
  w.feeder = lan::udp_socket_in(w.lan->host(1));
  if (w.raw < 0 || w.sink < 0 || w.feeder < 0)
    return fail("cannot make sockets");
  if (corvid_open_socket(Socket_Number) != 0 || corvid_start_listening() != 1)
    return fail("the library cannot open and listen");
  // The own probe's echo teaches the library its address; a broadcast that
  // comes back shows the whole path works before anything is timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  unsigned char buffer[Receive_Buffer_Size];
  while (corvid_get_outstanding_buffer(buffer) == 1) {
  }
  const unsigned char hello[] = "hello";
  corvid_broadcast_packet(hello, sizeof hello);
  if (!delivered_within_a_second(buffer))
    return fail("a broadcast did not come back");
  drain_receivers();
  return true;
}

void end_world() {
  corvid_close_socket(0);
  for (int fd : {the_world.raw, the_world.sink, the_world.feeder})
    if (fd >= 0) close(fd);
  the_world.lan.reset();
}

// More polls in a row that find nothing than datagrams a default receive
// buffer holds: a poll that takes an own broadcast of no data, an over-long
// one or a probe also returns 0, so the first 0 is no sign of an empty socket.
constexpr int Empty_Polls_In_A_Row = 1024;

void drain_receivers() {
  unsigned char buffer[Receive_Buffer_Size];
  // Twice, so that what was still on its way after the first pass goes too.
  for (int pass = 0; pass < 2; ++pass) {
    for (int empty = 0; empty < Empty_Polls_In_A_Row;)
      empty = corvid_get_outstanding_buffer(buffer) == 1 ? 0 : empty + 1;
    while (recv(the_world.raw, buffer, sizeof buffer, 0) >= 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
