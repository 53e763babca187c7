// Datagrams that no corvid would send, crafted by a plain UDP socket on
// another host and sent to host 0's port 8054.
#include "lan_fixture.h"
#include "corvid.h"

namespace {


class Raw_Datagram_Test : public Lan_Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(0)); }
  // Host 2 stands for a foreign machine; it runs no corvid.
  lan::Peer foreign{name(2), 0, 0};
};

TEST_F(Raw_Datagram_Test, DropsWhatIsNotDataAndDeliversWhatFollows) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"kind 3", datagram(3, text("three"))},
      {"kind 7", datagram(7, text("seven"))},
      {"kind 128", datagram(128, text("high"))},
      {"kind 255", datagram(255, text("top"))},
      {"broadcast kind alone", {0}},
      {"directed kind alone", {1}},
      {"probe of another machine", {2, 0x11, 0x22, 0x33, 0x44}},
      {"probe cut short", {2, 0x11}},
      {"2019 bytes", datagram(0, pattern(2018))},
      {"65507 bytes", datagram(1, pattern(65506))},
  };
  ASSERT_TRUE(foreign.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    foreign.send_to(address(0), CORVID_PORT, c.bytes);
    const Bytes marker = text(std::string("after ") + c.what);
    foreign.send_to(address(0), CORVID_PORT, datagram(0, marker));
    const Answer got = poll(0);
    ASSERT_TRUE(got.delivered()) << got.line;
    EXPECT_EQ(got["data"], hex_of(marker));
  }
}

TEST_F(Raw_Datagram_Test, DeliversFromOneDataByteUpTo2018Bytes) {
  const struct {
    const char* what;
    unsigned char kind;
    std::size_t data_size;
    std::string length;
    std::string dest_node;
  } cases[] = {
      {"broadcast of one byte", 0, 1, "001F", Broadcast_Node},
      {"directed of one byte", 1, 1, "001F", Self_Node},
      {"broadcast of 2018 bytes", 0, 2017, "07FF", Broadcast_Node},
      {"directed of 2018 bytes", 1, 2017, "07FF", Self_Node},
  };
  ASSERT_TRUE(foreign.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    foreign.send_to(address(0), CORVID_PORT, datagram(c.kind, pattern(c.data_size)));
    const Answer got = poll(0);
    ASSERT_TRUE(got.delivered()) << got.line;
    EXPECT_EQ(got["length"], c.length);
    EXPECT_EQ(got["dest_node"], c.dest_node);
    EXPECT_EQ(got["src_node"], node(2));
    EXPECT_EQ(got["data"], hex_of(pattern(c.data_size)));
  }
}

}  // namespace
