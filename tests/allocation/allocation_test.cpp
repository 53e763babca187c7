// No export allocates: a whole open, listen, send, poll and close cycle of
// the built library on a namespace LAN, with every allocation function of
// this binary counting during each export call. Checked by hand: an export
// given a malloc/free of its own (kept from being optimised away) fails
// NoExportAllocatesAcrossAWholeCycle, naming that export.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvid.h"
#include "counting_allocator.h"
#include "datagrams.h"
#include "lan.h"

namespace {

using lan::Bytes;
using lan::node_of;
using lan::with_kind;

constexpr int Socket_Number = 0x4545;
// Where host 1 hears the datagrams that show the LAN carries traffic.
constexpr std::uint16_t Ready_Port = CORVID_PORT + 1;
constexpr int Ready_Tries = 50;
constexpr int Ready_Wait_Ms = 100;
// Longest wait for each datagram the peer expects; all were sent already.
constexpr int Arrival_Ms = 1000;
constexpr std::size_t Most_Seen = 16;

// A LAN just made drops what is sent before the kernel has brought its links
// up, which it does a moment later, later still under load: the cycle starts
// once a datagram from host 0 has reached host 1, within five seconds.
bool carries_datagrams(const lan::Lan& lan) {
  lan::Peer from(lan.host(0), 0, 0);
  lan::Peer to(lan.host(1), 0, Ready_Port);
  for (int tries = 0; tries < Ready_Tries; ++tries) {
    from.send_to(lan.address_bits(1), Ready_Port, {'?'});
    if (to.receive(Ready_Wait_Ms)) return true;
  }
  return false;
}

// What the peer receives up to and including last, each datagram within
// Arrival_Ms of the one before.
std::vector<lan::Datagram> receive_until(lan::Peer& peer, const Bytes& last) {
  std::vector<lan::Datagram> seen;
  while (seen.size() < Most_Seen) {
    std::optional<lan::Datagram> d = peer.receive(Arrival_Ms);
    if (!d) break;
    seen.push_back(*d);
    if (d->bytes == last) break;
  }
  return seen;
}

class Allocation_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (counting::Not_Counting) GTEST_SKIP() << counting::Not_Counting;
  }

  // Calls an export with counting on and keeps what it made, by name.
  template <typename Call>
  int call(const char* name, Call export_call) {
    long made = 0;
    const int result = counting::during(made, export_call);
    if (made > 0) made_by[name] += made;
    return result;
  }

  // Polls until a packet is delivered, within a second; only the polls count.
  bool poll_delivered() {
    for (int tries = 0; tries < 1000; ++tries) {
      if (call("_IPX_Get_Outstanding_Buffer95",
               [this] { return corvid_get_outstanding_buffer(buffer); }) == 1)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::string data_hex(std::size_t length) const {
    return lan::hex(buffer + CORVID_HEADER_SIZE, length);
  }
  std::string source_node_hex() const { return lan::hex(buffer + 22, 6); }

  std::map<std::string, long> made_by;
  unsigned char buffer[CORVID_BUFFER_SIZE] = {};
};

std::string made_text(const std::map<std::string, long>& made_by) {
  std::string text;
  for (const auto& [name, made] : made_by)
    text += name + " made " + std::to_string(made) + " allocation calls; ";
  return text;
}

// The counting reaches into the shared libraries an export might call: the
// C library's strdup, and the C++ library's operator new called by name,
// which no compiler may leave out.
TEST(Counting_Allocator, SeesAllocationsMadeInsideSharedLibraries) {
  if (counting::Not_Counting) GTEST_SKIP() << counting::Not_Counting;
  long made = 0;
  counting::during(made, [] {
    std::free(strdup("corvid"));
    return 0;
  });
  EXPECT_EQ(made, 2);
  counting::during(made, [] {
    ::operator delete(::operator new(64));
    return 0;
  });
  EXPECT_EQ(made, 2);
  counting::during(made, [] { return 0; });
  EXPECT_EQ(made, 0);
}

TEST_F(Allocation_Test, NoExportAllocatesAcrossAWholeCycle) {
  lan::Lan lan(2);
  ASSERT_TRUE(lan::enter(lan.host(0)) && lan::in_test_namespace());
  lan::Peer other(lan.host(1), 0, CORVID_PORT);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(carries_datagrams(lan)) << "the LAN carried nothing from host 0 to host 1";

  EXPECT_EQ(call("_IPX_Initialise", [] { return corvid_initialise(); }), 1);
  ASSERT_EQ(call("_IPX_Open_Socket95",
                 [] { return corvid_open_socket(Socket_Number); }),
            0);
  EXPECT_EQ(call("_IPX_Get_Connection_Number95",
                 [] { return corvid_get_connection_number(); }),
            1);
  const unsigned char network[4] = {0, 0, 0, 1};
  unsigned char own_node[6] = {};
  EXPECT_EQ(
      call("_IPX_Get_Local_Target95",
           [&] { return corvid_get_local_target(network, 0, 0, own_node); }),
      1);
  ASSERT_EQ(
      call("_IPX_Start_Listening95", [] { return corvid_start_listening(); }),
      1);

  // The broadcast comes back after the probe's echo taught the own address.
  const Bytes hello{'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(call("_IPX_Broadcast_Packet95",
                 [&] { return corvid_broadcast_packet(hello.data(), 5); }),
            1);
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(data_hex(hello.size()), lan::hex(hello));
  EXPECT_EQ(source_node_hex(), lan::hex(own_node, 6));

  const Bytes to_other{'d', 'i', 'r'};
  const Bytes other_node = node_of(lan.address_bits(1));
  EXPECT_EQ(call("_IPX_Send_Packet95",
                 [&] {
                   return corvid_send_packet(0, to_other.data(), 3, 0,
                                             other_node.data());
                 }),
            1);
  std::vector<lan::Datagram> seen = receive_until(other, with_kind(1, to_other));
  ASSERT_GE(seen.size(), 2u)
      << "the peer should see the probe, the broadcast and the send";
  EXPECT_EQ(lan::hex(seen.back().bytes), lan::hex(with_kind(1, to_other)));

  const Bytes reply{'b', 'a', 'c', 'k'};
  other.send_to(lan.address_bits(0), CORVID_PORT, with_kind(1, reply));
  ASSERT_TRUE(poll_delivered());
  EXPECT_EQ(data_hex(reply.size()), lan::hex(reply));
  EXPECT_EQ(source_node_hex(), lan::hex(other_node));

  EXPECT_EQ(call("_IPX_Shut_Down95", [] { return corvid_shut_down(); }), 1);
  EXPECT_EQ(call("_IPX_Close_Socket95",
                 [] { return corvid_close_socket(Socket_Number); }),
            1);
  EXPECT_EQ(call("_IPX_Get_Connection_Number95",
                 [] { return corvid_get_connection_number(); }),
            0);

  EXPECT_TRUE(made_by.empty()) << made_text(made_by);
}

}  // namespace
