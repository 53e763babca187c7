// tinc set up as docs/ACROSS-INTERNET.md sets it up on each machine, and on
// the sites' routers with docs/ACROSS-SITES.md's tinc-up: each line and
// file as a reader copies it, with the machine's own name and addresses in
// place of the guide's examples, the keys swapped as the guide tells. A
// player that starts before the others' host files reach it runs the
// guide's line that shows what tinc does, so that its log tells when it
// found the hub's file missing; the files then arrive, and the guide's
// ALRM follows where the kind says so.
#include <stdexcept>

#include "examples.h"
#include "guide.h"
#include "vpn.h"

const char* const Tinc_Section = "tinc, switch mode (Linux)";

namespace {

constexpr int Tinc_Port = 655;
const std::string Folder = "/etc/tinc/corvid";
const std::string Max_Timeout = "MaxTimeout = 30\n";

Guide tinc_guide() { return Guide("ACROSS-INTERNET.md").section(Tinc_Section); }

}  // namespace

void Vpn::start_tinc(const std::vector<Tinc_Node>& nodes, int late) {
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
  guide.says(
      "Start it on each machine, the hub first, once every machine holds the files of all:");
  const std::string start = guide.command("tincd -n corvid");
  if (player_conf.find(Max_Timeout) == std::string::npos)
    throw std::runtime_error("the guide's player tinc.conf no longer has " + Max_Timeout);
  const std::string shown = "tincd -n corvid -D -d3";
  guide.says("To see why no link forms, stop it and run `" + shown + "`");
  const std::string missing = guide.block("Cannot open config file " + Folder + "/hosts/hub");
  const std::string alarm = guide.command("tincd -n corvid -kALRM");
  guide.says("Once a host file has arrived or changed, this makes a running tincd try at once, "
             "on each player:");

  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const std::string& name = nodes[n].name;
    std::string conf = n == 0 ? hub_conf : with_word(player_conf, example::Player, name);
    // Without it, only the ALRM can link the late player within minutes.
    if (static_cast<int>(n) == late && kind_ == Vpn_Kind::Tinc_Late_Host_File_Alarm)
      conf.erase(conf.find(Max_Timeout), Max_Timeout.size());
    machines_.add(name, nodes[n].ns);
    machines_.must_run(name, make_folder);
    machines_.write(name, Folder + "/tinc.conf", conf);
    machines_.write(name, Folder + "/tinc-up", nodes[n].tinc_up);
    machines_.must_run(name, executable);
    if (n == 0) machines_.write(name, Folder + "/hosts/hub", hub_address_line);
    machines_.must_run(name, make_keys, "\n\n");
  }
  const auto copy_host_files = [&](bool into_late) {
    for (const Tinc_Node& from : nodes) {
      const std::string host_file = Folder + "/hosts/" + from.name;
      if (machines_.read(from.name, host_file).find("PUBLIC KEY") == std::string::npos)
        throw std::runtime_error("'" + make_keys + "' made no key for " + from.name);
      for (std::size_t n = 0; n < nodes.size(); ++n)
        if (nodes[n].name != from.name && (static_cast<int>(n) == late) == into_late)
          machines_.copy(from.name, nodes[n].name, host_file);
    }
  };
  copy_host_files(false);
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    machines_.start(nodes[n].name, static_cast<int>(n) == late ? shown : start);
    // The others' first try finds the hub listening; a failed one would
    // wait seconds before the next.
    if (n == 0) wait_for_port(hub(), "tcp", Tinc_Port);
  }
  if (late < 0) return;
  wait_for_output(nodes[late].name, missing.substr(0, missing.size() - 1));
  copy_host_files(true);
  if (kind_ == Vpn_Kind::Tinc_Late_Host_File_Alarm) machines_.must_run(nodes[late].name, alarm);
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
  start_tinc(nodes, late_host_file() ? 1 : -1);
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
