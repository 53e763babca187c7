#include "sites.h"

#include <stdexcept>

#include "lan.h"

namespace {

constexpr int Sites_Count = 2;
constexpr int First_Host = 11;
constexpr int Hosts_Apart = 10;  // site 1's hosts start at .21
// VXLAN's own port and a network identifier of our choosing.
constexpr const char* Vxlan = "id 42 dstport 4789";
// The tunnel carries the sites' full 1500-byte frames, and the routers
// fragment what they encapsulate. Tied to a device ("dev wan0") the tunnel
// could be no larger than that device's MTU less its 50 bytes of headers.
constexpr const char* Tunnel_Mtu = "1500";

void must(const std::string& command) {
  if (lan::run(command) != 0)
    throw std::runtime_error("sites set-up failed: " + command);
}

// Site 0's router is "s0-r", its bridge "s0-br", its hosts "s0-h0", ...
std::string site_part(int site, const std::string& part) {
  return "s" + std::to_string(site) + "-" + part;
}

// The routers' link, one /30.
std::string transit_address(int site) {
  return "10.69.0." + std::to_string(1 + site);
}

// Routed, each site has a subnet of its own; tunnelled, they share one.
std::string subnet(Joining joining, int site) {
  return joining == Joining::Route ? "10.68." + std::to_string(1 + site) + "."
                                   : "10.68.0.";
}

std::string gateway(int site) { return subnet(Joining::Route, site) + "1"; }

}  // namespace

Sites::Sites(Joining joining, int hosts_per_site)
    : joining_(joining), per_site_(hosts_per_site) {
  for (int site = 0; site < Sites_Count; ++site) make_site(site);
  link_routers();
  for (int site = 0; site < Sites_Count; ++site)
    for (int i = 0; i < per_site_; ++i) make_host(site, i);
  namespaces_.apply();
  if (joining == Joining::Tunnel)
    join_by_tunnel();
  else
    join_by_route();
}

std::string Sites::site_name(int site, const std::string& part) const {
  return namespaces_.name(site_part(site, part));
}

// A bridge for the site's LAN and a router whose lan0 is on it.
void Sites::make_site(int site) {
  const std::string bridge = namespaces_.add(site_part(site, "br"));
  const std::string router = namespaces_.add(site_part(site, "r"));
  namespaces_.bridge(bridge, "br0");
  namespaces_.cable(router, "lan0", bridge, "router");
  namespaces_.attach(bridge, "router", "br0");
  namespaces_.up(router, "lan0");
}

// The routers' own link, their wan0s.
void Sites::link_routers() {
  namespaces_.cable(site_name(0, "r"), "wan0", site_name(1, "r"), "wan0");
  for (int site = 0; site < Sites_Count; ++site) {
    const std::string router = site_name(site, "r");
    namespaces_.address(router, transit_address(site) + "/30", "wan0");
    namespaces_.up(router, "wan0");
  }
}

void Sites::make_host(int site, int index) {
  const std::string ns = namespaces_.add(site_part(site, "h" + std::to_string(index)));
  const std::string bridge = site_name(site, "br");
  const std::string port = "p" + std::to_string(index);
  hosts_.push_back(ns);
  namespaces_.cable(ns, "eth0", bridge, port);
  namespaces_.attach(bridge, port, "br0");
  namespaces_.address(ns, address(hosts() - 1) + "/24", "eth0");
  namespaces_.up(ns, "eth0");
  namespaces_.route(ns, joining_ == Joining::Route ? "default via " + gateway(site)
                                                   : "default dev eth0");
}

// Each router bridges its site's LAN into a VXLAN tunnel to the other one.
void Sites::join_by_tunnel() {
  for (int site = 0; site < Sites_Count; ++site) {
    const std::string router = site_name(site, "r");
    namespaces_.ip(router, std::string("link add vx0 type vxlan ") + Vxlan +
                               " local " + transit_address(site) + " remote " +
                               transit_address(1 - site));
    namespaces_.ip(router, std::string("link set vx0 mtu ") + Tunnel_Mtu);
    namespaces_.bridge(router, "br0");
    namespaces_.attach(router, "lan0", "br0");
    namespaces_.attach(router, "vx0", "br0");
  }
  namespaces_.apply();
}

// Each router is its site's gateway and knows the other site's subnet.
void Sites::join_by_route() {
  for (int site = 0; site < Sites_Count; ++site) {
    const std::string router = site_name(site, "r");
    namespaces_.address(router, gateway(site) + "/24", "lan0");
    namespaces_.route(router, subnet(joining_, 1 - site) + "0/24 via " +
                                  transit_address(1 - site));
  }
  namespaces_.apply();
  for (int site = 0; site < Sites_Count; ++site)
    must("ip netns exec " + site_name(site, "r") +
         " sysctl -qw net.ipv4.ip_forward=1");
}

std::string Sites::address(int i) const {
  const int site = site_of(i);
  return subnet(joining_, site) +
         std::to_string(First_Host + Hosts_Apart * site + i % per_site_);
}

std::uint32_t Sites::address_bits(int i) const {
  return lan::ipv4(address(i).c_str());
}
