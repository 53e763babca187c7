// What greetings from other machines tell a check, without a socket: the
// datagrams a check's socket hands over, taken into its state. Only what
// answers this run's own greetings counts as heard: a reply to another
// run's, to a greeting never sent, or a call merely received says nothing of
// where a machine is, whoever wrote its source address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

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
    sent_.calls = {{3141592653u, "eth0"}, {2718281828u, "docker0"}};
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
      {"another run's call", "corvid-check adapter-reply 999 2718281828 AC110001761F 815"},
      {"a call never sent", "corvid-check adapter-reply 4711 2718281829 AC110001761F 815"},
      {"a call's count, as an older check's",
       "corvid-check adapter-reply 4711 1 AC110001761F 815"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    take(c.text, node_of(address(172, 17, 0, 5)));
    EXPECT_TRUE(state_.peers.empty());
    for (const auto& [at, contact] : state_.contacts) EXPECT_FALSE(contact.answered);
  }
  EXPECT_EQ(state_.malformed_greetings, 0u);
}

// A machine that writes a source address in docker0's subnet is not on
// docker0 for it: its call is answered, but only an answer to a call sent
// out of docker0 would show a machine there, and no route is printed.
TEST_F(Hearing, FindsNobodyOnAnAdapterByACallMerelyReceived) {
  const host::Heard call =
      take("corvid-check adapter-hello 815 7", node_of(address(172, 17, 0, 5)));
  EXPECT_TRUE(call.answer);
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
      << "an answer to the call out of docker0 finds the machine there";
}

// 10.66.0.20 is numbered as eth0's network but is on docker0's: it answers
// only the call out of docker0, while its own calls, every 500 ms, come from
// an address that eth0's subnet holds. Its answer says where it is; a call
// merely received says nothing of that.
TEST_F(Hearing, KeepsTheAdapterOfAnAnswerThroughTheMachinesOwnCalls) {
  const auto misnumbered = node_of(address(10, 66, 0, 20));
  take("corvid-check hello 815 0", misnumbered);
  take("corvid-check adapter-hello 815 0", misnumbered);
  take("corvid-check adapter-reply 4711 2718281828 AC110001761F 815", misnumbered);
  take("corvid-check adapter-hello 815 1", misnumbered);
  take("corvid-check adapter-hello 815 2", misnumbered);
  const host::Contact& contact = state_.contacts.at(address(10, 66, 0, 20));
  EXPECT_TRUE(contact.answered);
  EXPECT_EQ(contact.adapter, "docker0") << "its calls took the place of its answer";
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
