#include "pairs.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "corvid.h"
#include "datagrams.h"
#include "library_like_socket.h"
#include "transport/wire.h"
#include "world.h"

namespace {

using lan::Bytes;
using benchmark::Counter;
using benchmark::State;

constexpr int Send_Sizes[] = {0, 64, 512, 2047};
constexpr int Waiting_Sizes[] = {64, 512, 1400};
// Datagrams queued before each timed batch of polls: far fewer than the
// default receive buffer holds, so none is dropped on the way in.
constexpr int Batch = 64;
// How long each side runs in the round that sets its iterations. Over
// 30 ms a broadcast's time scattered more from run to run than a send's:
// raw against raw, the middle half reached about 5% on either side of 1,
// against 1.5% for sends; over 150 ms, 2 to 3%.
constexpr double Seconds = 0.03;
constexpr double Broadcast_Seconds = 0.15;

unsigned char host_buffer[Receive_Buffer_Size];

void count(State& state, const char* name, std::int64_t events,
           double per_iteration = 1) {
  state.counters[name] = Counter(static_cast<double>(events) / per_iteration,
                                 Counter::kAvgIterations);
}

// Raw sends go from host 2 to where the library's go from host 0. Their
// receivers fill and then drop; a send that the kernel refuses is counted.
void raw_send(State& state, const Bytes& datagram, std::uint32_t address) {
  const sockaddr_in to = lan::socket_address(address, Transport_Port);
  std::int64_t failed = 0;
  for (auto _ : state)
    if (sendto(world().raw, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
      ++failed;
  count(state, "failed", failed);
}

void send_corvid(State& state, int length) {
  const Bytes data = lan::pattern(static_cast<std::size_t>(length));
  const Bytes node = lan::node_of(world().destination);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        corvid_send_packet(0, data.data(), length, 0, node.data()));
}

void send_raw(State& state, int length) {
  raw_send(state, lan::with_kind(Directed_Data, lan::pattern(static_cast<std::size_t>(length))),
           world().destination);
}

void broadcast_corvid(State& state, int length) {
  const Bytes data = lan::pattern(static_cast<std::size_t>(length));
  for (auto _ : state)
    benchmark::DoNotOptimize(corvid_broadcast_packet(data.data(), length));
}

void broadcast_raw(State& state, int length) {
  raw_send(state, lan::with_kind(Broadcast_Data, lan::pattern(static_cast<std::size_t>(length))),
           Limited_Broadcast);
}

int corvid_take() { return corvid_get_outstanding_buffer(host_buffer); }

int raw_take() { return bench::raw_receive(world().raw, host_buffer); }

template <int (*Take)()>
void poll_empty(State& state) {
  drain_receivers();
  std::int64_t delivered = 0;
  for (auto _ : state) delivered += Take();
  count(state, "delivered", delivered);
}

// The feeder queues a batch untimed, then the batch of polls is timed.
template <int (*Take)()>
void poll_waiting(State& state, int length, std::uint32_t address) {
  drain_receivers();
  const Bytes datagram =
      lan::with_kind(Directed_Data, lan::pattern(static_cast<std::size_t>(length)));
  const sockaddr_in to = lan::socket_address(address, Transport_Port);
  std::int64_t delivered = 0;
  for (auto _ : state) {
    for (int i = 0; i < Batch; ++i)
      sendto(world().feeder, datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Batch; ++i) delivered += Take();
    const std::chrono::duration<double> taken =
        std::chrono::steady_clock::now() - start;
    state.SetIterationTime(taken.count());
  }
  drain_receivers();
  count(state, "delivered", delivered, Batch);
}

std::vector<Pair> pairs;

void add(const Pair& pair, const std::function<void(State&)>& corvid,
         const std::function<void(State&)>& raw, const Iteration_Counts& iterations,
         double seconds) {
  pairs.push_back(pair);
  for (std::size_t i = 0; i < Side_Count; ++i) {
    const std::string name = pair.name + "/" + Sides[i];
    const auto& run = i == 0 ? corvid : raw;
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [run](State& state) { run(state); });
    b->Unit(benchmark::kNanosecond);
    const auto counted = iterations.find(name);
    if (counted != iterations.end())
      b->Iterations(counted->second);
    else
      b->MinTime(seconds);
    if (pair.calls_per_iteration > 1) b->UseManualTime();
  }
}

std::string bytes(int length) { return std::to_string(length) + " B"; }

}  // namespace

const std::vector<Pair>& register_pairs(const Iteration_Counts& iterations) {
  benchmark::ClearRegisteredBenchmarks();
  pairs.clear();
  for (int n : Send_Sizes)
    add(
        {"send " + bytes(n), "_IPX_Send_Packet95", "sendto", 1},
        [n](State& s) { send_corvid(s, n); }, [n](State& s) { send_raw(s, n); }, iterations,
        Seconds);
  for (int n : Send_Sizes)
    add(
        {"broadcast " + bytes(n), "_IPX_Broadcast_Packet95", "sendto", 1},
        [n](State& s) { broadcast_corvid(s, n); }, [n](State& s) { broadcast_raw(s, n); },
        iterations, Broadcast_Seconds);
  add({"poll, empty socket", "_IPX_Get_Outstanding_Buffer95", "recvfrom", 1},
      poll_empty<corvid_take>, poll_empty<raw_take>, iterations, Seconds);
  for (int n : Waiting_Sizes)
    add(
        {"poll, waiting " + bytes(n), "_IPX_Get_Outstanding_Buffer95", "recvfrom", Batch},
        [n](State& s) { poll_waiting<corvid_take>(s, n, world().library_host); },
        [n](State& s) { poll_waiting<raw_take>(s, n, world().raw_host); }, iterations, Seconds);
  return pairs;
}
