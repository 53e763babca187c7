#include "lan.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "corvid.h"

namespace lan {

namespace {

constexpr const char* Subnet = "10.66.0.";
constexpr int First_Host = 11;
constexpr int Max_Hosts = 240;

constexpr std::size_t Ip_Header_Size = 20;
constexpr std::size_t Udp_Header_Size = 8;

void put_u16(unsigned char* at, std::size_t value) {
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value & 0xFF);
}

// The ones' complement of the ones' complement sum of the header's 16-bit
// words, as IPv4 checks it.
std::uint16_t header_checksum(const unsigned char* header) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < Ip_Header_Size; i += 2)
    sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

}  // namespace

Lan::Lan(int hosts, const char* kind) : namespaces_(kind) {
  if (hosts < 1 || hosts > Max_Hosts)
    throw std::runtime_error("a LAN has 1 to 240 hosts");
  bridge_ = namespaces_.add("br");
  namespaces_.bridge(bridge_, "br0");
  for (int i = 0; i < hosts; ++i) {
    hosts_.push_back(namespaces_.add("h" + std::to_string(i)));
    // The bridge ends of the cables share one namespace, so each needs its own name, while every
    // host can call its end eth0.
    const std::string port = "p" + std::to_string(i);
    namespaces_.cable(host(i), "eth0", bridge_, port);
    namespaces_.attach(bridge_, port, "br0");
    namespaces_.address(host(i), address(i) + "/24", "eth0");
    namespaces_.up(host(i), "eth0");
    // The kernel refuses a route over a device that is down, so this follows up().
    namespaces_.route(host(i), "default dev eth0");
  }
  namespaces_.apply();
}

// The far end gets no address but must be up, or eth1 would have no carrier. This,
// add_vpn_adapter() and add_second_adapter() each create eth1, so a host can take one of the
// three, once.
void Lan::add_far_link(int i, const std::string& address) {
  const std::string far = namespaces_.add("far" + std::to_string(far_links_++));
  namespaces_.cable(host(i), "eth1", far, "eth0");
  namespaces_.up(far, "eth0");
  namespaces_.address(host(i), address, "eth1");
  namespaces_.up(host(i), "eth1");
  namespaces_.apply();
}

void Lan::add_vpn_adapter(int i, const std::string& address) {
  if (!vpn_bridge_) namespaces_.bridge(bridge_, "br1");
  vpn_bridge_ = true;
  const std::string port = "v" + std::to_string(i);
  namespaces_.cable(host(i), "eth1", bridge_, port);
  namespaces_.attach(bridge_, port, "br1");
  namespaces_.address(host(i), address, "eth1");
  namespaces_.up(host(i), "eth1");
  namespaces_.apply();
}

std::uint32_t Lan::add_second_adapter(int i, int last) {
  const std::string extra = Subnet + std::to_string(last);
  const std::string port = "q" + std::to_string(i);
  namespaces_.cable(host(i), "eth1", bridge_, port);
  namespaces_.attach(bridge_, port, "br0");
  namespaces_.address(host(i), extra + "/24", "eth1");
  namespaces_.up(host(i), "eth1");
  namespaces_.apply();
  return ipv4(extra.c_str());
}

void Lan::add_cable(int i, int j, const std::string& address_i, const std::string& address_j) {
  namespaces_.cable(host(i), "eth1", host(j), "eth1");
  namespaces_.address(host(i), address_i, "eth1");
  namespaces_.address(host(j), address_j, "eth1");
  namespaces_.up(host(i), "eth1");
  namespaces_.up(host(j), "eth1");
  namespaces_.apply();
}

// The new eth0 keeps the old one's hardware address, which the other hosts'
// neighbour tables may hold for its IPv4 address: with another, what they
// send it would go nowhere until they asked again.
void Lan::move_link_last(int i) {
  const std::string shown = output_of("ip -n " + sh_quoted(host(i)) + " -o link show dev eth0");
  const std::size_t at = shown.find("link/ether ");
  if (at == std::string::npos) throw std::runtime_error("no hardware address: " + shown);
  const std::string hardware = shown.substr(at + 11, 17);
  namespaces_.ip(host(i), "link del eth0");
  namespaces_.apply();
  const std::string port = "p" + std::to_string(i);
  namespaces_.cable(host(i), "eth0", bridge_, port);
  namespaces_.attach(bridge_, port, "br0");
  namespaces_.ip(host(i), "link set eth0 address " + hardware);
  namespaces_.address(host(i), address(i) + "/24", "eth0");
  namespaces_.up(host(i), "eth0");
  namespaces_.route(host(i), "default dev eth0");
  namespaces_.apply();
}

void Lan::ip(int i, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) namespaces_.ip(host(i), line);
  namespaces_.apply();
}

std::string Lan::address(int i) const {
  return Subnet + std::to_string(First_Host + i);
}

std::uint32_t Lan::address_bits(int i) const {
  return ipv4(address(i).c_str());
}

