// The check's report and exit for what a check learnt: why port 8054 could
// not be bound, and copies of the own hello from this machine's other
// addresses. The whole text of each, as a table; the LAN tests show that a
// check learns these.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check_state.h"

namespace {

using host::Check_Outcome;
using host::Check_State;
using host::Interface;
using host::Port_Bind;

// 10.66.0.0/24, the host's last byte given.
std::uint32_t lan_address(unsigned last) { return last << 24 | 0x0000420Au; }
Interface eth(const char* name, unsigned last) {
  return {name, lan_address(last), 0x00FFFFFFu, 0xFF00420Au, {}};
}

// A Linux machine at 10.66.0.11 on eth0, checking alone for 3 s.
Check_State machine() {
  Check_State state;
  state.limit = std::chrono::seconds(3);
  state.interfaces = {eth("eth0", 11)};
  state.broadcast_source = lan_address(11);
  return state;
}

Check_State unbound(Port_Bind outcome, const char* reason) {
  Check_State state = machine();
  state.port = {outcome, reason};
  return state;
}

// Its own address learnt, copies of its hello from the addresses given.
Check_State hearing_own_hello_from(std::vector<unsigned> lasts) {
  Check_State state = machine();
  state.bound = true;
  state.echo_from_self = true;
  state.own_echo_ms = 1;
  for (unsigned last : lasts) state.own_hello_from.insert(lan_address(last));
  return state;
}

const std::string Head =
    "corvid LAN check, 3004 ms\n"
    "interfaces:\n"
    "  eth0 10.66.0.11/24 broadcast 10.66.0.255\n"
    "broadcasts leave by: eth0 (10.66.0.11)\n";
const std::string Learnt_Alone =
    "port 8054: bound\n"
    "own probe: came back; own address learnt: 10.66.0.11 (own broadcasts return in 1 ms)\n"
    "peers: 0\n"
    "  none heard: start the check on the other machines at the same time; it waits up "
    "to 3 s for them (--seconds N sets how long)\n";
const std::string Second_Player =
    ", so a game would take this machine for a second player: a machine on two adapters "
    "of one LAN, an address that changed, or a copy looped back by another adapter; the "
    "other machines are not at fault\n";

struct Case {
  const char* what;
  Check_State state;
  std::string text;
  Check_Outcome outcome;
};

void expect_reports(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::ostringstream out;
    host::write_report(c.state, 3004, out);
    EXPECT_EQ(out.str(), c.text) << c.what;
    EXPECT_EQ(host::outcome_of(c.state), c.outcome) << c.what;
  }
}

// The fixes' own texts are Remedy's; here their first lines show which.
TEST(Report, TellsWhyThePortCouldNotBeBound) {
  expect_reports({
      {"held by another program", unbound(Port_Bind::Held, "Address already in use"),
       Head +
           "port 8054: cannot bind; another program on this machine holds it\n"
           "  fix, as root: find the program that holds port 8054 (this changes nothing), "
           "then close it: only one program per machine can hold the port\n"
           "    ss -uanp 'sport = :8054'\n"
           "  It names the program and its process id in users:((...)).\n",
       Check_Outcome::Not_Learnt},
      {"refused, not taken", unbound(Port_Bind::Refused, "Permission denied"),
       Head +
           "port 8054: cannot bind; the system refused it, saying: Permission denied; the "
           "port is refused, not taken: no other program holds it\n"
           "  fix, as root: ports below net.ipv4.ip_unprivileged_port_start are kept for "
           "root: if the first command shows more than 8054, lower it to 8054 so that every "
           "user may bind the port\n"
           "    sysctl net.ipv4.ip_unprivileged_port_start\n"
           "    sysctl -w net.ipv4.ip_unprivileged_port_start=8054\n"
           "  undo: sysctl -w net.ipv4.ip_unprivileged_port_start=N\n"
           "  N is the number the first command showed; the change lasts until the machine "
           "restarts (to keep it, put it in /etc/sysctl.d). If it shows 8054 or less, a "
           "security module such as SELinux or AppArmor refused the bind, and its log "
           "names the rule: journalctl -k, or /var/log/audit/audit.log.\n",
       Check_Outcome::Not_Learnt},
      {"failed otherwise", unbound(Port_Bind::Failed, "Cannot assign requested address"),
       Head + "port 8054: cannot bind; the system said: Cannot assign requested address\n",
       Check_Outcome::Not_Learnt},
      {"free when the tool tried", unbound(Port_Bind::Free, ""),
       Head +
           "port 8054: the library could not bind it, yet it was free a moment later: "
           "another program may have let it go meanwhile; run the check again\n",
       Check_Outcome::Not_Learnt},
  });
}

// 10.66.0.50 is this machine's second address on eth0, 10.66.0.12 another
// machine's, 10.66.0.60 an address that came up during the check.
TEST(Report, NamesACopyOfTheOwnHelloFromAnotherOwnAddress) {
  Check_State second = hearing_own_hello_from({50, 12});
  second.interfaces.push_back(eth("eth0", 50));
  Check_State later = hearing_own_hello_from({60});
  later.interfaces_at_end = {eth("eth0", 11), eth("eth1", 60)};
  expect_reports({
      {"a second address on eth0, and a copy from another machine", second,
       "corvid LAN check, 3004 ms\n"
       "interfaces:\n"
       "  eth0 10.66.0.11/24 broadcast 10.66.0.255\n"
       "  eth0 10.66.0.50/24 broadcast 10.66.0.255\n"
       "broadcasts leave by: eth0 (10.66.0.11)\n" +
           Learnt_Alone +
           "warning: this machine hears its own hello from 10.66.0.50, another of its own "
           "addresses (on eth0)" + Second_Player +
           "  fix, as root: remove 10.66.0.50 from eth0, so that this machine has one "
           "address on the LAN\n"
           "    ip addr del 10.66.0.50/24 dev eth0\n"
           "  undo: ip addr add 10.66.0.50/24 dev eth0\n"
           "  To keep it so, take the address out of the network configuration of eth0 as "
           "well.\n",
       Check_Outcome::Partly_Heard},
      {"an address that came up during the check", later,
       Head + Learnt_Alone +
           "warning: this machine hears its own hello from 10.66.0.60, another of its own "
           "addresses (on eth1)" + Second_Player +
           "  fix: 10.66.0.60 came up during the check: run the check again, and leave the "
           "network game and join it again, so that corvid learns the address this machine "
           "has now\n",
       Check_Outcome::Partly_Heard},
      {"a copy from another machine only", hearing_own_hello_from({12}),
       Head + Learnt_Alone, Check_Outcome::Nobody_Heard},
  });
}

}  // namespace
