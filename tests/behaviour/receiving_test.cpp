// Polling: delivery behind a synthesized header, own-address learning, and
// what is dropped. A raw peer on host 1 stands for another machine.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "corvid.h"
#include "endpoint_fixture.h"
#include "frame/endpoint_state.h"

namespace {

class Receiving : public Endpoint_Test {
 protected:
  lan::Peer other{lan::process_lan().host(1), 0, 0};

  void from_other(const Bytes& datagram) {
    other.send_to(this_host(), CORVID_PORT, datagram);
  }
  // From a socket of this machine's own, at its address.
  void from_self(const Bytes& datagram) {
    const int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(s, 0);
    const sockaddr_in at = lan::socket_address(this_host(), 0);
    const sockaddr_in to = lan::socket_address(this_host(), CORVID_PORT);
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    close(s);
  }

  // Sends a good packet behind whatever went before and checks that it, and
  // not the earlier datagram, is what the host gets next.
  void expect_next_delivered(const char* what) {
    from_other({1, 'o', 'k'});
    ASSERT_TRUE(poll_delivered()) << what << ": good packet lost";
    EXPECT_EQ(lan::hex(buffer.data() + 30, 2), "6F 6B") << what;
  }
};

TEST_F(Receiving, EmptyPollReturnsZeroAtOnce) {
  EXPECT_EQ(corvid_get_outstanding_buffer(buffer.data()), 0) << "no socket";
  open_and_learn();
  EXPECT_EQ(corvid_get_outstanding_buffer(buffer.data()), 0) << "nothing waiting";
  EXPECT_EQ(buffer.data()[0], 0xAA);
}

TEST_F(Receiving, ForeignPacketsArriveBehindAFullHeader) {
  const unsigned char network[4] = {0x12, 0x34, 0x56, 0x78};
  unsigned char node[6];
  struct {
    const char* what;
    bool set_network;
    unsigned char kind;
    std::size_t length;
    const char* header;
  } cases[] = {
      {"broadcast, no network number yet", false, 0, 100,
       "FF FF 00 82 00 04 00 00 00 00 FF FF FF FF FF FF 45 45 "
       "00 00 00 00 0A 42 00 0C 76 1F 45 45"},
      {"directed, network number given", true, 1, 1,
       "FF FF 00 1F 00 04 12 34 56 78 00 00 00 1F 76 1F 45 45 "
       "12 34 56 78 0A 42 00 0C 76 1F 45 45"},
      {"largest datagram", true, 0, 2017,
       "FF FF 07 FF 00 04 12 34 56 78 FF FF FF FF FF FF 45 45 "
       "12 34 56 78 0A 42 00 0C 76 1F 45 45"},
  };
  endpoint.network_number[0] = endpoint.network_number[1] =
      endpoint.network_number[2] = endpoint.network_number[3] = 0;
  open_and_learn(0x4545);
  for (const auto& c : cases) {
    if (c.set_network) corvid_get_local_target(network, 0, 0, node);
    std::memset(buffer.data(), 0xAA, buffer.size());
    const Bytes data = pattern(c.length, 3);
    from_other(with_kind(c.kind, data));
    ASSERT_TRUE(poll_delivered()) << c.what;
    EXPECT_EQ(header_hex(buffer.data()), c.header) << c.what;
    EXPECT_EQ(lan::hex(buffer.data() + 30, c.length), lan::hex(data)) << c.what;
    if (30 + c.length < buffer.size()) {
      EXPECT_EQ(buffer.data()[30 + c.length], 0xAA)
          << c.what << ": wrote past the datagram";
    }
  }
}

TEST_F(Receiving, DestinationNodeFollowsTheKindNotTheAddress) {
  open_and_learn();
  other.send_to(lan::ipv4("255.255.255.255"), CORVID_PORT, {1, 'd'});
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 10, 6), "00 00 00 1F 76 1F");
  from_other({0, 'b'});
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 10, 6), "FF FF FF FF FF FF");
}

