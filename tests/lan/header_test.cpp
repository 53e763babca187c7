// Every byte of the IPX header in front of delivered data: the receiver's
// socket number and last network number, the length, and fixed fields.
#include "lan_fixture.h"

namespace {

using Header_Test = Lan_Test;

struct Header_Case {
  const char* what;
  int socket;
  std::vector<std::string> networks;  // get-local-target calls, in order
  bool networks_before_open;
  std::string network;  // expected in both network fields
  std::string socket_bytes;
};

void expect_header(const Answer& got, const std::string& length,
                   const std::string& dest_node, const Header_Case& c,
                   const std::string& src_node) {
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["checksum"], "FFFF");
  EXPECT_EQ(got["length"], length);
  EXPECT_EQ(got["control"], "00");
  EXPECT_EQ(got["type"], "04");
  EXPECT_EQ(got["dest_net"], c.network);
  EXPECT_EQ(got["dest_node"], dest_node);
  EXPECT_EQ(got["dest_socket"], c.socket_bytes);
  EXPECT_EQ(got["src_net"], c.network);
  EXPECT_EQ(got["src_node"], src_node);
  EXPECT_EQ(got["src_socket"], c.socket_bytes);
}

TEST_F(Header_Test, CarriesReceiversSocketAndLastNetworkNumber) {
  const Header_Case cases[] = {
      {"no network number given", 0x4545, {}, false, "00000000", "4545"},
      {"last of two network numbers", 0x1234, {"0A0B0C0D", "01020304"}, false,
       "01020304", "3412"},
      {"network number given before open", 0x5000, {"C0A80001"}, true,
       "C0A80001", "0050"},
      {"socket above 16 bits", 0x12345, {"00000001"}, false, "00000001", "4523"},
      {"socket -1", -1, {"FFFFFFFF"}, false, "FFFFFFFF", "FFFF"},
  };
  ASSERT_NO_FATAL_FAILURE(start(1));
  for (const Header_Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(0);
    auto give_networks = [&] {
      for (const std::string& network : c.networks)
        expect(0, "target " + network, "target 1 node=" + Self_Node);
    };
    if (c.networks_before_open) give_networks();
    ASSERT_NO_FATAL_FAILURE(start(0, c.socket));
    if (!c.networks_before_open) give_networks();

    expect(1, "broadcast " + hex_of(text("hello")), "broadcast 1");
    Answer got = poll(0);
    expect_header(got, "0023", Broadcast_Node, c, node(1));
    EXPECT_EQ(got["data"], hex_of(text("hello")));

    expect(1, "send " + node(0) + " pattern:300", "send 1");
    got = poll(0);
    expect_header(got, "014A", Self_Node, c, node(1));
    EXPECT_EQ(got["data"], hex_of(pattern(300)));
  }
}

}  // namespace
