#include "undeliverable_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "corvid.h"
#include "transport/wire.h"
#include "udp_counters.h"

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Frame_Rate = 50;
constexpr double Drain_Seconds = 3;
constexpr int Socket_Number = 0x4545;
constexpr std::size_t Data_Size = 64;
constexpr std::size_t Junk_Size = 16;
constexpr unsigned char Unknown_Kind = 3;
constexpr std::size_t Stamp_Offset = 1;  // after the kind byte

long long nanoseconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Sends count datagrams at rate from peer to the host, each stamped with
// the time it left; counts them in sent as they go.
void send_paced(lan::Peer& peer, std::uint32_t to, unsigned char kind,
                std::size_t size, double rate, Clock::time_point start,
                long long count, std::atomic<long long>& sent) {
  std::vector<unsigned char> datagram(size, 0xA5);
  datagram[0] = kind;
  for (long long i = 0; i < count; ++i) {
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / rate)));
    const long long stamp = nanoseconds(Clock::now());
    std::memcpy(datagram.data() + Stamp_Offset, &stamp, sizeof stamp);
    peer.send_to(to, Transport_Port, datagram);
    ++sent;
  }
}

struct Tally {
  long long taken = 0, frames_with_data = 0, drains_cut_short = 0;
  double share_sum = 0;
  long long frames_waiting = 0;
  std::vector<double> latencies_ms;
};

// One frame's drain: polls until a poll returns 0.
void drain(Tally& tally, long long waiting) {
  unsigned char buffer[Receive_Buffer_Size];
  long long taken = 0;
  while (corvid_get_outstanding_buffer(buffer) == 1) {
    long long stamp;
    std::memcpy(&stamp, buffer + Header_Size + Stamp_Offset - 1, sizeof stamp);
    tally.latencies_ms.push_back((nanoseconds(Clock::now()) - stamp) / 1e6);
    ++taken;
  }
  tally.taken += taken;
  if (taken > 0) ++tally.frames_with_data;
  if (waiting > 0) {
    ++tally.frames_waiting;
    tally.share_sum += std::min(1.0, static_cast<double>(taken) / waiting);
    if (taken < waiting) ++tally.drains_cut_short;
  }
}

void settle() {
  unsigned char buffer[Receive_Buffer_Size];
  for (int i = 0; i < 100; ++i) {
    corvid_get_outstanding_buffer(buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Trial_Result summarise(Tally& tally, long long sent, long long junk, long long drops) {
  Trial_Result r;
  r.data_sent = sent;
  r.data_taken = tally.taken;
  r.junk_sent = junk;
  r.buffer_drops = drops;
  if (tally.frames_with_data)
    r.taken_per_drain = static_cast<double>(tally.taken) / tally.frames_with_data;
  if (tally.frames_waiting) {
    r.share_per_drain = tally.share_sum / tally.frames_waiting;
    r.drains_cut_short = static_cast<double>(tally.drains_cut_short) / tally.frames_waiting;
  }
  std::vector<double>& l = tally.latencies_ms;
  if (!l.empty()) {
    std::sort(l.begin(), l.end());
    double sum = 0;
    for (double v : l) sum += v;
    r.latency_mean_ms = sum / l.size();
    r.latency_p99_ms = l[static_cast<std::size_t>(0.99 * (l.size() - 1))];
    r.latency_max_ms = l.back();
  }
  return r;
}

}  // namespace

Trial_Result run_trial(const lan::Lan& lan, const Trial_Plan& plan) {
  lan::Peer data_peer(lan.host(1), 0, 0), junk_peer(lan.host(2), 0, 0);
  if (!data_peer.ok() || !junk_peer.ok() || corvid_open_socket(Socket_Number) != 0 ||
      corvid_start_listening() != 1)
    return {};
  settle();
  const long long drops_before = udp_receive_buffer_errors();
  const auto start = Clock::now() + std::chrono::milliseconds(50);
  const long long data_count = static_cast<long long>(plan.data_rate * plan.seconds);
  const long long junk_count = static_cast<long long>(plan.junk_rate * plan.seconds);
  std::atomic<long long> data_sent{0}, junk_sent{0};
  std::thread data(send_paced, std::ref(data_peer), lan.address_bits(0), Directed_Data,
                   Data_Size, plan.data_rate, start, data_count, std::ref(data_sent));
  // Junk at its own phase, between the data.
  std::thread junk(send_paced, std::ref(junk_peer), lan.address_bits(0), Unknown_Kind,
                   Junk_Size, std::max(plan.junk_rate, 1e-9),
                   start + std::chrono::milliseconds(3), junk_count, std::ref(junk_sent));
  Tally tally;
  tally.latencies_ms.reserve(static_cast<std::size_t>(data_count));
  const long frames = static_cast<long>((plan.seconds + Drain_Seconds) * Frame_Rate);
  for (long frame = 0; frame < frames; ++frame) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(frame / Frame_Rate)));
    const long long dropped = udp_receive_buffer_errors() - drops_before;
    drain(tally, data_sent - tally.taken - dropped);
  }
  data.join();
  junk.join();
  const long long drops = udp_receive_buffer_errors() - drops_before;
  corvid_close_socket(Socket_Number);
  return summarise(tally, data_sent, junk_sent, drops);
}

}  // namespace soak