// What comes from 0.0.0.0 is this machine's own (wire.cpp): its broadcasts
// leave from there while its interface has no address. Linux takes a
// broadcast from there off the LAN too, where a machine with root can forge
// one: the host sees it as its own, and its answer goes to itself.
TEST_F(Receiving, ABroadcastFromNoAddressShowsAsThisMachinesOwn) {
  open_and_learn();
  const Bytes forged = with_kind(0, pattern(20, 5));
  ASSERT_TRUE(lan::broadcast_from_no_address(lan::process_lan().host(1), CORVID_PORT, forged));
  ASSERT_TRUE(poll_delivered()) << "the broadcast from 0.0.0.0 did not arrive";
  EXPECT_EQ(lan::hex(buffer.data() + 10, 6), "FF FF FF FF FF FF") << "destination node";
  EXPECT_EQ(lan::hex(buffer.data() + 22, 6), "00 00 00 1F 76 1F") << "source node";
  EXPECT_EQ(lan::hex(buffer.data() + 30, 20), lan::hex(pattern(20, 5)));
  const unsigned char self[6] = CORVID_SELF_NODE;
  ASSERT_EQ(corvid_send_packet(0, "re", 2, 0, self), 1);
  ASSERT_TRUE(poll_delivered()) << "the answer did not come back to this machine";
  EXPECT_EQ(lan::hex(buffer.data() + 30, 2), "72 65");
}

TEST_F(Receiving, OwnBroadcastShowsSelfOnlyOnceTheAddressIsKnown) {
  ASSERT_EQ(corvid_open_socket(0x4545), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  steal_next_datagram();  // the probe's echo is lost
  corvid_broadcast_packet("a", 1);
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 22, 6), lan::hex(node_of(this_host())));
  corvid_close_socket(0);

  open_and_learn();
  corvid_broadcast_packet("b", 1);
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 22, 6), "00 00 00 1F 76 1F");
}

// Another machine that caught the probe's identifier on the wire and sends
// it back is not taken for this one: only an echo from an address of this
// machine's teaches the own address (before, the first that carried the
// identifier did, from wherever it came).
TEST_F(Receiving, OnlyTheFirstMatchingProbeFromThisMachineSetsTheOwnAddress) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  steal_next_datagram();
  const std::uint32_t id = endpoint.instance_id;

  struct {
    const char* what;
    Bytes datagram;
    bool from_this_machine;
    std::uint32_t own_after;
  } steps[] = {
      {"another identifier", probe_of(id ^ 0x00010001), true, 0},
      {"ours, 4 bytes only", Bytes{2, 0, 0, 0}, true, 0},
      {"ours, from another machine", probe_of(id), false, 0},
      {"ours, 10 bytes, from this machine", with_kind(2, Bytes{0, 0, 0, 0, 9, 9, 9, 9, 9}),
       true, this_host()},
      {"ours again, after the address is known", probe_of(id), false, this_host()},
  };
  std::memcpy(steps[1].datagram.data() + 1, &id, 3);
  std::memcpy(steps[3].datagram.data() + 1, &id, 4);
  for (const auto& step : steps) {
    // Stale identifier bytes behind a short probe must not complete it.
    const Bytes stale = probe_of(id);
    std::memcpy(buffer.data() + 29, stale.data(), stale.size());
    if (step.from_this_machine)
      from_self(step.datagram);
    else
      from_other(step.datagram);
    EXPECT_EQ(poll_next(), 0) << step.what << ": a probe is never delivered";
    EXPECT_EQ(endpoint.own_address, step.own_after) << step.what;
    EXPECT_EQ(buffer.data()[0], 0xAA) << step.what << ": header written for a probe";
  }
  from_other({0, 'x'});
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 22, 6), lan::hex(node_of(other_host())))
      << "the machine that carried our identifier counts as itself";
}

