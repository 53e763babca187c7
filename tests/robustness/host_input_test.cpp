// The host's arguments at and past their limits, and what each puts on the
// wire, as a raw peer on host 1 sees it. Lengths and nodes that the
// behaviour tests already send (tests/behaviour/sending_test.cpp) are not
// repeated; what is new here is that host data is exactly as long as the
// host says, so under AddressSanitizer a read past it stops the test.
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "corvid.h"
#include "endpoint_fixture.h"

namespace {

enum class Call { Broadcast, Send };

constexpr int Silence_Ms = 200;

class Host_Input : public Endpoint_Test {
 protected:
  lan::Peer wire{lan::process_lan().host(1), 0, CORVID_PORT};

  Bytes peer_node(unsigned char tail0, unsigned char tail1) {
    Bytes node = node_of(lan::process_lan().address_bits(1));
    node[4] = tail0;
    node[5] = tail1;
    return node;
  }

  // Host data of exactly length bytes; one byte when the length is one no
  // call may read.
  static std::unique_ptr<fake::Guarded_Buffer> host_data(int length) {
    const bool fits = length >= 0 && length <= 65535;
    auto data = std::make_unique<fake::Guarded_Buffer>(fits ? length : 1);
    for (int i = 0; fits && i < length; ++i)
      data->data()[i] = static_cast<unsigned char>(i * 13 + 5);
    return data;
  }
};

struct Input_Case {
  const char* what;
  Call call;
  Bytes node;  // for Send
  int length;
  bool null_data;
  bool on_wire;    // host 1 sees it
  bool delivered;  // this machine's own poll hands it over
};

TEST_F(Host_Input, EachLengthAndNodeSendsWhatTheRulesSay) {
  const Bytes none;
  const Input_Case cases[] = {
      {"broadcast of 1", Call::Broadcast, none, 1, false, true, true},
      {"broadcast of 2017, the most a receiver takes", Call::Broadcast, none, 2017, false, true, true},
      {"broadcast of 2018, sent though receivers drop it", Call::Broadcast, none, 2018, false, true, false},
      {"broadcast of 2048", Call::Broadcast, none, 2048, false, false, false},
      {"broadcast of INT_MAX", Call::Broadcast, none, INT_MAX, false, false, false},
      {"broadcast of 0, no data pointer: the kind alone, dropped on arrival", Call::Broadcast, none, 0, true, true, false},
      {"broadcast of -1, no data pointer", Call::Broadcast, none, -1, true, false, false},
      {"send of 0 to a peer", Call::Send, peer_node(0x76, 0x1F), 0, false, true, false},
      {"send of 0 to a peer, no data pointer", Call::Send, peer_node(0x76, 0x1F), 0, true, true, false},
      {"send of 2017 to a peer", Call::Send, peer_node(0x76, 0x1F), 2017, false, true, false},
      {"send of 2048 to a peer", Call::Send, peer_node(0x76, 0x1F), 2048, false, false, false},
      {"send of INT_MIN to a peer", Call::Send, peer_node(0x76, 0x1F), INT_MIN, true, false, false},
      {"peer node with another tail", Call::Send, peer_node(0x00, 0x00), 5, false, true, false},
      {"FF FF FF FF 00 00", Call::Send, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 5, false, false, false},
      {"FF FF FF FF 12 34", Call::Send, {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34}, 5, false, false, false},
      {"self prefix with another tail", Call::Send, {0, 0, 0, 0x1F, 0xAB, 0xCD}, 5, false, false, true},
      {"self node, 2017 bytes", Call::Send, {0, 0, 0, 0x1F, 0x76, 0x1F}, 2017, false, false, true},
      {"self node, 2018 bytes, dropped on arrival", Call::Send, {0, 0, 0, 0x1F, 0x76, 0x1F}, 2018, false, false, false},
      {"node of address 0.0.0.0", Call::Send, {0, 0, 0, 0, 0x76, 0x1F}, 5, false, false, false},
  };
  ASSERT_TRUE(wire.ok());
  ASSERT_NO_FATAL_FAILURE(open_and_learn());
  wire.receive_all(Silence_Ms);
  for (const Input_Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto data = host_data(c.length);
    const void* pointer = c.null_data ? nullptr : data->data();
    const int result = c.call == Call::Broadcast
                           ? corvid_broadcast_packet(pointer, c.length)
                           : corvid_send_packet(0, pointer, c.length, 0, c.node.data());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(data->overrun(), "");

    // What would go out: only rows that send anything look at it.
    const std::size_t sent =
        c.null_data || c.length <= 0 ? 0 : std::min<std::size_t>(c.length, data->size());
    Bytes expected(data->data(), data->data() + sent);
    expected.insert(expected.begin(), c.call == Call::Broadcast ? 0 : 1);
    std::optional<lan::Datagram> seen = wire.receive(c.on_wire ? 1000 : Silence_Ms);
    if (c.on_wire) {
      ASSERT_TRUE(seen) << "nothing on the wire";
      EXPECT_EQ(lan::hex(seen->bytes), lan::hex(expected));
      seen = wire.receive(Silence_Ms);
    }
    EXPECT_FALSE(seen) << "on the wire: " << lan::hex(seen->bytes);

    const int delivered = poll_next(c.delivered ? 1000 : Silence_Ms);
    EXPECT_EQ(delivered, c.delivered ? 1 : 0) << "on this machine";
    if (c.delivered && delivered == 1) {
      EXPECT_EQ(lan::hex(buffer.data() + 22, 6), "00 00 00 1F 76 1F");
      EXPECT_EQ(lan::hex(buffer.data() + 30, expected.size() - 1),
                lan::hex(expected.data() + 1, expected.size() - 1));
    }
    EXPECT_EQ(poll_next(0), 0) << "a second copy on this machine";
  }
}

TEST_F(Host_Input, OnlyTheLow16BitsOfTheSocketNumberReachTheHeader) {
  const struct {
    int socket_number;
    const char* bytes;  // as at offsets 16 and 28
  } cases[] = {
      {INT_MIN, "00 00"},
      {INT_MAX, "FF FF"},
      {0x00010000, "00 00"},
      {static_cast<int>(0xFFFF1234u), "34 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.socket_number);
    ASSERT_NO_FATAL_FAILURE(open_and_learn(c.socket_number));
    ASSERT_EQ(corvid_broadcast_packet("s", 1), 1);
    ASSERT_EQ(poll_next(1000), 1);
    EXPECT_EQ(lan::hex(buffer.data() + 16, 2), c.bytes);
    EXPECT_EQ(lan::hex(buffer.data() + 28, 2), c.bytes);
    corvid_close_socket(0);
  }
}

}  // namespace
