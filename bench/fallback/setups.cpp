#include "setups.h"

#include <stdexcept>

namespace {

constexpr int Subnets[] = {1, 2, 4, 8};
constexpr int Address_Counts[] = {256, 1024};

// Beside loopback's and the LAN's.
constexpr int Other_Addresses = 2;

std::vector<Setup> all_setups() {
  std::vector<Setup> all = {{"route for 255.255.255.255", true, 1, 0, Other_Addresses}};
  for (int n : Subnets)
    all.push_back({"no route, " + std::to_string(n) + (n == 1 ? " subnet" : " subnets"), false,
                   n, n, 1 + n});
  // Each address a subnet of its own on one side link: Linux sends once out
  // of an interface whatever its subnets, so these are two segments.
  for (int n : Address_Counts)
    all.push_back({"no route, " + std::to_string(n) + " addresses", false, 2, 2, n});
  return all;
}

// A link of host 0's own, a veth pair whose other end is up so that both
// have a carrier; nobody is on the other end.
std::vector<std::string> side_link(int k, const std::string& address) {
  const std::string name = "side" + std::to_string(k);
  return {"link add " + name + " type veth peer name " + name + "p",
          "address add " + address + " dev " + name, "link set " + name + "p up",
          "link set " + name + " up"};
}

std::string subnet_address(int k) { return "10.10" + std::to_string(k) + ".0.1/24"; }

// The k-th address of the side link that holds the many, each a /24 of its
// own.
std::string many_address(int k) {
  return "10." + std::to_string(100 + k / 200) + "." + std::to_string(k % 200) + ".1/24";
}

void add_side_addresses(lan::Lan& lan, int from, int to) {
  std::vector<std::string> lines;
  for (int k = from; k < to; ++k)
    lines.push_back("address add " + many_address(k) + " dev side0");
  lan.ip(0, lines);
}

}  // namespace

const std::vector<Setup>& setups() {
  static const std::vector<Setup> all = all_setups();
  return all;
}

void make_setup(lan::Lan& lan, std::size_t index) {
  const std::vector<Setup>& all = setups();
  const Setup& setup = all.at(index);
  const Setup* before = index > 0 ? &all[index - 1] : nullptr;
  if (setup.routed) return;
  if (before && before->routed) give_route(lan, false);
  const int subnets = setup.addresses - 1;
  if (setup.name.find("subnet") != std::string::npos) {
    const int had = before && !before->routed ? before->addresses - 1 : 1;
    std::vector<std::string> lines;
    for (int k = had; k < subnets; ++k) {
      const std::vector<std::string> link = side_link(k, subnet_address(k));
      lines.insert(lines.end(), link.begin(), link.end());
    }
    if (!lines.empty()) lan.ip(0, lines);
    return;
  }
  // The many addresses: the subnets' links go, one side link takes them,
  // and the LAN's interface is listed after it, so that the own address is
  // the last that the fallback looks through.
  const int side = setup.addresses - Other_Addresses;
  if (before && before->name.find("subnet") != std::string::npos) {
    std::vector<std::string> lines;
    for (int k = 1; k < before->addresses - 1; ++k)
      lines.push_back("link del side" + std::to_string(k));
    if (!lines.empty()) lan.ip(0, lines);
    lan.ip(0, side_link(0, many_address(0)));
    add_side_addresses(lan, 1, side);
    lan.move_link_last(0);
    give_route(lan, false);
    return;
  }
  if (!before) throw std::runtime_error("the many addresses come after the subnets");
  add_side_addresses(lan, before->addresses - Other_Addresses, side);
}

void give_route(lan::Lan& lan, bool route) {
  lan.ip(0, {route ? "route add default dev eth0" : "route del default"});
}

std::string setup_mismatch(const lan::Lan& lan, const Setup& setup) {
  const std::string host = lan::sh_quoted(lan.host(0));
  const bool routed = lan::run("ip -n " + host + " route get 255.255.255.255") == 0;
  if (routed != setup.routed)
    return routed ? "a route for 255.255.255.255" : "no route for 255.255.255.255";
  const std::string listed = lan::output_of("ip -n " + host + " -4 -o address show | wc -l");
  if (std::stoi(listed) != setup.addresses)
    return std::to_string(std::stoi(listed)) + " addresses listed, not " +
           std::to_string(setup.addresses);
  return "";
}