// Adapters of this machine's beyond the LAN's, as long as it lives: a /32,
// a /31, and one come up without a carrier yet.
class Own_Adapters {
 public:
  Own_Adapters() {
    lan::process_lan().ip(
        0, {"link add x1 type veth peer name x1p", "link set x1p up", "link set x1 up",
            "address add 10.99.0.1/32 dev x1", "link add x2 type veth peer name x2p",
            "link set x2p up", "link set x2 up", "address add 10.98.0.1/31 dev x2",
            "link add x3 type veth peer name x3p", "link set x3 up",
            "address add 10.97.0.1/24 dev x3"});
  }
  ~Own_Adapters() {
    const std::string ip = "ip -n " + lan::process_lan().host(0) + " link del ";
    lan::run(ip + "x1; " + ip + "x2; " + ip + "x3");
  }
};

// The own address is one that an adapter of this machine's has, compared
// with the system's list exactly; an address is never judged by its place
// in a subnet, which would refuse a /31's or a /32's. Before, a bind was
// the test, and a socket binds to a broadcast or multicast address too: a
// probe caught on the wire and written back with the LAN's broadcast
// address as its source made every machine this one. A forger inside this
// machine writes each source, since the kernel drops the martian ones off
// the wire.
TEST_F(Receiving, TakesAsItsOwnOnlyAnAddressOneOfItsAdaptersHas) {
  const Own_Adapters adapters;
  lan::Forger forger(lan::process_lan().host(0));
  ASSERT_TRUE(forger.ok());
  const struct {
    const char* what;
    std::uint32_t source;
    bool taken;
  } cases[] = {
      {"the LAN's broadcast address", lan::ipv4("10.66.0.255"), false},
      {"the LAN's network address", lan::ipv4("10.66.0.0"), false},
      {"a multicast address", lan::ipv4("224.0.0.1"), false},
      {"the limited broadcast address", lan::ipv4("255.255.255.255"), false},
      {"loopback, this machine's", lan::ipv4("127.0.0.1"), false},
      {"another machine's", other_host(), false},
      {"a /32 of another adapter", lan::ipv4("10.99.0.1"), true},
      {"the upper of a /31, where a /24's broadcast address is", lan::ipv4("10.98.0.1"), true},
      {"an adapter's without a carrier", lan::ipv4("10.97.0.1"), true},
      {"this machine's on the LAN", this_host(), true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(corvid_open_socket(1), 0);
    ASSERT_EQ(corvid_start_listening(), 1);
    steal_next_datagram();
    forger.send_from(c.source, this_host(), CORVID_PORT, probe_of(endpoint.instance_id));
    EXPECT_EQ(poll_next(), 0) << c.what;
    EXPECT_EQ(lan::dotted(endpoint.own_address), c.taken ? lan::dotted(c.source) : "0.0.0.0")
        << c.what;
    corvid_close_socket(0);
  }
  // No socket sends from 0.0.0.0 to this machine but one on a machine with
  // no address, by broadcast (No_Route_Test has that echo); a bind took it
  // for this machine's.
  ASSERT_EQ(corvid_open_socket(1), 0);
  EXPECT_FALSE(socket_is_own_address(endpoint.socket_handle, 0));
}

TEST_F(Receiving, DroppedDatagramsLeaveTheHeaderAreaAlone) {
  struct {
    const char* what;
    Bytes datagram;
  } cases[] = {
      {"kind 3", with_kind(3, pattern(10))},
      {"kind 127", with_kind(127, pattern(10))},
      {"kind 255", with_kind(255, pattern(10))},
      {"kind only", {0}},
      {"2019 bytes", with_kind(0, pattern(2018))},
      {"65507 bytes", with_kind(1, pattern(65506))},
  };
  open_and_learn();
  for (const auto& c : cases) {
    std::memset(buffer.data(), 0xAA, buffer.size());
    from_other(c.datagram);
    EXPECT_EQ(poll_next(), 0) << c.what;
    EXPECT_EQ(lan::hex(buffer.data(), 29), lan::hex(Bytes(29, 0xAA))) << c.what;
    expect_next_delivered(c.what);
  }
}

}  // namespace
