// Listening and sending, checked on the wire by an observer on host 1.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "corvid.h"
#include "endpoint_fixture.h"
#include "frame/endpoint_state.h"

namespace {

const std::uint32_t Broadcast = lan::ipv4("255.255.255.255");

class Sending : public Endpoint_Test {
 protected:
  lan::Peer observer{lan::process_lan().host(1), 0, CORVID_PORT};

  void expect_silence(const char* what) {
    std::optional<lan::Datagram> d = observer.receive(200);
    EXPECT_FALSE(d) << what << ": observer got " << lan::hex(d->bytes);
  }
};

TEST_F(Sending, ListenWithoutSocketFailsAndSendsNothing) {
  EXPECT_EQ(corvid_start_listening(), 0);
  expect_silence("listen without a socket");
}

TEST_F(Sending, ListenBindsTheTransportPortAndBroadcastsOneProbe) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  std::optional<lan::Datagram> probe = observer.receive();
  ASSERT_TRUE(probe);
  EXPECT_EQ(lan::hex(probe->bytes), lan::hex(probe_of(endpoint.instance_id)));
  EXPECT_EQ(probe->destination, Broadcast);
  EXPECT_EQ(probe->sender, this_host());
  EXPECT_EQ(probe->sender_port, 8054);
  expect_silence("after the probe");
}

TEST_F(Sending, BindIsRefusedWhenAlreadyBoundOrPortHeld) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  ASSERT_TRUE(observer.receive());
  EXPECT_EQ(corvid_start_listening(), 0) << "second listen on one socket";
  corvid_close_socket(0);

  ASSERT_EQ(corvid_open_socket(1), 0);
  corvid_broadcast_packet("x", 1);
  ASSERT_TRUE(observer.receive());
  EXPECT_EQ(corvid_start_listening(), 0) << "a send before listening took a port";
  corvid_close_socket(0);

  lan::Peer holder{lan::process_lan().host(0), 0, CORVID_PORT};
  ASSERT_TRUE(holder.ok());
  ASSERT_EQ(corvid_open_socket(1), 0);
  EXPECT_EQ(corvid_start_listening(), 0) << "port held by another program";
  expect_silence("refused listen");
}

TEST_F(Sending, DataGoesOutWholeBehindItsKind) {
  struct {
    const char* what;
    bool broadcast;
    std::size_t length;
  } cases[] = {
      {"empty broadcast", true, 0},       {"broadcast of 64", true, 64},
      {"broadcast of 2047", true, 2047},  {"directed 1 byte", false, 1},
      {"directed 512", false, 512},       {"directed 2018", false, 2018},
      {"directed 2047", false, 2047},
  };
  ASSERT_EQ(corvid_open_socket(1), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  ASSERT_TRUE(observer.receive());
  const Bytes node = node_of(other_host());
  for (const auto& c : cases) {
    const Bytes data = pattern(c.length, static_cast<unsigned char>(c.length));
    const int length = static_cast<int>(c.length);
    if (c.broadcast)
      EXPECT_EQ(corvid_broadcast_packet(data.data(), length), 1) << c.what;
    else
      EXPECT_EQ(corvid_send_packet(0, data.data(), length, 0, node.data()), 1) << c.what;
    std::optional<lan::Datagram> d = observer.receive();
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(lan::hex(d->bytes), lan::hex(with_kind(c.broadcast ? 0 : 1, data)))
        << c.what;
    EXPECT_EQ(d->destination, c.broadcast ? Broadcast : other_host()) << c.what;
    EXPECT_EQ(d->sender_port, 8054) << c.what;
  }
}

TEST_F(Sending, LengthsThatDoNotFitSendNothing) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  ASSERT_TRUE(observer.receive());
  static unsigned char big[4096];
  const Bytes node = node_of(other_host());
  for (int length : {-1, 2048, INT_MAX, INT_MIN}) {
    EXPECT_EQ(corvid_broadcast_packet(big, length), 1) << length;
    EXPECT_EQ(corvid_send_packet(0, big, length, 0, node.data()), 1) << length;
    expect_silence(("length " + std::to_string(length)).c_str());
  }
}

