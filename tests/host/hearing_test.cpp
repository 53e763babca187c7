// What greetings from other machines tell a check, without a socket: the
// datagrams a check's socket hands over, taken into its state. Only what
// answers this run's own greetings counts as heard: a reply to another run's,
// to a greeting never sent, or an adapter hello merely received says nothing of
// where a machine is, whoever wrote its source address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/findings/finding.h"
#include "check/hearing.h"
#include "check/report.h"

namespace {

using host::Check_State;
using host::Clock;
using host::Interface;

std::uint32_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a | b << 8 | c << 16 | static_cast<std::uint32_t>(d) << 24;
}

// 10.66.0.11 on eth0, where broadcasts leave, and docker0 at 172.17.0.1/16.
class Hearing : public ::testing::Test {
 protected:
  Hearing() {
    state_.limit = std::chrono::seconds(3);
    state_.bound = true;
    state_.interfaces = {{"eth0",
                          address(10, 66, 0, 11),
                          address(255, 255, 255, 0),
                          address(10, 66, 0, 255),
                          {}},
                         {"docker0",
                          address(172, 17, 0, 1),
                          address(255, 255, 0, 0),
                          address(172, 17, 255, 255),
                          {}}};
    state_.broadcast_source = state_.interfaces[0].address;
    sent_.hellos = {start_, start_ + std::chrono::milliseconds(500)};
    sent_.adapter_hellos = {{3141592653u, "eth0"}, {2718281828u, "docker0"}};
    take("corvid-check hello 4711 0", self_node());
  }

  static std::vector<unsigned char> node_of(std::uint32_t a) {
    std::vector<unsigned char> node(6);
    std::memcpy(node.data(), &a, 4);
    node[4] = 0x76;
    node[5] = 0x1F;
    return node;
  }
  static std::vector<unsigned char> self_node() { return {0, 0, 0, 0x1F, 0x76, 0x1F}; }

  host::Heard take(const std::string& text, const std::vector<unsigned char>& source) {
    return host::take_datagram(state_, sent_, host::Bytes(text.begin(), text.end()),
                               source.data(), start_ + std::chrono::milliseconds(700));
  }

  // The report's line that starts so, "" when it has none.
  static std::string line_from(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  }

  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // 10.66.0.12, heard both ways, answers the adapter hello out of eth0.
  void hear_a_peer_on_eth0() {
    const auto peer = node_of(address(10, 66, 0, 12));
    take("corvid-check hello 900 0", peer);
    take("corvid-check reply 4711 0 0A42000B761F 900", peer);
    take("corvid-check adapter-reply 4711 3141592653 0A42000B761F 900", peer);
  }

  std::string report() {
    std::ostringstream out;
    host::write_report(state_, 3004, out);
    return out.str();
  }

  Check_State state_;
  Clock::time_point start_{};
  host::Sent sent_{"4711", start_, {}, {}};
};

TEST_F(Hearing, TakesTheOthersHellosAndTheRepliesToItsOwn) {
  const auto peer = node_of(address(10, 66, 0, 12));
  EXPECT_TRUE(state_.echo_from_self);
  const host::Heard hello = take("corvid-check hello 815 0", peer);
  EXPECT_TRUE(hello.answer);
  EXPECT_TRUE(hello.new_peer);
  take("corvid-check reply 4711 1 0A42000B761F 815", peer);
  const host::Peer_Record& record = state_.peers.at(address(10, 66, 0, 12));
  EXPECT_TRUE(record.heard_by_broadcast && record.heard_directly);
  EXPECT_EQ(record.round_trip_ms, 200);
  EXPECT_EQ(record.sees_us_as, "0A42000B761F");
}

