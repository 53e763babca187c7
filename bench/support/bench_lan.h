// A virtual LAN for the benchmarks: one network namespace per host, each with
// an eth0 on one bridge that lives in a namespace of its own. Names start
// with "corvid-b-" and carry the pid, so scripts/bench can sweep what a
// crashed run left behind. Built with a few batched ip calls, since the LAN
// scale runs make dozens of hosts.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class Lan {
 public:
  // hosts namespaces, addressed 10.68.0.11, .12, ... on 10.68.0.0/24, each
  // with a default route on eth0 so that 255.255.255.255 has a way out.
  explicit Lan(int hosts);
  ~Lan();
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  int hosts() const { return static_cast<int>(hosts_.size()); }
  const std::string& host(int i) const { return hosts_.at(i); }
  std::uint32_t address(int i) const;  // network byte order

 private:
  void build(int hosts);
  void remove();
  std::string prefix_;
  std::string bridge_;
  std::vector<std::string> hosts_;
};

// Moves the calling thread, and the threads it creates afterwards, into the
// named namespace.
bool enter(const std::string& name);
// Whether the calling thread is inside one of the benchmarks' namespaces;
// everything that sends checks this first.
bool in_bench_namespace();
// A UDP socket created inside the named namespace; -1 on failure. It stays
// there whichever thread uses it.
int udp_socket_in(const std::string& name);

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port);

}  // namespace bench
