// The tracer's calls against a scripted real library, each line read back
// from the log held in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corvid.h"
#include "fakes.h"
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

}  // namespace