TEST_F(Sending, BroadcastNodeSendsNothing) {
  ASSERT_EQ(corvid_open_socket(1), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  ASSERT_TRUE(observer.receive());
  for (const Bytes& node : {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                            Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x76, 0x1F}}) {
    EXPECT_EQ(corvid_send_packet(0, "x", 1, 0, node.data()), 1);
    expect_silence(lan::hex(node).c_str());
  }
  EXPECT_EQ(poll_next(200), 0) << "nothing came back locally either";
}

TEST_F(Sending, SelfNodeReachesThisMachineOnlyOnceItsAddressIsKnown) {
  const unsigned char self[6] = {0, 0, 0, 0x1F, 0x76, 0x1F};
  ASSERT_EQ(corvid_open_socket(0x4545), 0);
  ASSERT_EQ(corvid_start_listening(), 1);
  steal_next_datagram();  // the probe: the address stays unknown
  ASSERT_EQ(endpoint.own_address, 0u);
  EXPECT_EQ(corvid_send_packet(0, "early", 5, 0, self), 1);
  EXPECT_EQ(poll_next(300), 0) << "a send to 0.0.0.0 must not loop back";
  ASSERT_TRUE(observer.receive());  // the probe
  expect_silence("self before the address is known");
  corvid_close_socket(0);

  open_and_learn();
  ASSERT_TRUE(observer.receive());
  EXPECT_EQ(corvid_send_packet(0, "late", 4, 0, self), 1);
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(lan::hex(buffer.data() + 10, 6), "00 00 00 1F 76 1F");
  EXPECT_EQ(lan::hex(buffer.data() + 22, 6), "00 00 00 1F 76 1F");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data() + 30), 4), "late");
  expect_silence("self after the address is known");
}

TEST_F(Sending, SendsWithoutASocketReturnOne) {
  const Bytes node = node_of(other_host());
  EXPECT_EQ(corvid_broadcast_packet("x", 1), 1);
  EXPECT_EQ(corvid_send_packet(0, "x", 1, 0, node.data()), 1);
  expect_silence("no socket");
}

TEST_F(Sending, LocalTargetIsAlwaysSelf) {
  const unsigned char address[12] = {1, 2, 3, 4, 0xC0, 0xA8, 1, 5, 0x76, 0x1F};
  unsigned char node[8];
  std::memset(node, 0xEE, sizeof node);
  EXPECT_EQ(corvid_get_local_target(address, 0, 0, node), 1);
  EXPECT_EQ(lan::hex(node, 8), "00 00 00 1F 76 1F EE EE");
  EXPECT_EQ(lan::hex(endpoint.network_number, 4), "01 02 03 04");
}

// A library loaded from two files is two instances, each with its own
// endpoint; loaded in the same second, their probes must still differ.
TEST_F(Sending, InstancesLoadedTogetherDrawDifferentIdentifiers) {
  std::uint32_t identifiers[2];
  for (int i = 0; i < 2; ++i) {
    const std::string copy = "/tmp/corvid-instance-" + std::to_string(getpid()) +
                             "-" + std::to_string(i) + ".so";
    ASSERT_EQ(lan::run("cp " CORVID_LIBRARY " " + copy), 0);
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    unlink(copy.c_str());
    ASSERT_TRUE(library) << dlerror();
    auto open = reinterpret_cast<Corvid_Socket_Call>(dlsym(library, "_IPX_Open_Socket95"));
    auto listen = reinterpret_cast<Corvid_No_Arguments>(dlsym(library, "_IPX_Start_Listening95"));
    auto close = reinterpret_cast<Corvid_Socket_Call>(dlsym(library, "_IPX_Close_Socket95"));
    ASSERT_TRUE(open && listen && close);
    ASSERT_EQ(open(1), 0);
    ASSERT_EQ(listen(), 1);
    std::optional<lan::Datagram> probe = observer.receive();
    close(1);
    dlclose(library);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->bytes.size(), 5u);
    std::memcpy(&identifiers[i], probe->bytes.data() + 1, 4);
    EXPECT_EQ(identifiers[i] & 0x80008000u, 0u) << "bits 15 and 31 stay clear";
  }
  EXPECT_NE(identifiers[0], identifiers[1]);
}

}  // namespace
