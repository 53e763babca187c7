// Every call returns at once even when the socket could not be made
// non-blocking: a child process drives the library with the switch made to
// fail by a preloaded library (failing_ioctl.cpp). Were any call to wait on
// the network, the child would hang; the bound below only catches that, so
// it is generous: a run that passes ends long before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "corvid.h"
#include "datagrams.h"
#include "inside_lan.h"

extern char** environ;

namespace {

constexpr int Hang_Bound_Ms = 60000;

struct Child_Run {
  std::string output;
  std::string errors;
  bool hung = false;
  int exit = -1;  // -1 when the child did not exit by itself
};

std::vector<std::string> child_environment() {
  std::vector<std::string> variables{"LD_PRELOAD=" FAILING_IOCTL};
  std::string asan = "ASAN_OPTIONS=";
  for (char** v = environ; *v; ++v) {
    const std::string variable = *v;
    if (variable.rfind("LD_PRELOAD=", 0) == 0) continue;
    if (variable.rfind("ASAN_OPTIONS=", 0) == 0) asan = variable + ":";
    else variables.push_back(variable);
  }
  // The sanitizer runtime must otherwise be first among the libraries.
  variables.push_back(asan + "verify_asan_link_order=0");
  return variables;
}

// Reads the child's output until it ends or the bound passes; a child that
// hangs is stopped.
Child_Run run_child(const std::string& mode, const std::string& other_address) {
  lan::Child_Setup setup;
  setup.environment = child_environment();
  lan::Child_Process child({BLOCKING_CHILD, mode, other_address}, setup);
  Child_Run run;
  run.exit = child.finish(Hang_Bound_Ms);
  run.hung = child.stopped();
  run.output = child.output();
  run.errors = child.errors();
  return run;
}

TEST(Blocking_Socket, EveryCallReturnsAtOnceWhenTheNonBlockingSwitchFailed) {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  lan::Lan& network = lan::process_lan();
  lan::Peer observer(network.host(1), 0, CORVID_PORT);
  ASSERT_TRUE(observer.ok());

  const Child_Run run = run_child("calls", network.address(1));
  ASSERT_FALSE(run.hung) << "a call waited on the network; the child printed:\n"
                         << run.output << run.errors;
  EXPECT_EQ(run.output,
            "open 0\nblocking 1\nlisten 1\npoll-probe 0\npoll-empty 0\n"
            "broadcast 1\nsend 1\npoll-broadcast 1\npoll-empty 0\nclose 1\n"
            "poll-closed 0\ndone\n");
  EXPECT_EQ(run.exit, 0) << "the child's errors:\n" << run.errors;

  // The probe, the broadcast and the directed send all left.
  std::vector<std::string> heard;
  for (const lan::Datagram& d : observer.receive_all()) heard.push_back(lan::hex(d.bytes));
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].substr(0, 2), "02");
  EXPECT_EQ(heard[1], lan::hex(lan::with_kind(0, {'a', 'l', 'l'})));
  EXPECT_EQ(heard[2], lan::hex(lan::with_kind(1, {'o', 'n', 'e'})));
}

// Host 0's eth0 behind a queue that lets about a datagram out every 17 s
// and holds all it is given, so that the socket's send buffer fills; and,
// for the fallback, no default route. Both are undone however the test ends.
class Slow_Link {
 public:
  Slow_Link(const std::string& host, bool with_route)
      : host_(host), with_route_(with_route) {
    queued_ = lan::run("tc -n " + host_ +
                       " qdisc add dev eth0 root tbf rate 1kbit burst 4kb"
                       " limit 1mb") == 0;
    if (!with_route)
      route_dropped_ = lan::run("ip -n " + host_ + " route del default") == 0;
  }
  ~Slow_Link() {
    if (queued_) lan::run("tc -n " + host_ + " qdisc del dev eth0 root");
    if (route_dropped_)
      lan::run("ip -n " + host_ + " route add default dev eth0");
  }
  bool ok() const { return queued_ && (with_route_ || route_dropped_); }

 private:
  std::string host_;
  bool with_route_;
  bool queued_ = false;
  bool route_dropped_ = false;
};

// A send that would wait for room in the send buffer returns at once, by
// the system's route and by the fallback that names each interface.
TEST(Blocking_Socket, SendsReturnAtOnceWhenTheSendBufferIsFull) {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  lan::Lan& network = lan::process_lan();
  struct {
    const char* what;
    bool with_route;
  } cases[] = {
      {"sent by the route", true},
      {"sent out of each interface, without a default route", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Slow_Link link(network.host(0), c.with_route);
    ASSERT_TRUE(link.ok()) << "cannot slow eth0 down or drop the default route";
    const Child_Run run = run_child("burst", network.address(1));
    EXPECT_FALSE(run.hung) << "a send waited for room; the child printed:\n"
                           << run.output << run.errors;
    if (run.hung) continue;
    EXPECT_EQ(run.output,
              "open 0\nblocking 1\nlisten 1\nburst 64\nfull 1\nclose 1\ndone\n");
    EXPECT_EQ(run.exit, 0) << "the child's errors:\n" << run.errors;
  }
}

}  // namespace