TEST_F(Hearing, HearsNoReplyButToAGreetingItSent) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"another run's hello", "corvid-check reply 999 0 0A42000B761F 815"},
      {"a hello past those sent", "corvid-check reply 4711 2 0A42000B761F 815"},
      {"another run's adapter hello",
       "corvid-check adapter-reply 999 2718281828 AC110001761F 815"},
      {"an adapter hello never sent",
       "corvid-check adapter-reply 4711 2718281829 AC110001761F 815"},
      {"an adapter hello's count, as an older check's",
       "corvid-check adapter-reply 4711 1 AC110001761F 815"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    take(c.text, node_of(address(172, 17, 0, 5)));
    EXPECT_TRUE(state_.peers.empty());
    for (const auto& [at, hello] : state_.adapter_hellos) EXPECT_FALSE(hello.answered);
  }
  EXPECT_EQ(state_.malformed_greetings, 0u);
}

// A machine that writes a source address in docker0's subnet is not on docker0
// for it: its adapter hello is answered, but only an answer to an adapter hello
// sent out of docker0 would show a machine there, and no route is printed.
TEST_F(Hearing, FindsNobodyOnAnAdapterByAnAdapterHelloMerelyReceived) {
  const host::Heard adapter_hello =
      take("corvid-check adapter-hello 815 7", node_of(address(172, 17, 0, 5)));
  EXPECT_TRUE(adapter_hello.answer);
  const std::string text = report();
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "PROBLEM: no other machine heard; start the check on them at the same time")
      << text;
  EXPECT_EQ(text.find("ip route"), std::string::npos) << text;
  EXPECT_EQ(text.find("docker0, where"), std::string::npos) << text;

  take("corvid-check adapter-reply 4711 2718281828 AC110001761F 815",
       node_of(address(172, 17, 0, 5)));
  EXPECT_NE(report().find("PROBLEM: broadcasts leave by eth0, but the others are on docker0"),
            std::string::npos)
      << "an answer to the adapter hello out of docker0 finds the machine there";
}

// What a stranger can send from a source it writes in docker0's subnet,
// 172.17.0.5: each kind of greeting, none of which shows an adapter.
const struct {
  const char* what;
  const char* text;
} Forgeries[] = {
    {"a hello", "corvid-check hello 815 0"},
    {"a reply to the check's hello", "corvid-check reply 4711 0 0A42000B761F 815"},
    {"an adapter hello", "corvid-check adapter-hello 815 0"},
    {"an adapter answer without the adapter hello's number",
     "corvid-check adapter-reply 4711 1 AC110001761F 815"},
};
constexpr unsigned Forged_Reply = 1u << 1;

