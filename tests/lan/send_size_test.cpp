// What leaves a host for data of each length, as seen by a plain socket on
// port 8054 of another host: the kind byte, then the data, up to 2047 bytes.
#include "lan_fixture.h"
#include "corvid.h"

namespace {


using Send_Size_Test = Lan_Test;

TEST_F(Send_Size_Test, SendsUpTo2047DataBytesAndNothingLonger) {
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  ASSERT_NO_FATAL_FAILURE(start(0));
  wire.receive_all(200);
  const struct {
    std::string call;  // broadcast, or send to host 2
    std::string data;
    std::optional<Bytes> on_wire;
  } cases[] = {
      {"broadcast", "pattern:2047", datagram(0, pattern(2047))},
      {"broadcast", "pattern:2048", std::nullopt},
      {"broadcast", "-", Bytes{0}},
      {"send", "pattern:2047", datagram(1, pattern(2047))},
      {"send", "pattern:2048", std::nullopt},
      {"send", "-", Bytes{1}},
  };
  const Bytes marker = datagram(0, text("marker"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call + " " + c.data);
    const std::string to = c.call == "send" ? " " + node(2) : "";
    expect(0, c.call + to + " " + c.data, c.call + " 1");
    expect(0, "broadcast " + hex_of(text("marker")), "broadcast 1");
    std::optional<lan::Datagram> got = wire.receive();
    ASSERT_TRUE(got);
    if (c.on_wire) {
      EXPECT_EQ(lan::hex(got->bytes), lan::hex(*c.on_wire));
      got = wire.receive();
      ASSERT_TRUE(got);
    }
    EXPECT_EQ(lan::hex(got->bytes), lan::hex(marker));
  }
}

}  // namespace
