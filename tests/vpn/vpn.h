// Players at homes across the Internet, each home a NAT router with one
// player machine behind it, every home's LAN the same 192.168.1.0/24 as real
// homes have, so that the players' LAN addresses collide. Every player runs
// a layer-2 VPN (tinc in switch mode, or an OpenVPN tap client) to a hub on
// the "Internet" bridge, which puts the players on one VPN subnet of their
// own. In router mode the players run nothing: each of two sites' NAT router
// runs tinc (to a hub) or OpenVPN (one to the other) and bridges its LAN
// with the tap, so that both sites' players share one LAN subnet, and the
// machine the others connect to (tinc's hub, OpenVPN's router A) lets the
// VPN's port through its firewall. Beside a site,
// players 0 and 1 are at one site whose router so joins the players at
// homes, who run the same VPN per machine. The VPNs are set up with
// the lines of the guides (docs/ACROSS-INTERNET.md, docs/ACROSS-SITES.md),
// run on each machine as the guide gives them, with this testbed's names
// and addresses in place of the guide's examples.
// Built with the testbed's namespaces (netns.h); the VPN daemons are
// stopped and their files removed on destruction, also when construction
// fails half way.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"
#include "netns.h"

// Per machine (Tinc, Openvpn), or on the sites' routers; or one site's
// router beside players at homes, with tinc, that site's LAN numbered as
// every home's is (Tinc_Site_Clash) or inside the VPN's subnet, or with
// OpenVPN inside it. Or tinc per machine with player 0's tincd started
// before the others' host files reach it: tinc's own retry then links it
// (Tinc_Late_Host_File), or the guide's ALRM without a MaxTimeout of its
// own (Tinc_Late_Host_File_Alarm).
enum class Vpn_Kind {
  Tinc,
  Openvpn,
  Tinc_Router,
  Openvpn_Router,
  Tinc_Site_Clash,
  Tinc_Site_In_Vpn,
  Openvpn_Site_In_Vpn,
  Tinc_Late_Host_File,
  Tinc_Late_Host_File_Alarm
};

// The heading of docs/ACROSS-INTERNET.md whose lines set a kind up per
// machine, and on the routers with docs/ACROSS-SITES.md's differences.
extern const char* const Tinc_Section;
extern const char* const Openvpn_Section;

class Vpn {
 public:
  // players homes (2 or 3), or in router mode players shared by two sites,
  // player i at site i % 2, or beside a site two players there and the
  // others at homes; returns once every player reaches every other over
  // the VPN (beside a clashing site, by broadcast), and throws saying what
  // did not come up otherwise.
  explicit Vpn(int players, Vpn_Kind kind = Vpn_Kind::Tinc);
  Vpn(const Vpn&) = delete;
  Vpn& operator=(const Vpn&) = delete;

  int players() const { return static_cast<int>(players_.size()); }
  Vpn_Kind kind() const { return kind_; }
  // Player i's namespace.
  const std::string& player(int i) const { return players_.at(i); }
  // The same behind every router.
  std::string lan_address(int i) const;
  // Dotted, on the VPN's device: the tap, or at a site the player's one
  // LAN port, which its site's router bridges to the others.
  std::string vpn_address(int i) const;
  std::uint32_t vpn_address_bits(int i) const;  // network byte order
  const std::string& vpn_device(int i) const;   // tap0, or eth0 at a site
  // Runs a line of sh inside player i's namespace.
  Shell_Result run_in(int i, const std::string& line) const;
  // What player i's VPN program printed, per machine; its log is its
  // terminal.
  std::string vpn_output(int i) const;
  // What the hub's VPN program printed.
  std::string hub_output() const;
  // How long the VPN took to come up, from its keys being made until every
  // player reached every other.
  int come_up_ms() const { return come_up_ms_; }
  // In router mode, the rules of the input chain of the machine that
  // listens for the VPN's peers (the hub of tinc, OpenVPN's router A), and
  // those it had before the guide's lines opened the VPN's port; the
  // guide's undo of those lines.
  std::string listener_rules() const;
  const std::string& listener_rules_before() const { return listener_rules_before_; }
  Shell_Result close_listening_port() const;

 private:
  void make_internet();
  void make_home(int home);
  void make_site(int site);
  // The players at site, none but in router mode or beside a site.
  std::vector<int> site_players(int site) const;
  bool at_site(int i) const;
  std::string site_subnet() const;  // "10.91.0." and the like
  std::string site_router(int site) const;
  // Masquerades the LAN behind wan0 and lets in only what the LAN started.
  void make_nat(const std::string& router, const std::string& lan);
  // A firewall on the listener that drops what it does not accept, then
  // the guide's lines that let the VPN's port in.
  void open_listening_port();
  std::string listener() const;
  struct Tinc_Node {
    std::string name;  // the guide's: hub, p1, p2 ...
    std::string ns;
    std::string tinc_up;
  };
  // nodes[0] is the hub, to which every other connects; nodes[late], if
  // any, starts before the others' host files reach it.
  void start_tinc(const std::vector<Tinc_Node>& nodes, int late = -1);
  // The hub; player i with its own VPN address; site's router, its tap in
  // the site's bridge.
  Tinc_Node tinc_hub() const;
  Tinc_Node tinc_player(int i) const;
  Tinc_Node tinc_site(int site) const;
  void start_tinc_per_machine();
  void start_tinc_routers();
  void start_tinc_beside_site();
  void start_openvpn();
  void start_openvpn_routers();
  void start_openvpn_beside_site();
  // The hub's OpenVPN server, its certificates made and handed out to
  // clients: player i's name for each player at a home, and the others'.
  void start_openvpn_server(const std::vector<std::string>& clients);
  std::string openvpn_player_line(int i) const;
  // Waits until each client is on the VPN, as the guide asks before a check.
  void wait_until_connected(const std::vector<std::string>& clients);
  // Waits until namespace ns listens on port (tcp or udp), or until the VPN
  // program started on machine has printed ready.
  void wait_for_port(const std::string& ns, const std::string& protocol, int port);
  void wait_for_output(const std::string& machine, const std::string& ready);
  void wait_until_all_reach_all();
  std::string hub() const;
  static const std::string& hub_address();
  // The guide's name for player i's machine: p1 for player 0, ...
  static std::string machine_name(int i) { return "p" + std::to_string(i + 1); }
  bool router_mode() const {
    return kind_ == Vpn_Kind::Tinc_Router || kind_ == Vpn_Kind::Openvpn_Router;
  }
  bool beside_site() const {
    return kind_ == Vpn_Kind::Tinc_Site_Clash || kind_ == Vpn_Kind::Tinc_Site_In_Vpn ||
           kind_ == Vpn_Kind::Openvpn_Site_In_Vpn;
  }
  bool late_host_file() const {
    return kind_ == Vpn_Kind::Tinc_Late_Host_File ||
           kind_ == Vpn_Kind::Tinc_Late_Host_File_Alarm;
  }
  // Router r's namespace, home r's or site r's, and its address on the
  // Internet.
  std::string router(int r) const;
  std::string router_wan_address(int r) const;
  static constexpr int Sites = 2;         // in router mode
  static constexpr int Site_Players = 2;  // beside a site: players 0 and 1

  Vpn_Kind kind_;
  int come_up_ms_ = 0;
  std::string listener_rules_before_;
  lan::Namespaces namespaces_;
  // After the namespaces, so that the daemons stop before their namespaces go.
  Machines machines_;
  std::vector<std::string> players_;
  // Each router's namespace and its LAN device, which make_nat masquerades.
  std::vector<std::pair<std::string, std::string>> routers_;
};