// Every mix of the forgeries, alone or beside a machine heard both ways on
// eth0, with or without the one answer that shows docker0: the echo of the
// adapter hello out of it. Only that puts a machine on docker0, and with it the
// route and the metric (under Wine both systems' fixes); a machine that also
// answered the check's hello is on eth0 as well, and gets neither. Any other
// machine is listed as heard, answering no adapter greeting.
TEST_F(Hearing, PutsAMachineOnAnAdapterOnlyByTheEchoOfTheAdapterHelloOutOfIt) {
  const auto forged = node_of(address(172, 17, 0, 5));
  const Check_State before = state_;
  for (unsigned mix = 1; mix < 1u << 4; ++mix)
    for (const bool beside_a_peer : {false, true})
      for (const bool echoed : {false, true})
        for (const host::System_Kind kind :
             {host::System_Kind::Linux, host::System_Kind::Wine}) {
          state_ = before;
          state_.system.kind = kind;
          state_.interfaces[0].metric = 10;
          state_.interfaces[1].metric = 25;
          std::string what = beside_a_peer ? "beside a peer:" : "alone:";
          if (beside_a_peer) hear_a_peer_on_eth0();
          for (unsigned k = 0; k < 4; ++k)
            if (mix & 1u << k) {
              take(Forgeries[k].text, forged);
              what += std::string(" ") + Forgeries[k].what + ",";
            }
          if (echoed)
            take("corvid-check adapter-reply 4711 2718281828 AC110001761F 815", forged);
          const std::string text = report();
          SCOPED_TRACE(what + (echoed ? " the echo," : "") + " system " +
                       std::to_string(int(kind)) + ":\n" + text);
          const std::optional<host::Misrouting> found = host::misrouting(state_);
          EXPECT_EQ(found.has_value(), echoed && !(mix & Forged_Reply)) << "a misrouting found";
          if (found) {
            EXPECT_EQ(found->answering->name, "docker0");
          }
          EXPECT_EQ(has(text, "\n    ip route replace 255.255.255.255/32 dev docker0\n"),
                    found.has_value());
          EXPECT_EQ(
              has(text, "\n    netsh interface ipv4 set interface \"docker0\" metric=9\n"),
              found && kind == host::System_Kind::Wine);
          if (!found) {
            EXPECT_FALSE(has(text, "ip route"));
            EXPECT_FALSE(has(text, "metric="));
          }
          const std::string line = line_from(text, "  172.17.0.5 node AC110005761F, ");
          EXPECT_EQ(line.empty(), (mix & 3u) == 0) << "heard by its hello or reply";
          EXPECT_EQ(has(line + "\n", "; answers no adapter greeting (an older check?)\n"),
                    !line.empty() && !echoed)
              << line;
          EXPECT_FALSE(has(line_from(text, "  10.66.0.12 node "), "adapter greeting"));
          if (echoed) continue;
          for (const char* placed : {"is on docker0", "are on docker0", " on docker0,",
                                     "only on docker0", "answered on docker0"})
            EXPECT_FALSE(has(text, placed)) << placed;
        }
}

// A machine's peer line says that it answered no adapter greeting only when no
// answer to an adapter hello came from its address, nor from another under its
// check's token: a machine on the LAN and a VPN answers the adapter hello out
// of docker0 from its address there.
TEST_F(Hearing, TellsOfAMachineThatAnsweredNoAdapterGreeting) {
  const auto lan = node_of(address(10, 66, 0, 12)), docker = node_of(address(172, 17, 0, 12));
  const struct {
    const char* what;
    std::vector<std::pair<const char*, bool>> greetings;  // each from lan or docker0
    bool told;
  } cases[] = {
      {"none answered", {{"corvid-check hello 815 0", true}}, true},
      {"answered at its address",
       {{"corvid-check hello 815 0", true},
        {"corvid-check adapter-reply 4711 3141592653 0A42000B761F 815", true}},
       false},
      {"answered at another, by its token",
       {{"corvid-check hello 815 0", true},
        {"corvid-check adapter-reply 4711 2718281828 AC110001761F 815", false}},
       false},
      {"answered at its address without a token",
       {{"corvid-check hello 815 0", true},
        {"corvid-check adapter-reply 4711 3141592653 0A42000B761F", true}},
       false},
      {"another machine answered at another address",
       {{"corvid-check hello 815 0", true},
        {"corvid-check adapter-reply 4711 2718281828 AC110001761F 816", false}},
       true},
      {"its own adapter hello merely received",
       {{"corvid-check hello 815 0", true}, {"corvid-check adapter-hello 815 0", true}},
       true},
  };
  const Check_State before = state_;
  for (const auto& c : cases) {
    state_ = before;
    for (const auto& [text, from_lan] : c.greetings) take(text, from_lan ? lan : docker);
    const std::string line = line_from(report(), "  10.66.0.12 node 0A42000C761F, ");
    EXPECT_EQ(has(line + "\n", "; answers no adapter greeting (an older check?)\n"), c.told)
        << c.what << ": " << line;
  }
}

