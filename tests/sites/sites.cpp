#include "sites.h"

#include <unistd.h>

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

int counter = 0;

void must(const std::string& command) {
  if (lan::run(command) != 0)
    throw std::runtime_error("sites set-up failed: " + command);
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
  prefix_ = "corvid-t-" + std::to_string(getpid()) + "-" +
            std::to_string(counter++);
  try {
    for (int site = 0; site < Sites_Count; ++site) make_site(site);
    link_routers();
    if (joining == Joining::Tunnel)
      join_by_tunnel();
    else
      join_by_route();
    for (int site = 0; site < Sites_Count; ++site)
      for (int i = 0; i < per_site_; ++i) make_host(site, i);
  } catch (...) {
    remove();
    throw;
  }
}

Sites::~Sites() { remove(); }

std::string Sites::site_name(int site, const std::string& part) const {
  return prefix_ + "-s" + std::to_string(site) + "-" + part;
}

// A bridge for the site's LAN and a router whose lan0 is on it.
void Sites::make_site(int site) {
  const std::string bridge = site_name(site, "br");
  const std::string router = site_name(site, "r");
  for (const std::string& ns : {bridge, router}) {
    must("ip netns add " + ns);
    namespaces_.push_back(ns);
    must("ip -n " + ns + " link set lo up");
  }
  must("ip -n " + bridge + " link add br0 type bridge");
  must("ip -n " + bridge + " link set br0 up");
  must("ip link add lan0 netns " + router + " type veth peer name router netns " +
       bridge);
  must("ip -n " + bridge + " link set router master br0 up");
  must("ip -n " + router + " link set lan0 up");
}

// The routers' own link, their wan0s.
void Sites::link_routers() {
  must("ip link add wan0 netns " + site_name(0, "r") +
       " type veth peer name wan0 netns " + site_name(1, "r"));
  for (int site = 0; site < Sites_Count; ++site) {
    const std::string router = site_name(site, "r");
    must("ip -n " + router + " addr add " + transit_address(site) + "/30 dev wan0");
    must("ip -n " + router + " link set wan0 up");
  }
}

void Sites::make_host(int site, int index) {
  const std::string ns = site_name(site, "h" + std::to_string(index));
  const std::string port = "p" + std::to_string(index);
  must("ip netns add " + ns);
  namespaces_.push_back(ns);
  hosts_.push_back(ns);
  const int i = hosts() - 1;
  must("ip -n " + ns + " link set lo up");
  must("ip link add eth0 netns " + ns + " type veth peer name " + port +
       " netns " + site_name(site, "br"));
  must("ip -n " + site_name(site, "br") + " link set " + port + " master br0 up");
  must("ip -n " + ns + " addr add " + address(i) + "/24 dev eth0");
  must("ip -n " + ns + " link set eth0 up");
  must("ip -n " + ns + " route add default " +
       (joining_ == Joining::Route ? "via " + gateway(site) : "dev eth0"));
}

// Each router bridges its site's LAN into a VXLAN tunnel to the other one.
void Sites::join_by_tunnel() {
  for (int site = 0; site < Sites_Count; ++site) {
    const std::string router = site_name(site, "r");
    must("ip -n " + router + " link add vx0 type vxlan " + Vxlan + " local " +
         transit_address(site) + " remote " + transit_address(1 - site));
    must("ip -n " + router + " link set vx0 mtu " + Tunnel_Mtu);
    must("ip -n " + router + " link add br0 type bridge");
    must("ip -n " + router + " link set lan0 master br0");
    must("ip -n " + router + " link set vx0 master br0");
    must("ip -n " + router + " link set vx0 up");
    must("ip -n " + router + " link set br0 up");
  }
}

// Each router is its site's gateway and knows the other site's subnet.
void Sites::join_by_route() {
  for (int site = 0; site < Sites_Count; ++site) {
    const std::string router = site_name(site, "r");
    must("ip -n " + router + " addr add " + gateway(site) + "/24 dev lan0");
    must("ip netns exec " + router + " sysctl -qw net.ipv4.ip_forward=1");
    must("ip -n " + router + " route add " + subnet(joining_, 1 - site) +
         "0/24 via " + transit_address(1 - site));
  }
}

void Sites::remove() {
  for (auto ns = namespaces_.rbegin(); ns != namespaces_.rend(); ++ns)
    lan::run("ip netns del " + *ns);
  namespaces_.clear();
  hosts_.clear();
}

std::string Sites::address(int i) const {
  const int site = site_of(i);
  return subnet(joining_, site) +
         std::to_string(First_Host + Hosts_Apart * site + i % per_site_);
}

std::uint32_t Sites::address_bits(int i) const {
  return lan::ipv4(address(i).c_str());
}
