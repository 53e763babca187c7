// corvid-host on every host of two sites, spoken to with the tool's
// commands as the LAN tests speak to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Self_Node, Broadcast_Node, hex_of, pattern and text come from here.
#include "checks.h"
#include "lan_fixture.h"
#include "sites.h"

class Sites_Test : public ::testing::Test {
 protected:
  explicit Sites_Test(Joining joining, int hosts_per_site = 2);

  // Host i's tool, started on first use.
  Host_Process& host(int i);
  Answer ask(int i, const std::string& command, int timeout_ms = 5000);
  Answer poll(int i, int wait_ms = 1000);
  // Opens a socket and listens on every host: the probes go out.
  void start_all();
  // Runs corvid-host --check on every host at one cue.
  std::vector<Check_Report> check_all(int seconds);

  std::string node(int i) const;  // host i's address bytes, then 76 1F
  bool same_site(int a, int b) const {
    return sites_.site_of(a) == sites_.site_of(b);
  }

  // Declared before the hosts, so that they end before the sites go.
  Sites sites_;
  std::vector<std::unique_ptr<Host_Process>> hosts_;
};