// 10.66.0.20 is numbered as eth0's network but is on docker0's: it answers only
// the adapter hello out of docker0, while its own adapter hellos, every 500 ms,
// come from an address that eth0's subnet holds. Its answer says where it is;
// an adapter hello merely received says nothing of that.
TEST_F(Hearing, KeepsTheAdapterOfAnAnswerThroughTheMachinesOwnAdapterHellos) {
  const auto misnumbered = node_of(address(10, 66, 0, 20));
  take("corvid-check hello 815 0", misnumbered);
  take("corvid-check adapter-hello 815 0", misnumbered);
  take("corvid-check adapter-reply 4711 2718281828 AC110001761F 815", misnumbered);
  take("corvid-check adapter-hello 815 1", misnumbered);
  take("corvid-check adapter-hello 815 2", misnumbered);
  const host::Adapter_Hello_Record& hello = state_.adapter_hellos.at(address(10, 66, 0, 20));
  EXPECT_TRUE(hello.answered);
  EXPECT_EQ(hello.adapter, "docker0") << "its adapter hellos took the place of its answer";
  const std::string text = report();
  EXPECT_NE(text.find("\n  numbered as eth0's network, not on it: 10.66.0.20\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nfix: that machine is on another network numbered as eth0's "
                      "(10.66.0.0/24)"),
            std::string::npos)
      << text;
}