std::uint32_t Lan::add_address(int i, int last) {
  const std::string extra = Subnet + std::to_string(last);
  namespaces_.address(host(i), extra + "/24", "eth0");
  namespaces_.apply();
  return ipv4(extra.c_str());
}

sockaddr_in socket_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = address;
  return at;
}

Peer::Peer(const std::string& name, std::uint32_t bind_address,
           std::uint16_t port) {
  fd_ = udp_socket_in(name);
  if (fd_ < 0) return;
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  // Room for a flood of maximum-size datagrams.
  int size = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // The options are set before bind(), so no datagram is queued without them.
  sockaddr_in at = socket_address(bind_address, port);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Peer::~Peer() {
  if (fd_ >= 0) close(fd_);
}

void Peer::send_to(std::uint32_t address, std::uint16_t port,
                   const std::vector<unsigned char>& bytes) {
  sockaddr_in to = socket_address(address, port);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
         sizeof to);
}

std::optional<Datagram> Peer::receive(int timeout_ms) {
  // poll() skips a negative descriptor, so a Peer that is not ok() waits out the timeout and
  // returns none.
  pollfd waiting{fd_, POLLIN, 0};
  if (poll(&waiting, 1, timeout_ms) != 1) return std::nullopt;
  Datagram d;
  // More than the largest UDP payload over IPv4, 65507 bytes, so nothing is cut off.
  d.bytes.resize(65536);
  sockaddr_in from{};
  iovec data{d.bytes.data(), d.bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n = recvmsg(fd_, &message, 0);
  // An empty datagram gives n = 0 and is returned with no bytes, which differs from none.
  if (n < 0) return std::nullopt;
  d.bytes.resize(static_cast<std::size_t>(n));
  d.sender = from.sin_addr.s_addr;
  d.sender_port = ntohs(from.sin_port);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
      d.destination =
          reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr;
  return d;
}

// The wait starts anew after each datagram: with 300 ms, arrivals at 0, 200 and 400 ms end the
// call at 700 ms.
std::vector<Datagram> Peer::receive_all(int quiet_ms) {
  std::vector<Datagram> all;
  while (std::optional<Datagram> d = receive(quiet_ms)) all.push_back(*d);
  return all;
}

// The UDP checksum is left 0, which IPv4 reads as none.
bool broadcast_from_no_address(const std::string& name, std::uint16_t port,
                               const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> packet(Ip_Header_Size + Udp_Header_Size + bytes.size());
  unsigned char* ip = packet.data();
  ip[0] = 0x45;  // version 4, a header of five words
  put_u16(ip + 2, packet.size());
  ip[8] = 64;  // time to live
  ip[9] = IPPROTO_UDP;
  std::memset(ip + 16, 0xFF, 4);  // to 255.255.255.255, from 0.0.0.0
  put_u16(ip + 10, header_checksum(ip));
  unsigned char* udp = ip + Ip_Header_Size;
  put_u16(udp, port);
  put_u16(udp + 2, port);
  put_u16(udp + 4, Udp_Header_Size + bytes.size());
  std::copy(bytes.begin(), bytes.end(), udp + Udp_Header_Size);

  int fd = -1;
  sockaddr_ll to{};
  {
    const Thread_Inside inside(name);
    fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
    to.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
  }
  if (fd < 0) return false;
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(ETH_P_IP);
  to.sll_halen = ETH_ALEN;
  std::memset(to.sll_addr, 0xFF, ETH_ALEN);
  const ssize_t sent = sendto(fd, packet.data(), packet.size(), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(fd);
  return to.sll_ifindex != 0 && sent == static_cast<ssize_t>(packet.size());
}

Forger::Forger(const std::string& name) {
  fd_ = raw_socket_in(name);
  int on = 1;
  if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

Forger::~Forger() {
  if (fd_ >= 0) close(fd_);
}

// The kernel writes the header's length, identification and checksum; a
// UDP checksum of 0 is none, which IPv4 allows.
void Forger::send_from(std::uint32_t source, std::uint32_t address, std::uint16_t port,
                       const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> packet(sizeof(iphdr) + sizeof(udphdr) + bytes.size());
  iphdr ip{};
  ip.version = 4;
  ip.ihl = sizeof ip / 4;
  ip.ttl = 64;
  ip.protocol = IPPROTO_UDP;
  ip.saddr = source;
  ip.daddr = address;
  udphdr udp{};
  udp.source = htons(CORVID_PORT);
  udp.dest = htons(port);
  udp.len = htons(static_cast<std::uint16_t>(sizeof udp + bytes.size()));
  std::memcpy(packet.data(), &ip, sizeof ip);
  std::memcpy(packet.data() + sizeof ip, &udp, sizeof udp);
  std::copy(bytes.begin(), bytes.end(), packet.begin() + sizeof ip + sizeof udp);
  sockaddr_in to = socket_address(address, 0);
  sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::uint32_t ipv4(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

std::string dotted(std::uint32_t address) {
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace lan
