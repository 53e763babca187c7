// A running session for network faults: hosts 0 to 2 run corvid, listen and
// know their own addresses; host 3 runs none and watches the wire.
#pragma once

#include "kernel_view.h"
#include "lan_fixture.h"
#include "corvid.h"


class Fault_Test : public Lan_Test {
 protected:
  Fault_Test() : Lan_Test(4) {}
  void SetUp() override;

  // Runs an ip command line in host i's namespace ("link set eth0 down").
  void ip_in(int i, const std::string& command);
  // Asserts that host i's next poll delivers data from the node to the node.
  void expect_delivered(int i, const std::string& data, const std::string& from,
                        const std::string& to);
  // Asserts that hosts 1 and 2 get nothing and the wire sees nothing.
  void expect_nothing_on_the_wire(const std::string& when);
  // Waits until something waits for host i's socket.
  void await_queued(int i);

  lan::Peer wire{name(3), 0, CORVID_PORT};
};