// A check that predates the sender's token replies without it. The machine
// of such a check here, on the LAN and on tap0 with no route for broadcasts,
// sends its hellos out of both, and answers ours at its LAN address: one
// machine at two addresses, heard both ways at one of them.
TEST_F(Hearing, KeepsTheMachineItsHelloNamedThroughAnOlderChecksReply) {
  state_.interfaces.push_back(
      {"tap0", address(10, 90, 0, 11), address(255, 255, 255, 0), address(10, 90, 0, 255), {}});
  const auto lan = node_of(address(10, 66, 0, 12));
  take("corvid-check hello 815 0", lan);
  take("corvid-check hello 815 0", node_of(address(10, 90, 0, 12)));
  take("corvid-check reply 4711 1 0A42000B761F", lan);
  const host::Peer_Record& record = state_.peers.at(address(10, 66, 0, 12));
  EXPECT_TRUE(record.heard_by_broadcast && record.heard_directly);
  EXPECT_EQ(record.machine, "815") << "a reply without a sender erased the machine";
  const std::string text = report();
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "PROBLEM: 10.66.0.12 and 10.90.0.12 are one machine")
      << text;
  EXPECT_NE(text.find("\n  one machine at two addresses: 10.66.0.12 and 10.90.0.12\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("heard one way only: "), std::string::npos) << text;
}

TEST_F(Hearing, CountsMalformedGreetingsAndShowsNoneOfTheirBytes) {
  const auto peer = node_of(address(10, 66, 0, 12));
  take("corvid-check hello 815 0", peer);
  take("corvid-check reply 4711 1 ZZZZZZZZZZZZ 815", peer);
  take("corvid-check reply 4711 1 \x1b[2J\x1b[HOK:\x07 815", peer);
  take("a game's own datagram", peer);
  EXPECT_EQ(state_.malformed_greetings, 2u);
  EXPECT_FALSE(state_.peers.at(address(10, 66, 0, 12)).heard_directly);
  const std::string text = report();
  EXPECT_NE(text.find("\ngreetings from other machines ignored as malformed: 2\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// Each machine first heard is announced on the progress stream, as the run
// loop does, but a LAN that forges thousands of them gets as many lines as
// one of nine: the first eight each named, as on the first screen, the
// ninth with the word that no more will be (before, a line for each: 10,001
// on stderr for 10,000 forged machines).
TEST_F(Hearing, AnnouncesTheFirstMachinesHeardAndNoMoreThanTheFirstScreenNames) {
  const auto forged = [](unsigned n) { return address(10, 66, 1 + n / 250, 1 + n % 250); };
  const auto announced = [](unsigned n) {
    return "corvid-host: heard 10.66.1." + std::to_string(n) + ", " + std::to_string(n) +
           (n == 1 ? " machine" : " machines") + " so far";
  };
  const std::string last = announced(9) + "; any more are named in the report alone\n";
  std::string first_eight;
  for (unsigned n = 1; n <= 8; ++n) first_eight += announced(n) + "\n";
  const struct {
    unsigned machines;
    std::string progress;
  } cases[] = {
      {1, announced(1) + "\n"},
      {8, first_eight},
      {9, first_eight + last},
      {10, first_eight + last},
      {10000, first_eight + last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.machines) + " machines");
    state_.peers.clear();
    std::ostringstream progress;
    for (unsigned n = 0; n < c.machines; ++n) {
      const host::Heard heard =
          take("corvid-check hello " + std::to_string(5000 + n) + " 0", node_of(forged(n)));
      if (heard.new_peer) host::announce_heard(forged(n), state_.peers.size(), progress);
    }
    EXPECT_EQ(state_.peers.size(), c.machines);
    const std::string text = progress.str();
    EXPECT_EQ(text.substr(0, c.progress.size()), c.progress);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(c.progress.begin(), c.progress.end(), '\n'))
        << "progress lines";
  }
}

// After the report, as the run loop writes it, a line for each machine first
// heard both ways: its reply, not its hello, makes it so. With --expect it
// says what is still missing, counting those heard before the report; a LAN
// that forges machines gets no more lines than the first screen names, and
// the one that completes those expected.
TEST_F(Hearing, TellsOfEachMachineHeardBothWaysAfterTheReport) {
  const auto forged = [](unsigned n) { return address(10, 66, 1 + n / 250, 1 + n % 250); };
  const auto later = [](unsigned n, const std::string& missing) {
    return "later: 10.66.1." + std::to_string(n) + " heard both ways" + missing + "\n";
  };
  const std::string all = "; every machine expected is heard";
  std::string eight, eight_of_twenty;
  for (unsigned n = 1; n <= 8; ++n) {
    eight += later(n, "");
    eight_of_twenty += later(n, "; " + std::to_string(20 - n) + " more expected");
  }
  const struct {
    const char* what;
    int expected;
    unsigned before;  // heard both ways before the report
    unsigned machines;
    std::string progress;
  } cases[] = {
      {"not told how many", 0, 0, 2, later(1, "") + later(2, "")},
      {"told two", 2, 0, 2, later(1, "; 1 more expected") + later(2, all)},
      {"told two, one heard before", 2, 1, 1, later(2, all)},
      {"told one, two heard", 1, 0, 2, later(1, all) + later(2, all)},
      {"told three, one heard", 3, 0, 1, later(1, "; 2 more expected")},
      {"told three, one heard before", 3, 1, 1, later(2, "; 1 more expected")},
      {"forged", 0, 0, 10000, eight},
      {"forged, told twenty", 20, 0, 10000, eight_of_twenty + later(20, all)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state_.peers.clear();
    state_.expected = c.expected;
    std::ostringstream progress;
    std::size_t heard_later = 0;
    for (unsigned n = 0; n < c.before + c.machines; ++n) {
      const std::string sender = std::to_string(5000 + n);
      const host::Heard hello = take("corvid-check hello " + sender + " 0", node_of(forged(n)));
      EXPECT_FALSE(hello.new_both_ways) << n;
      const host::Heard reply =
          take("corvid-check reply 4711 1 0A42000B761F " + sender, node_of(forged(n)));
      ASSERT_TRUE(reply.new_both_ways) << n;
      ASSERT_FALSE(take("corvid-check reply 4711 0 0A42000B761F " + sender, node_of(forged(n)))
                       .new_both_ways) << "told twice: " << n;
      if (n >= c.before) host::announce_heard_later(forged(n), state_, heard_later, progress);
    }
    EXPECT_EQ(progress.str(), c.progress);
    EXPECT_EQ(heard_later, c.machines) << "machines counted as heard after the report";
  }
}

}  // namespace
