#include "vpn.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "guide.h"
#include "lan.h"

using lan::sh_quoted;

namespace {

using Clock = std::chrono::steady_clock;

const std::string Internet = "10.201.0.";  // the hub's and the routers' WANs
const std::string Hub_Address = Internet + "1";
const std::string Home_Subnet = "192.168.1.";  // every home's, as at real homes
const std::string Router_Lan = Home_Subnet + "1";
const std::string Player_Lan = Home_Subnet + "2";
const std::string Vpn_Subnet = "10.90.0.";
const std::string Tap = "tap0";
constexpr int First_Player = 11;  // player 0 is .11 on the VPN, its router .11 on the WAN
// Router mode: sites whose routers bridge one LAN subnet between them.
const std::string Site_Subnet = "10.91.0.";
const std::string Site_Bridge = "br0";
const std::string Player_Port = "eth0";

// Generous bounds for a loaded two-core machine; each wait ends at its event.
constexpr auto Come_Up_Limit = std::chrono::seconds(120);
constexpr auto Round = std::chrono::milliseconds(200);
constexpr int Most_Rounds = 600;  // Come_Up_Limit over Round
constexpr auto Hub_Ready_Limit = std::chrono::seconds(60);
// The players' datagrams that show the VPN carries them: not corvid's port.
constexpr unsigned short Reach_Port = 8090;

void must(const std::string& command) {
  if (lan::run("{ " + command + "; }") != 0)
    throw std::runtime_error("vpn set-up failed: " + command);
}

std::string home_part(int home, const std::string& part) {
  return part + std::to_string(home);
}

sockaddr_in to(const std::string& dotted, unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = lan::ipv4(dotted.c_str());
  return address;
}

// Sockets closed at the end of their scope.
struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

}  // namespace

