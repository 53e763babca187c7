// A virtual LAN for tests and benchmarks: network namespaces of our own, one
// per host, each with an eth0 on one bridge that lives in a namespace of its
// own. Nothing sent there can leave these namespaces. Built with netns.h, and
// removed with it on destruction.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bytes and their hex, for what peers send and receive.
#include "datagrams.h"
#include "netns.h"

namespace lan {

class Lan {
 public:
  // hosts namespaces (1 to 240), addressed 10.66.0.11, .12, ... on
  // 10.66.0.0/24, each with a default route on eth0. Their names start with
  // "corvid-t-" for tests, "corvid-b-" for benchmarks.
  explicit Lan(int hosts, const char* kind = "t");
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  int hosts() const { return static_cast<int>(hosts_.size()); }
  // Host i counts from 0.
  const std::string& host(int i) const { return hosts_.at(i); }
  std::string address(int i) const;       // dotted, "10.66.0.11"
  std::uint32_t address_bits(int i) const;  // network byte order
  // Adds a second address (10.66.0.<last>/24) to host i's eth0.
  std::uint32_t add_address(int i, int last);
  // Gives host i a second link, eth1 with address (a CIDR such as
  // "10.77.0.11/24"), to a namespace of its own where nobody listens.
  void add_far_link(int i, const std::string& address);
  // Gives host i a second adapter on the same bridge, eth1 with address
  // 10.66.0.<last>/24; returns that address.
  std::uint32_t add_second_adapter(int i, int last);
  // Puts host i on a second network beside the LAN, as a VPN's adapter:
  // eth1 with address (a CIDR such as "10.90.0.11/24") on a bridge of its
  // own, shared by every host given one.
  void add_vpn_adapter(int i, const std::string& address);
  // Joins hosts i and j by a cable of their own, eth1 at each end with
  // address_i and address_j (CIDRs such as "10.91.0.11/24"): a segment
  // without the bridge, which forwards from a port only up to a second
  // after the port's carrier has come back.
  void add_cable(int i, int j, const std::string& address_i, const std::string& address_j);
  // Gives host i a new cable in place of its eth0's, address and route
  // again, so that eth0 comes last in the system's list of interfaces: the
  // link made last, with the highest index. A link moved out and back
  // comes last among the links but may keep its index, by which a dump of
  // the addresses goes.
  void move_link_last(int i);
  // Any lines of ip for host i's namespace, run as one batch.
  void ip(int i, const std::vector<std::string>& lines);

 private:
  Namespaces namespaces_;
  std::string bridge_;
  std::vector<std::string> hosts_;
  int far_links_ = 0;
  bool vpn_bridge_ = false;
};

sockaddr_in socket_address(std::uint32_t address, std::uint16_t port);

struct Datagram {
  std::vector<unsigned char> bytes;
  std::uint32_t sender = 0;  // network byte order
  std::uint16_t sender_port = 0;
  std::uint32_t destination = 0;  // the address it was sent to
};

// A plain UDP socket created inside a namespace, standing for a foreign
// machine or a raw observer on the wire.
class Peer {
 public:
  // Bound to bind_address (network byte order, 0 for any) and port.
  Peer(const std::string& name, std::uint32_t bind_address, std::uint16_t port);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ok() const { return fd_ >= 0; }
  void send_to(std::uint32_t address, std::uint16_t port,
               const std::vector<unsigned char>& bytes);
  // The next datagram within timeout_ms, or none.
  std::optional<Datagram> receive(int timeout_ms = 1000);
  // Every datagram that arrives within quiet_ms of the previous one.
  std::vector<Datagram> receive_all(int quiet_ms = 300);

 private:
  int fd_ = -1;
};

// Sends bytes to UDP port on 255.255.255.255 from source 0.0.0.0 out of the
// named namespace's eth0, whatever its address: an IPv4 packet written whole
// on a packet socket, as a machine with root can forge one (a raw IP
// socket, as the Forger below uses, gets 0.0.0.0 filled in). false if it
// could not be sent.
bool broadcast_from_no_address(const std::string& name, std::uint16_t port,
                               const std::vector<unsigned char>& bytes);

// A machine with root on the LAN that writes the IPv4 header itself, so
// that its UDP datagrams leave with any source address it likes. The kernel
// fills in a source of 0.0.0.0 with one of its own, so that one is not
// forged here; what the receiving kernel drops as martian (multicast,
// loopback and limited broadcast sources from the wire) arrives only when
// the forger is inside the receiver's own namespace.
class Forger {
 public:
  explicit Forger(const std::string& name);
  ~Forger();
  Forger(const Forger&) = delete;
  Forger& operator=(const Forger&) = delete;

  bool ok() const { return fd_ >= 0; }
  // From source, port 8054, to address and port; addresses in network
  // byte order.
  void send_from(std::uint32_t source, std::uint32_t address, std::uint16_t port,
                 const std::vector<unsigned char>& bytes);

 private:
  int fd_ = -1;
};

std::uint32_t ipv4(const char* dotted);
std::string dotted(std::uint32_t address);

}  // namespace lan
