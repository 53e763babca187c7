// tinc set up as docs/ACROSS-INTERNET.md sets it up on each machine, and on
// the sites' routers with docs/ACROSS-SITES.md's tinc-up: each line and
// file as a reader copies it, with the machine's own name and addresses in
// place of the guide's examples, the keys swapped as the guide tells.
#include <stdexcept>

#include "examples.h"
#include "guide.h"
#include "vpn.h"

const char* const Tinc_Section = "tinc, switch mode (Linux)";

namespace {

constexpr int Tinc_Port = 655;
const std::string Folder = "/etc/tinc/corvid";

Guide tinc_guide() { return Guide("ACROSS-INTERNET.md").section(Tinc_Section); }

}  // namespace

void Vpn::start_tinc(const std::vector<Tinc_Node>& nodes) {
  const Guide guide = tinc_guide();
  const std::string make_folder = guide.command("mkdir -p " + Folder + "/hosts");
  guide.says("write these files into it with an editor. `" + Folder +
             "/tinc.conf` on the hub:");
  const std::string hub_conf = guide.block("Name = hub");
  const std::string player_conf = guide.block("ConnectTo = hub");
  guide.says("`" + Folder + "/tinc-up`, which tinc runs when it brings `tap0` up");
  const std::string executable = guide.command("chmod 755 " + Folder + "/tinc-up");
  guide.says("into its own `" + Folder + "/hosts/hub`:");
  const std::string hub_address_line = with_word(
      guide.block("Address = " + example::Hub_Address), example::Hub_Address, hub_address());
  const std::string make_keys = guide.command("tincd -n corvid -K2048");
  guide.says("press Enter at its two questions");
  guide.says(
      "copy every machine's `hosts/NAME` into every other machine's `hosts/` folder, so that "
      "each holds the files of all");
  guide.says("Start it on each machine, the hub first:");
  const std::string start = guide.command("tincd -n corvid");

  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const std::string& name = nodes[n].name;
    machines_.add(name, nodes[n].ns);
    machines_.must_run(name, make_folder);
    machines_.write(name, Folder + "/tinc.conf",
                    n == 0 ? hub_conf : with_word(player_conf, example::Player, name));
    machines_.write(name, Folder + "/tinc-up", nodes[n].tinc_up);
    machines_.must_run(name, executable);
    if (n == 0) machines_.write(name, Folder + "/hosts/hub", hub_address_line);
    machines_.must_run(name, make_keys, "\n\n");
  }
  for (const Tinc_Node& from : nodes) {
    const std::string host_file = Folder + "/hosts/" + from.name;
    if (machines_.read(from.name, host_file).find("PUBLIC KEY") == std::string::npos)
      throw std::runtime_error("'" + make_keys + "' made no key for " + from.name);
    for (const Tinc_Node& into : nodes)
      if (into.name != from.name) machines_.copy(from.name, into.name, host_file);
  }
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    machines_.start(nodes[n].name, start);
    // The others' first try finds the hub listening; a failed one would
    // wait seconds before the next.
    if (n == 0) wait_for_port(hub(), "tcp", Tinc_Port);
  }
}

Vpn::Tinc_Node Vpn::tinc_hub() const {
  return {
      "hub", hub(),
      tinc_guide().after("On the hub, which needs no address of its own").block("#!/bin/sh")};
}

Vpn::Tinc_Node Vpn::tinc_player(int i) const {
  const std::string up =
      tinc_guide().block("ip addr add " + example::Vpn_Address + "/24 dev $INTERFACE");
  return {machine_name(i), player(i), with_word(up, example::Vpn_Address, vpn_address(i))};
}

// Each router is a node named for its site.
Vpn::Tinc_Node Vpn::tinc_site(int site) const {
  const Guide sites =
      Guide("ACROSS-SITES.md").section("Joining the sites with tinc or OpenVPN");
  sites.says("tinc in switch mode: each router is a tinc node, named for its site");
  return {"site" + std::to_string(site + 1), router(site),
          sites.block("ip link set $INTERFACE master br0")};
}

void Vpn::start_tinc_per_machine() {
  std::vector<Tinc_Node> nodes = {tinc_hub()};
  for (int i = 0; i < players(); ++i) nodes.push_back(tinc_player(i));
  start_tinc(nodes);
}

void Vpn::start_tinc_routers() {
  std::vector<Tinc_Node> nodes = {tinc_hub()};
  for (int site = 0; site < Sites; ++site) nodes.push_back(tinc_site(site));
  start_tinc(nodes);
}

// The site's router as in router mode, the players at homes as per machine.
void Vpn::start_tinc_beside_site() {
  std::vector<Tinc_Node> nodes = {tinc_hub(), tinc_site(0)};
  for (int i = 0; i < players(); ++i)
    if (!at_site(i)) nodes.push_back(tinc_player(i));
  start_tinc(nodes);
}
