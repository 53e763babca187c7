// Records, in the order they reach a host's interface, the soak datagrams
// from other hosts that are addressed to it: the kernel's order, against
// which the host's delivered stream is checked. Runs inside the host's
// namespace until SIGTERM, then prints what it saw.
//
//   corvid-soak-observer INTERFACE RECORDS
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "stream_payload.h"
#include "corvid.h"

namespace {

constexpr unsigned char First_Data_Kind = 0, Last_Data_Kind = 1;
constexpr int Buffer_Bytes = 16 << 20;
constexpr int Wake_Milliseconds = 200;

volatile sig_atomic_t stopping = 0;

void stop(int) { stopping = 1; }

struct Counts {
  long long observed = 0;
  long long checksum_failures = 0;
};

// The UDP payload of a whole IPv4 datagram to port 8054, or nullptr.
const unsigned char* corvid_payload(const unsigned char* packet, std::size_t n,
                                    std::size_t& length) {
  if (n < sizeof(iphdr)) return nullptr;
  iphdr ip;
  std::memcpy(&ip, packet, sizeof ip);
  const std::size_t header = ip.ihl * 4u;
  const bool fragment = (ntohs(ip.frag_off) & (IP_MF | IP_OFFMASK)) != 0;
  if (ip.version != 4 || ip.protocol != IPPROTO_UDP || fragment ||
      n < header + sizeof(udphdr))
    return nullptr;
  udphdr udp;
  std::memcpy(&udp, packet + header, sizeof udp);
  const std::size_t udp_length = ntohs(udp.len);
  if (ntohs(udp.dest) != CORVID_PORT || udp_length < sizeof udp || header + udp_length > n)
    return nullptr;
  length = udp_length - sizeof udp;
  return packet + header + sizeof udp;
}

void record(const unsigned char* packet, std::size_t n, std::FILE* out, Counts& counts) {
  std::size_t length = 0;
  const unsigned char* datagram = corvid_payload(packet, n, length);
  if (!datagram || length < 1 || datagram[0] < First_Data_Kind ||
      datagram[0] > Last_Data_Kind)
    return;
  soak::Tag tag;
  const soak::Verdict verdict = soak::read_payload(datagram + 1, length - 1, tag);
  if (verdict == soak::Verdict::Foreign) return;
  if (verdict == soak::Verdict::Bad_Checksum) ++counts.checksum_failures;
  ++counts.observed;
  unsigned char bytes[soak::Record_Size];
  soak::write_record(tag, bytes);
  std::fwrite(bytes, 1, sizeof bytes, out);
}

int open_observer(const char* interface) {
  const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &Buffer_Bytes, sizeof Buffer_Bytes);
  sockaddr_ll at{};
  at.sll_family = AF_PACKET;
  at.sll_protocol = htons(ETH_P_IP);
  at.sll_ifindex = static_cast<int>(if_nametoindex(interface));
  if (at.sll_ifindex == 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One packet from the queue, recorded if it is for this host; false when
// none was waiting.
bool take(int fd, std::FILE* out, Counts& counts) {
  static unsigned char packet[65536];
  sockaddr_ll from{};
  socklen_t from_length = sizeof from;
  const ssize_t n = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_length);
  // What this host sends, and frames for another host's address that the
  // bridge flooded, never reach this host's socket.
  if (n > 0 && (from.sll_pkttype == PACKET_HOST || from.sll_pkttype == PACKET_BROADCAST))
    record(packet, static_cast<std::size_t>(n), out, counts);
  return n >= 0;
}

void observe(int fd, std::FILE* out, Counts& counts) {
  while (!stopping) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, Wake_Milliseconds) == 1) take(fd, out, counts);
  }
  // What arrived before the signal still counts.
  while (take(fd, out, counts)) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvid-soak-observer INTERFACE RECORDS\n");
    return 2;
  }
  signal(SIGTERM, stop);
  signal(SIGINT, stop);
  std::FILE* out = std::fopen(argv[2], "wb");
  const int fd = open_observer(argv[1]);
  if (!out || fd < 0) {
    std::fprintf(stderr, "corvid-soak-observer: cannot observe %s\n", argv[1]);
    return 1;
  }
  std::printf("observing\n");
  std::fflush(stdout);
  Counts counts;
  observe(fd, out, counts);
  tpacket_stats stats{};
  socklen_t size = sizeof stats;
  getsockopt(fd, SOL_PACKET, PACKET_STATISTICS, &stats, &size);
  const bool written = std::fclose(out) == 0;
  std::printf("observed=%lld observer_checksum_failures=%lld observer_drops=%u\n",
              counts.observed, counts.checksum_failures, stats.tp_drops);
  return written ? 0 : 1;
}
