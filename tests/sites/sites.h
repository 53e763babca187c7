// Two sites, each a namespace LAN of corvid hosts with a router, the two
// routers joined by a link of their own that stands for the Internet.
// Joined by a VXLAN tunnel that each router bridges into its site's LAN, the
// sites are one broadcast domain on one subnet; joined by a route, they are
// two subnets and the routers forward between them. Built with the
// testbed's namespaces (netns.h), which go again on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netns.h"

enum class Joining { Tunnel, Route };

class Sites {
 public:
  Sites(Joining joining, int hosts_per_site);
  Sites(const Sites&) = delete;
  Sites& operator=(const Sites&) = delete;

  // Hosts count from 0 over both sites: site 0's first, then site 1's.
  int hosts() const { return static_cast<int>(hosts_.size()); }
  int site_of(int host) const { return host / per_site_; }
  const std::string& host(int i) const { return hosts_.at(i); }
  std::string address(int i) const;        // dotted
  std::uint32_t address_bits(int i) const;  // network byte order

 private:
  void make_site(int site);
  void link_routers();
  void make_host(int site, int index);
  void join_by_tunnel();
  void join_by_route();
  std::string site_name(int site, const std::string& part) const;

  Joining joining_;
  int per_site_;
  lan::Namespaces namespaces_;
  std::vector<std::string> hosts_;
};
