// corvid-host on every player of a VPN testbed, spoken to with the tool's
// commands as the LAN tests speak to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Self_Node, Broadcast_Node, hex_of, pattern and text come from here.
#include "checks.h"
#include "lan_fixture.h"
#include "vpn.h"

// For the tests' names in ctest's listing.
void PrintTo(Vpn_Kind kind, std::ostream* out);
// Tinc, OpenVpn, TincRouter, OpenVpnRouter, SiteClash, SiteInVpnSubnet and
// so on: the suffix of a test parameterised by the kind.
std::string kind_name(const ::testing::TestParamInfo<Vpn_Kind>& info);

constexpr int Broadcast = -1;

struct Send {
  int from;
  int to;  // a player, or Broadcast
  Bytes data;
};

class Vpn_Test : public ::testing::Test {
 protected:
  explicit Vpn_Test(Vpn_Kind kind = Vpn_Kind::Tinc, int players = 3);

  // Player i's tool, started on first use.
  Host_Process& host(int i);
  Answer ask(int i, const std::string& command, int timeout_ms = 5000);
  Answer poll(int i, int wait_ms = 1000);
  // Opens a socket and listens on every player: the probes go out.
  void start_all();
  // Runs corvid-host --check on every player at one cue, with --expect
  // when told a number.
  std::vector<Check_Report> check_all(int seconds, int expect = 0);
  // Every report passed, with every other player heard both ways at its VPN
  // address; when told, of the reports after this test's route.
  void expect_all_heard_both_ways(const std::vector<Check_Report>& reports,
                                  const std::string& when = "");
  // A line of sh run inside player i's namespace.
  Shell_Result run_in(int i, const std::string& line) { return vpn_.run_in(i, line); }

  void send(const Send& s);
  // The packet as the receiver's host sees it: the data behind a header that
  // names the sender by its VPN address, or as this machine.
  void expect_delivered(const Send& s, int receiver);
  void expect_nothing(int receiver);

  std::string node(int i) const;  // player i's VPN address bytes, then 76 1F
  int players() const { return vpn_.players(); }

  // Declared before the hosts, so that they end before the testbed goes.
  Vpn vpn_;
  std::vector<std::unique_ptr<Host_Process>> hosts_;
};
