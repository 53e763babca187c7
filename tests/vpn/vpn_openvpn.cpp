// OpenVPN with a tap device as docs/ACROSS-INTERNET.md sets it up: the
// certificates made on the hub with the guide's lines and handed to the
// players, the server's up script, and the server's and each player's
// command line as the guide gives them, with the machine's own name and
// addresses in place of the guide's examples; and between two sites'
// routers as docs/ACROSS-SITES.md sets it up, router A's certificate made as
// the hub's and B's as a player's, or between a site's router and the hub
// beside players at homes. The server starts first, and the players are
// waited for until each says it is on the VPN, as the guide asks before a
// check. Each stays in the foreground, as in a terminal, which is its log
// here.
#include <sstream>

#include "examples.h"
#include "guide.h"
#include "vpn.h"

const char* const Openvpn_Section = "OpenVPN with a tap device (Linux)";

namespace {

const std::string Up_Script = "/etc/openvpn/tap-up";
const std::string Bridge_Up = "/etc/openvpn/bridge-up";
const std::string Corvid_Up = "/etc/openvpn/corvid-up";
constexpr int Openvpn_Port = 1194;
// What OpenVPN prints once it is on the VPN.
const std::string Connected = "Initialization Sequence Completed";

Guide openvpn_guide() { return Guide("ACROSS-INTERNET.md").section(Openvpn_Section); }

// The lines of block that name word.
std::string lines_with(const std::string& block, const std::string& word) {
  std::istringstream in(block);
  std::string found;
  for (std::string line; std::getline(in, line);)
    if (with_word(line, word, "") != line) found += line + "\n";
  return found;
}

}  // namespace

void Vpn::start_openvpn_server(const std::vector<std::string>& clients) {
  const Guide guide = openvpn_guide();
  // A reader stops at the first line that fails.
  const std::string certificates = guide.block("openssl req -x509");
  guide.says("(`" + example::Player +
             "` here; the same lines for each player with its own name)");
  machines_.must_run("hub", "set -e\n" + certificates);
  for (const std::string& client : clients)
    if (client != example::Player)
      machines_.must_run("hub",
                         "set -e\n" + with_word(lines_with(certificates, example::Player),
                                                example::Player, client));
  guide.says("Give each player `ca.crt`, its own `.crt` and its own `.key`, privately.");
  for (const std::string& client : clients)
    for (const std::string& file : {std::string("ca.crt"), client + ".crt", client + ".key"})
      machines_.copy("hub", client, "~/" + file);

  guide.says("The server's up script, `" + Up_Script + "` (`chmod 755` it):");
  machines_.write("hub", Up_Script, guide.after("The server's up script").block("#!/bin/sh"));
  machines_.must_run("hub", "chmod 755 " + Up_Script);
  guide.says("Start the server first");
  guide.says("The server, in the folder of its files:");
  machines_.start("hub", guide.block("--server-bridge"));
  wait_for_output("hub", Connected);
}

// Player i's line, with its own name and addresses.
std::string Vpn::openvpn_player_line(int i) const {
  const Guide guide = openvpn_guide();
  guide.says("A player, in the folder of its files, with its own VPN address and the hub's "
             "public address:");
  const std::string own =
      with_word(guide.block("openvpn --client"), example::Player, machine_name(i));
  return with_word(with_word(own, example::Vpn_Address, vpn_address(i)), example::Hub_Address,
                   hub_address());
}

void Vpn::start_openvpn() {
  machines_.add("hub", hub());
  std::vector<std::string> clients;
  for (int i = 0; i < players(); ++i) {
    machines_.add(machine_name(i), player(i));
    clients.push_back(machine_name(i));
  }
  start_openvpn_server(clients);
  for (int i = 0; i < players(); ++i) machines_.start(machine_name(i), openvpn_player_line(i));
  wait_until_connected(clients);
}

