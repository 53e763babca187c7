#include "fault_fixture.h"

void Fault_Test::SetUp() {
  ASSERT_TRUE(wire.ok());
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(start(i));
  // Takes the probes' echoes, so that every host knows its address.
  for (int i = 0; i < 3; ++i) expect(i, "poll 300", "poll 0");
  wire.receive_all(100);
}

void Fault_Test::ip_in(int i, const std::string& command) {
  ASSERT_EQ(lan::run("ip -n " + name(i) + " " + command), 0) << command;
}

void Fault_Test::expect_delivered(int i, const std::string& data,
                                  const std::string& from,
                                  const std::string& to) {
  const Answer got = poll(i);
  ASSERT_TRUE(got.delivered()) << "host " << i << ": " << got.line;
  EXPECT_EQ(got["data"], data) << "host " << i;
  EXPECT_EQ(got["src_node"], from) << "host " << i;
  EXPECT_EQ(got["dest_node"], to) << "host " << i;
}

void Fault_Test::expect_nothing_on_the_wire(const std::string& when) {
  for (int i = 1; i < 3; ++i) expect(i, "poll 300", "poll 0");
  const std::optional<lan::Datagram> seen = wire.receive(100);
  EXPECT_FALSE(seen) << when << ": " << lan::dotted(seen->sender) << " sent "
                     << lan::hex(seen->bytes);
}

void Fault_Test::await_queued(int i) {
  ASSERT_TRUE(wait_until([&] { return udp_bytes_queued(name(i), CORVID_PORT) > 0; }))
      << "nothing arrived for host " << i;
}
