#include "senders.h"

#include <sys/socket.h>

#include <cstring>
#include <thread>

#include "lan.h"
#include "clock.h"
#include "cpu.h"
#include "datagrams.h"
#include "transport/wire.h"

namespace {

constexpr int Data_Length = 64;
// A sender that falls further behind its schedule than this gives up the
// missed sends rather than bursting to catch up.
constexpr double Most_Behind_Seconds = 0.001;

lan::Bytes datagram_of(std::uint32_t trial) {
  lan::Bytes data = lan::pattern(static_cast<std::size_t>(Data_Length));
  std::memcpy(data.data(), &trial, sizeof trial);
  return lan::with_kind(Directed_Data, data);
}

std::int64_t send_from(int socket, const Offer& offer, double interval,
                       double phase) {
  const lan::Bytes datagram = datagram_of(offer.trial);
  const sockaddr_in to = lan::socket_address(offer.destination, Transport_Port);
  std::int64_t sent = 0;
  bench::keep_off_cpu(offer.receiver_cpu);
  bench::sleep_until(offer.start_seconds);
  double next = offer.start_seconds + phase;
  for (double now = bench::now_seconds(); now < offer.end_seconds;
       now = bench::now_seconds()) {
    if (interval > 0 && now < next) continue;
    if (sendto(socket, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0)
      ++sent;
    next = std::max(next + interval, now - Most_Behind_Seconds);
  }
  return sent;
}

}  // namespace

std::int64_t send_offer(const std::vector<int>& sockets, const Offer& offer) {
  const double threads = static_cast<double>(sockets.size());
  const double interval = offer.rate > 0 ? threads / offer.rate : 0;
  std::vector<std::int64_t> sent(sockets.size());
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < sockets.size(); ++i)
    senders.emplace_back([&, i] {
      sent[i] = send_from(sockets[i], offer, interval,
                          interval * static_cast<double>(i) / threads);
    });
  std::int64_t total = 0;
  for (std::size_t i = 0; i < senders.size(); ++i) {
    senders[i].join();
    total += sent[i];
  }
  return total;
}