void Vpn::wait_until_connected(const std::vector<std::string>& clients) {
  openvpn_guide().says("and only once the player's OpenVPN has printed `" + Connected + "`");
  for (const std::string& client : clients) wait_for_output(client, Connected);
}

// The site's router runs ACROSS-SITES.md's line, a player's without an
// address of its own, its tap bridged into the site's LAN; the players at
// homes run the player's line with the up script that routes broadcasts
// into the VPN, as the guide adds it.
void Vpn::start_openvpn_beside_site() {
  const Guide guide = openvpn_guide();
  const Guide sites =
      Guide("ACROSS-SITES.md").section("Joining the sites with tinc or OpenVPN");
  const std::string site = "site1";
  sites.says("a certificate made as for a player, here `" + site + "`");
  machines_.add("hub", hub());
  machines_.add(site, router(0));
  std::vector<std::string> clients = {site};
  for (int i = Site_Players; i < players(); ++i) {
    machines_.add(machine_name(i), player(i));
    clients.push_back(machine_name(i));
  }
  start_openvpn_server(clients);

  sites.says("each with an up script, `" + Bridge_Up + "` (`chmod 755` it)");
  machines_.write(site, Bridge_Up, sites.block("ip link set \"$1\" master br0"));
  machines_.must_run(site, "chmod 755 " + Bridge_Up);
  machines_.start(site, with_word(sites.after("here `" + site + "`:").block("openvpn --client"),
                                  example::Hub_Address, hub_address()));

  const std::string up = "--script-security 2 --up " + Corvid_Up;
  guide.says("give the player an up script too, `" + Corvid_Up +
             "` (`chmod 755` it), and add `" + up + "` to its line:");
  const std::string route = guide.after(up + "` to its line:").block("#!/bin/sh");
  for (int i = Site_Players; i < players(); ++i) {
    machines_.write(machine_name(i), Corvid_Up, route);
    machines_.must_run(machine_name(i), "chmod 755 " + Corvid_Up);
    std::string line = openvpn_player_line(i);
    line.insert(line.find_last_not_of('\n') + 1, " " + up);
    machines_.start(machine_name(i), line);
  }
  wait_until_connected(clients);
}

void Vpn::start_openvpn_routers() {
  const Guide sites =
      Guide("ACROSS-SITES.md").section("Joining the sites with tinc or OpenVPN");
  machines_.add("a", router(0));
  machines_.add("b", router(1));
  sites.says("router A listens, router B connects to A's public address, each with a "
             "certificate made as for a player (A's with `extendedKeyUsage=serverAuth`, B's "
             "with `clientAuth`)");
  const std::string certificates = openvpn_guide().block("openssl req -x509");
  machines_.must_run(
      "a", "set -e\n" + with_word(with_word(certificates, "hub", "a"), example::Player, "b"));
  for (const char* file : {"~/ca.crt", "~/b.crt", "~/b.key"}) machines_.copy("a", "b", file);

  sites.says("each with an up script, `" + Bridge_Up + "` (`chmod 755` it)");
  const std::string up = sites.block("ip link set \"$1\" master br0");
  for (const char* name : {"a", "b"}) {
    machines_.write(name, Bridge_Up, up);
    machines_.must_run(name, "chmod 755 " + Bridge_Up);
  }
  machines_.start("a", sites.after("On A:").block("openvpn"));
  wait_for_port(router(0), "udp", Openvpn_Port);
  // A's public address in place of A.
  std::string connect = sites.after("On B:").block("openvpn");
  const std::string remote = "--remote A " + std::to_string(Openvpn_Port);
  const std::size_t at = connect.find(remote);
  if (at == std::string::npos)
    throw std::runtime_error("docs/ACROSS-SITES.md's line for B no longer has " + remote);
  connect.replace(at, remote.size(),
                  "--remote " + router_wan_address(0) + " " + std::to_string(Openvpn_Port));
  machines_.start("b", connect);
}