Vpn::Vpn(int players, Vpn_Kind kind) : kind_(kind) {
  if (players < 2) throw std::invalid_argument("a VPN testbed needs two players or more");
  if (beside_site() && players <= Site_Players)
    throw std::invalid_argument("a site beside homes needs a player at a home");
  make_internet();
  if (router_mode()) {
    for (int i = 0; i < players; ++i) players_.push_back(namespaces_.add(home_part(i, "p")));
    for (int site = 0; site < Sites; ++site) make_site(site);
  } else {
    const int at_sites = beside_site() ? Site_Players : 0;
    for (int i = 0; i < at_sites; ++i) players_.push_back(namespaces_.add(home_part(i, "p")));
    for (int home = at_sites; home < players; ++home) make_home(home);
    if (beside_site()) make_site(0);
  }
  namespaces_.apply();
  for (const auto& [router, lan] : routers_) make_nat(router, lan);
  if (router_mode()) open_listening_port();
  // A desktop's reverse-path filter is loose (systemd's default), which
  // lets the site's packets in on tap0 although their source is routed by
  // eth0; a strict one on the machine running the tests would drop them.
  if (beside_site())
    for (int i = Site_Players; i < players; ++i)
      must("ip netns exec " + player(i) + " sysctl -qw net.ipv4.conf.all.rp_filter=2");
  const Clock::time_point start = Clock::now();
  if (kind == Vpn_Kind::Tinc || late_host_file())
    start_tinc_per_machine();
  else if (kind == Vpn_Kind::Tinc_Router)
    start_tinc_routers();
  else if (kind == Vpn_Kind::Openvpn_Site_In_Vpn)
    start_openvpn_beside_site();
  else if (beside_site())
    start_tinc_beside_site();
  else if (kind == Vpn_Kind::Openvpn_Router)
    start_openvpn_routers();
  else
    start_openvpn();
  wait_until_all_reach_all();
  come_up_ms_ = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A home router: its LAN masqueraded behind its one WAN address, and nothing
// let in from the Internet that the LAN did not start. A site's LAN is its
// bridge, and with br_netfilter loaded the frames the bridge switches between
// its ports pass this forward hook too, as from the bridge to the bridge: the
// rule for the LAN lets them by, so that the policy drops nothing bridged
// whether br_netfilter is loaded or not.
void Vpn::make_nat(const std::string& router, const std::string& lan) {
  must("ip netns exec " + router + " sysctl -qw net.ipv4.ip_forward=1");
  must("ip netns exec " + router + " nft " +
       sh_quoted("add table ip home; "
                 "add chain ip home nat { type nat hook postrouting priority 100; }; "
                 "add rule ip home nat oifname wan0 masquerade; "
                 "add chain ip home forward"
                 " { type filter hook forward priority 0; policy drop; }; "
                 "add rule ip home forward iifname " + lan + " accept; "
                 "add rule ip home forward ct state established,related accept"));
}

namespace {

const std::string Listener_Chain = "inet filter input";
const char* const Sites_Section = "Joining the sites with tinc or OpenVPN";

std::string run_or_throw(const std::string& ns, const std::string& line) {
  const Shell_Result ran =
      shell_result("ip netns exec " + ns + " sh -c " + sh_quoted(line) + " </dev/null");
  if (ran.status != 0)
    throw std::runtime_error("vpn set-up: '" + line + "' exited " + std::to_string(ran.status) +
                             ": " + ran.output);
  return ran.output;
}

}  // namespace

std::string Vpn::listener() const { return kind_ == Vpn_Kind::Tinc_Router ? hub() : router(0); }

// The table and chain a Debian router's own rules have, which the guide's
// lines name, with nothing let in but what this machine started, its LAN,
// and what the guide opens.
void Vpn::open_listening_port() {
  const Guide sites = Guide("ACROSS-SITES.md").section(Sites_Section);
  sites.says("These name the table of Debian's /etc/nftables.conf, `inet filter`");
  std::string firewall = "add table inet filter; add chain " + Listener_Chain +
                         " { type filter hook input priority 0; policy drop; }; ";
  for (const char* rule : {"ct state established,related", "iifname lo", "iifname br0"})
    firewall += "add rule " + Listener_Chain + " " + rule + " accept; ";
  run_or_throw(listener(), "nft " + sh_quoted(firewall));
  listener_rules_before_ = listener_rules();
  const std::string open = sites.block(
      kind_ == Vpn_Kind::Tinc_Router ? "tcp dport 655 accept" : "udp dport 1194 accept");
  run_or_throw(listener(), open);
}

std::string Vpn::listener_rules() const {
  return run_or_throw(listener(), "nft list chain " + Listener_Chain);
}

Shell_Result Vpn::close_listening_port() const {
  const Guide sites = Guide("ACROSS-SITES.md").section(Sites_Section);
  std::string undo = sites.block("nft delete rule " + Listener_Chain);
  if (kind_ == Vpn_Kind::Tinc_Router) {
    sites.says("(and with `tinc` in place of `openvpn` for tinc)");
    undo = with_word(undo, "openvpn", "tinc");
  }
  return shell_result("ip netns exec " + listener() + " sh -c " + sh_quoted(undo) +
                      " </dev/null");
}

std::string Vpn::hub() const { return namespaces_.name("hub"); }

std::string Vpn::router(int r) const { return namespaces_.name(home_part(r, "r")); }

std::string Vpn::router_wan_address(int r) const {
  return Internet + std::to_string(First_Player + r);
}

// The Internet: one bridge, with the hub's WAN on it.
void Vpn::make_internet() {
  const std::string internet = namespaces_.add("net");
  const std::string hub = namespaces_.add("hub");
  namespaces_.bridge(internet, "br0");
  namespaces_.cable(hub, "wan0", internet, "hub");
  namespaces_.attach(internet, "hub", "br0");
  namespaces_.address(hub, Hub_Address + "/24", "wan0");
  namespaces_.up(hub, "wan0");
}

// A router with its wan0 on the Internet's bridge and its lan0 cabled to the
// home's one player.
void Vpn::make_home(int home) {
  const std::string internet = namespaces_.name("net");
  const std::string router = namespaces_.add(home_part(home, "r"));
  const std::string player = namespaces_.add(home_part(home, "p"));
  const std::string port = home_part(home, "r");
  players_.push_back(player);
  routers_.push_back({router, "lan0"});
  namespaces_.cable(router, "wan0", internet, port);
  namespaces_.attach(internet, port, "br0");
  namespaces_.address(router, router_wan_address(home) + "/24", "wan0");
  namespaces_.up(router, "wan0");
  namespaces_.cable(router, "lan0", player, "eth0");
  namespaces_.address(router, Router_Lan + "/24", "lan0");
  namespaces_.up(router, "lan0");
  namespaces_.address(player, Player_Lan + "/24", "eth0");
  namespaces_.up(player, "eth0");
  namespaces_.route(player, "default via " + Router_Lan);
}

std::vector<int> Vpn::site_players(int site) const {
  std::vector<int> found;
  for (int i = 0; i < players(); ++i)
    if (at_site(i) && (router_mode() ? i % Sites : 0) == site) found.push_back(i);
  return found;
}

bool Vpn::at_site(int i) const { return router_mode() || (beside_site() && i < Site_Players); }

std::string Vpn::site_subnet() const {
  return kind_ == Vpn_Kind::Tinc_Site_Clash ? Home_Subnet
         : beside_site()                    ? Vpn_Subnet
                                            : Site_Subnet;
}

std::string Vpn::site_router(int site) const {
  return site_subnet() + std::to_string(1 + site);
}

// A site's router with its wan0 on the Internet's bridge and its LAN a
// bridge, br0, with a port cabled to each of the site's players; the VPN
// adds its tap to the bridge when it comes up. Each router has an address
// of its own on the LAN the sites share, the gateway of its players.
void Vpn::make_site(int site) {
  const std::string internet = namespaces_.name("net");
  const std::string router = namespaces_.add(home_part(site, "r"));
  const std::string port = home_part(site, "r");
  routers_.push_back({router, Site_Bridge});
  namespaces_.cable(router, "wan0", internet, port);
  namespaces_.attach(internet, port, "br0");
  namespaces_.address(router, router_wan_address(site) + "/24", "wan0");
  namespaces_.up(router, "wan0");
  namespaces_.bridge(router, Site_Bridge);
  namespaces_.address(router, site_router(site) + "/24", Site_Bridge);
  for (int i : site_players(site)) {
    const std::string lan_port = "lan" + std::to_string(i);
    namespaces_.cable(router, lan_port, player(i), Player_Port);
    namespaces_.attach(router, lan_port, Site_Bridge);
    namespaces_.address(player(i), vpn_address(i) + "/24", Player_Port);
    namespaces_.up(player(i), Player_Port);
    namespaces_.route(player(i), "default via " + site_router(site));
  }
}

void Vpn::wait_for_port(const std::string& ns, const std::string& protocol, int port) {
  const Clock::time_point until = Clock::now() + Hub_Ready_Limit;
  const std::string listening = "ip netns exec " + ns + " ss -Hl" +
                                (protocol == "udp" ? "u" : "t") + "n 'sport = :" +
                                std::to_string(port) + "' | grep -q .";
  while (lan::run(listening) != 0) {
    if (Clock::now() >= until)
      throw std::runtime_error("no VPN daemon listened on " + protocol + " " +
                               std::to_string(port) + ":\n" + machines_.logs());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Vpn::wait_for_output(const std::string& machine, const std::string& ready) {
  const Clock::time_point until = Clock::now() + Hub_Ready_Limit;
  while (machines_.output(machine).find(ready) == std::string::npos) {
    if (Clock::now() >= until)
      throw std::runtime_error("the VPN daemon on " + machine + " never became ready:\n" +
                               machines_.logs());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Every player sends a datagram to every other's VPN address, round after
// round, until each has arrived from the sender's VPN address. Beside a
// site that clashes with the homes, directed datagrams between it and the
// homes are lost, so each goes as a broadcast there.
void Vpn::wait_until_all_reach_all() {
  const int n = players();
  const bool by_broadcast = kind_ == Vpn_Kind::Tinc_Site_Clash;
  Sockets sockets;
  for (int i = 0; i < n; ++i) {
    const int fd = lan::udp_socket_in(player(i));
    sockets.fds.push_back(fd);
    const int on = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const sockaddr_in any = to("0.0.0.0", Reach_Port);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
      throw std::runtime_error("vpn set-up: no socket in " + player(i));
  }
  std::vector<std::vector<bool>> reached(n, std::vector<bool>(n, false));
  int missing = n * (n - 1);
  const Clock::time_point until = Clock::now() + Come_Up_Limit;
  for (int round = 0; missing > 0 && round < Most_Rounds && Clock::now() < until; ++round) {
    for (int from = 0; from < n; ++from)
      for (int into = 0; into < n; ++into) {
        if (from == into || reached[from][into]) continue;
        const unsigned char which[2] = {static_cast<unsigned char>(from),
                                        static_cast<unsigned char>(into)};
        const sockaddr_in target =
            to(by_broadcast ? "255.255.255.255" : vpn_address(into), Reach_Port);
        sendto(sockets.fds[from], which, sizeof which, 0,
               reinterpret_cast<const sockaddr*>(&target), sizeof target);
      }
    const Clock::time_point round_end = Clock::now() + Round;
    for (Clock::time_point now; missing > 0 && (now = Clock::now()) < round_end;) {
      std::vector<pollfd> ready;
      for (int fd : sockets.fds) ready.push_back({fd, POLLIN, 0});
      const int wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(round_end - now).count());
      if (poll(ready.data(), ready.size(), wait) <= 0) break;
      for (int into = 0; into < n; ++into) {
        if (!(ready[into].revents & POLLIN)) continue;
        unsigned char which[2];
        sockaddr_in source{};
        socklen_t size = sizeof source;
        const ssize_t got = recvfrom(sockets.fds[into], which, sizeof which, 0,
                                     reinterpret_cast<sockaddr*>(&source), &size);
        if (got != 2 || which[1] != into || which[0] >= n) continue;
        const int from = which[0];
        if (source.sin_addr.s_addr == vpn_address_bits(from) && !reached[from][into]) {
          reached[from][into] = true;
          --missing;
        }
      }
    }
  }
  if (missing == 0) return;
  std::string what = "the VPN did not come up: ";
  for (int from = 0; from < n; ++from)
    for (int into = 0; into < n; ++into)
      if (from != into && !reached[from][into])
        what += "player " + std::to_string(from) + " cannot reach " + vpn_address(into) + "; ";
  throw std::runtime_error(what + "\n" + machines_.logs());
}

std::string Vpn::lan_address(int i) const { return at_site(i) ? vpn_address(i) : Player_Lan; }

std::string Vpn::vpn_address(int i) const {
  return (at_site(i) ? site_subnet() : Vpn_Subnet) + std::to_string(First_Player + i);
}

std::uint32_t Vpn::vpn_address_bits(int i) const {
  return lan::ipv4(vpn_address(i).c_str());
}

const std::string& Vpn::vpn_device(int i) const { return at_site(i) ? Player_Port : Tap; }

std::string Vpn::vpn_output(int i) const { return machines_.output(machine_name(i)); }

std::string Vpn::hub_output() const { return machines_.output("hub"); }

const std::string& Vpn::hub_address() { return Hub_Address; }

Shell_Result Vpn::run_in(int i, const std::string& line) const {
  return shell_result("ip netns exec " + player(i) + " sh -c " + sh_quoted(line) + " </dev/null");
}
