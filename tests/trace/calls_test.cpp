// The tracer's calls against a scripted real library, each line read back
// from the log held in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corvid.h"
#include "fakes.h"
#include "totals.h"
#include "trace_log.h"

namespace {

const unsigned char Written_Node[6] = {0x0A, 0x42, 0x00, 0x0C, 0x76, 0x1F};
int target_result = 0;

// A library's Get_Local_Target that writes the node only when it succeeds.
int CORVID_CALL scripted_target(const unsigned char*, int, int,
                                unsigned char* node) {
  if (target_result == 1) std::memcpy(node, Written_Node, sizeof Written_Node);
  return target_result;
}

// The node is shown only when the call returned 1: a call that failed wrote
// none, and the bytes are whatever the host left in its buffer.
TEST(Trace_Calls, LocalTargetShowsTheNodeOnlyWhenTheCallWroteOne) {
  trace::Real_Calls library{};
  library.get_local_target = scripted_target;
  const std::string call =
      "_IPX_Get_Local_Target95(network=00000005, 0, 0, node) = ";
  const struct {
    const char* what;
    const trace::Real_Calls* library;
    int result;
    std::string line;
  } cases[] = {
      {"the library wrote the node", &library, 1, call + "1 node=0A42000C761F"},
      {"the library failed", &library, 0, call + "0"},
      {"no library", nullptr, 0, call + "0"},
  };
  const unsigned char address[10] = {0, 0, 0, 5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::real_calls = c.library;
    target_result = c.result;
    fake::found_bytes = 0;
    fake::appended.clear();
    fake::set_clock(0);
    ASSERT_TRUE(trace::log_open("corvid-trace.log"));
    unsigned char node[6];
    std::memset(node, 0xEE, sizeof node);
    EXPECT_EQ(corvid_get_local_target(address, 0, 0, node), c.result);
    trace::log_close();
    EXPECT_EQ(fake::appended, "12:00:00.000 [42] " + c.line + "\n");
  }
}

int CORVID_CALL taken(const void*, int) { return 1; }

unsigned char next_source[CORVID_NODE_SIZE];
int next_poll = 0;  // what the next poll returns

// A poll that delivers a packet from next_source, or nothing.
int CORVID_CALL scripted_poll(unsigned char* buffer) {
  if (next_poll != 1) return next_poll;
  std::memset(buffer, 0, CORVID_HEADER_SIZE);
  buffer[CORVID_LENGTH_AT + 1] = CORVID_HEADER_SIZE;
  std::memcpy(buffer + CORVID_SRC_NODE_AT, next_source, CORVID_NODE_SIZE);
  return 1;
}

// The line after the totals: broadcasts and polls, and none of the
// program's own came back. Each step adds to what the session did.
TEST(Trace_Calls, SaysWhenNoneOfTheProgramsOwnBroadcastsCameBack) {
  trace::Real_Calls library{};
  library.broadcast_packet = taken;
  library.get_outstanding_buffer = scripted_poll;
  fake::real_calls = &library;
  const unsigned char self[] = CORVID_SELF_NODE;
  const unsigned char peer[] = {0x0A, 0x42, 0x00, 0x0C, 0x76, 0x1F};
  enum Step { Empty_Poll, Broadcast, From_Peer, From_Self };
  const std::string why =
      ": a firewall may drop UDP port 8054, or the broadcasts leave by "
      "another adapter than the LAN's";
  const struct {
    const char* what;
    Step step;
    int times;
    std::string line;  // "" for none
  } steps[] = {
      {"a poll, nothing broadcast", Empty_Poll, 1, ""},
      {"a broadcast, no poll after it", Broadcast, 1, ""},
      {"nine polls after it: too few to tell, as a probe that quits", Empty_Poll, 9, ""},
      {"a packet from a peer, the tenth poll", From_Peer, 1,
       "none of the program's 1 broadcast came back to it in 10 polls" + why},
      {"another broadcast", Broadcast, 1,
       "none of the program's 2 broadcasts came back to it in 10 polls" + why},
      {"one of its own came back", From_Self, 1, ""},
      {"more broadcasts", Broadcast, 1, ""},
  };
  unsigned char buffer[CORVID_BUFFER_SIZE];
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    fake::found_bytes = 0;
    ASSERT_TRUE(trace::log_open("corvid-trace.log"));
    for (int i = 0; i < s.times; ++i) {
      next_poll = s.step == Empty_Poll ? 0 : 1;
      std::memcpy(next_source, s.step == From_Self ? self : peer, sizeof peer);
      if (s.step == Broadcast)
        corvid_broadcast_packet("hi", 2);
      else
        corvid_get_outstanding_buffer(buffer);
    }
    trace::log_close();
    trace::Line line;
    const bool said = trace::describe_lost_broadcasts(line);
    EXPECT_EQ(said, !s.line.empty());
    EXPECT_EQ(std::string(line.text, line.size), s.line);
  }
  fake::real_calls = nullptr;
}

}  // namespace
