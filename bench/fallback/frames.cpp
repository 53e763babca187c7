#include "frames.h"

#include <sys/socket.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "clock.h"
#include "corvid.h"
#include "datagrams.h"
#include "transport/wire.h"
#include "udp_counters.h"

namespace {

constexpr int Socket_Number = 0x4545;
constexpr int Data_Bytes = 512;
// Past the fallback's second between readings of the interface list.
constexpr auto List_Due = std::chrono::milliseconds(1050);
constexpr double List_Seconds = 1.0;
// A broadcast after a pause costs more than one in a run, with or without
// the library: here some 10 microseconds more after 1 ms without one, 40
// after 4 ms. The broadcast that reads the list comes after such a pause,
// and so does the one beside it that reads nothing, the same pause after
// the first.
constexpr double Pause_Seconds = 0.008;

unsigned char host_buffer[Receive_Buffer_Size];

int take() { return corvid_get_outstanding_buffer(host_buffer); }

const lan::Bytes& host_data() {
  static const lan::Bytes data = lan::pattern(Data_Bytes);
  return data;
}

int broadcast() { return corvid_broadcast_packet(host_data().data(), Data_Bytes); }

// The bytes waiting in the library's socket, as this namespace's UDP table
// says: the one socket bound to the port.
long long bytes_waiting() {
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", Transport_Port);
  std::ifstream table("/proc/thread-self/net/udp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string slot, local, remote, state, queues;
    words >> slot >> local >> remote >> state >> queues;
    const std::size_t colon = queues.find(':');
    if (local.size() > 5 && local.compare(local.size() - 5, 5, port) == 0 &&
        colon != std::string::npos)
      return std::stoll(queues.substr(colon + 1), nullptr, 16);
  }
  return -1;
}

// Polls until one finds nothing, at most a few times.
void take_all() {
  for (int i = 0; i < 64 && take() != 0; ++i) {
  }
}

// Each call of a frame goes through here: the measured part's by the clock
// or with callgrind collecting, every other with callgrind not collecting.
struct Metering {
  Part measured;
  Meter meter;
  Frames_Run run;

  template <typename Call>
  auto unmeasured(Call&& what) {
    if (meter == Meter::Callgrind) CALLGRIND_TOGGLE_COLLECT;
    const auto result = what();
    if (meter == Meter::Callgrind) CALLGRIND_TOGGLE_COLLECT;
    return result;
  }

  template <typename Call>
  int call(Part part, Call&& what) {
    if (part != measured) return static_cast<int>(unmeasured(what));
    const double start = meter == Meter::Clock ? bench::now_seconds() : 0;
    const int result = what();
    if (meter == Meter::Clock) run.seconds += bench::now_seconds() - start;
    ++run.calls;
    return result;
  }
};

bool fail(const char* why) {
  std::fprintf(stderr, "fallback benchmark: %s\n", why);
  return false;
}

}  // namespace

const char* name_of(Part part) {
  switch (part) {
    case Part::Broadcast: return "broadcast 512 B";
    case Part::Own_Back: return "poll taking the own broadcast back";
    case Part::Past_Copies: return "poll after it, past the copies";
    case Part::Peer: return "poll taking a peer's broadcast";
    case Part::Relist: return "broadcast after a pause, reading the interface list";
    case Part::Paused: return "broadcast after a pause";
  }
  return "";
}

const char* export_of(Part part) {
  return part == Part::Broadcast || part == Part::Relist || part == Part::Paused
             ? "_IPX_Broadcast_Packet95"
             : "_IPX_Get_Outstanding_Buffer95";
}

bool make_fallback_world(Fallback_World& world) {
  world.lan = std::make_unique<lan::Lan>(2, "b");
  if (!lan::enter(world.lan->host(0)) || !lan::in_test_namespace())
    return fail("cannot enter the benchmark namespace");
  world.feeder = lan::udp_socket_in(world.lan->host(1));
  if (world.feeder < 0) return fail("cannot make the peer's socket");
  if (corvid_open_socket(Socket_Number) != 0 || corvid_start_listening() != 1)
    return fail("the library cannot open and listen");
  // The probe's echo teaches the own address; a broadcast that comes back
  // delivered shows it was learnt.
  for (int tries = 0; tries < 1000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    take_all();
    broadcast();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (take() == 1) {
      take_all();
      return true;
    }
  }
  return fail("the own broadcast did not come back");
}

void end_fallback_world(Fallback_World& world) {
  corvid_close_socket(0);
  if (world.feeder >= 0) close(world.feeder);
  world.lan.reset();
}

Broadcast_Count count_one_broadcast() {
  std::this_thread::sleep_for(List_Due);
  take_all();
  std::map<std::string, long long> before = snmp_counters("", "Udp");
  broadcast();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Linux counts a datagram in when the socket's owner reads it.
  take_all();
  std::map<std::string, long long> after = snmp_counters("", "Udp");
  return {static_cast<long>(after["OutDatagrams"] - before["OutDatagrams"]),
          static_cast<long>(after["InDatagrams"] - before["InDatagrams"])};
}

// Polls until the clock reads until.
void poll_until(double until) {
  while (bench::now_seconds() < until) take();
}

// Broadcasts and polls as a game's would, a millisecond apart, until the
// pause before the list read at read_at falls due to be read again; then
// empty polls, which never read it, until a little past.
void wait_for_the_list(double read_at) {
  const double due = read_at + List_Seconds;
  for (int n = 0; n < 1000 && bench::now_seconds() < due - Pause_Seconds / 2; ++n) {
    broadcast();
    take_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  poll_until(due + Pause_Seconds / 2);
}

// The peer's datagram is sent to host 0's address: a broadcast's kind byte,
// not its destination, is what the poll looks at.
Frames_Run run_frames(const Fallback_World& world, Part part, int frames, Meter meter) {
  const lan::Bytes peer = lan::with_kind(Broadcast_Data, lan::pattern(Data_Bytes, 1));
  const sockaddr_in to = lan::socket_address(world.lan->address_bits(0), Transport_Port);
  Metering m{part, meter, {}};
  const bool paused = part == Part::Relist || part == Part::Paused;
  double read_at = 0;
  if (paused)
    m.unmeasured([&] {
      std::this_thread::sleep_for(List_Due);
      read_at = bench::now_seconds();
      broadcast();
      take_all();
      return 0;
    });
  for (int f = 0; f < frames; ++f) {
    if (paused) {
      m.unmeasured([&] {
        wait_for_the_list(read_at);
        read_at = bench::now_seconds();
        return 0;
      });
      m.call(Part::Relist, broadcast);
      m.unmeasured([&] {
        take_all();
        poll_until(bench::now_seconds() + Pause_Seconds);
        return 0;
      });
      m.call(Part::Paused, broadcast);
    } else {
      m.call(Part::Broadcast, broadcast);
    }
    bool astray = m.call(Part::Own_Back, take) != 1;
    astray = m.call(Part::Past_Copies, take) != 0 || astray;
    astray = m.unmeasured(bytes_waiting) != 0 || astray;
    m.unmeasured([&] {
      return static_cast<int>(sendto(world.feeder, peer.data(), peer.size(), 0,
                                     reinterpret_cast<const sockaddr*>(&to), sizeof to));
    });
    astray = m.call(Part::Peer, take) != 1 || astray;
    astray = m.unmeasured(take) != 0 || astray;
    if (astray) ++m.run.astray;
  }
  return m.run;
}
