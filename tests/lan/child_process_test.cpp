// A program the host starts, the ordinary way, while corvid's socket is
// open must not take the socket with it: after the host closes and reopens,
// port 8054 is free for it again and packets reach it.
#include "lan_fixture.h"

namespace {

using Child_Process_Test = Lan_Test;

// The programs that start_child runs on each platform.
bool names_a_child(const std::string& line) {
  for (const char* program : {"\"sleep\"", "\"cmd", "\"ping", "\"PING", "\"CMD"})
    if (line.find(program) != std::string::npos) return true;
  return false;
}

// The processes that hold a socket on port 8054 in namespace ns, as ss
// lists them.
std::string holders_of_port(const std::string& ns) {
  const std::string command =
      "ip netns exec " + ns + " ss -uanpH 'sport = :8054' 2>&1";
  std::string text;
  FILE* in = popen(command.c_str(), "r");
  if (!in) return "ss did not run";
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, in)) text += chunk;
  pclose(in);
  return text;
}

// Without the mend the child inherits the socket, the second listen is
// refused (the port is still held), and the packet goes to the child's queue.
TEST_F(Child_Process_Test, ChildThatOutlivesTheSocketDoesNotKeepThePort) {
  ASSERT_NO_FATAL_FAILURE(start(0));
  expect(0, "spawn 4", "spawn 1");
  expect(0, "close", "close 1");
  expect(0, "open 0x4545", "open 0");
  expect(0, "listen", "listen 1");

  const std::string holders = holders_of_port(name(0));
  EXPECT_NE(holders.find(":8054"), std::string::npos) << holders;
  EXPECT_FALSE(names_a_child(holders)) << holders;

  ASSERT_NO_FATAL_FAILURE(start(1));
  const std::string data = hex_of(text("after the reopen"));
  expect(1, "send " + node(0) + " " + data, "send 1");
  // The probes of the two openings may wait in front.
  Answer got = poll(0);
  for (int i = 0; i < 3 && got.line == "poll 0"; ++i) got = poll(0);
  ASSERT_TRUE(got.delivered()) << got.line;
  EXPECT_EQ(got["data"], data);
  EXPECT_EQ(got["src_node"], node(1));
}

}  // namespace
