// Every call returns at once even when the socket could not be made
// non-blocking: a child process drives the library with the switch made to
// fail by a preloaded library (failing_ioctl.cpp). Were any call to wait on
// the network, the child would hang; the bound below only catches that, so
// it is generous: a run that passes ends long before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "corvid.h"
#include "datagrams.h"
#include "inside_lan.h"

extern char** environ;

namespace {

constexpr int Hang_Bound_Ms = 60000;

struct Child_Run {
  std::string output;
  bool hung = false;
  int status = -1;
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

// Reads the child's output until it ends or the bound passes; on a hang the
// child is killed.
Child_Run run_child(const std::string& mode, const std::string& other_address) {
  Child_Run run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<std::string> variables = child_environment();
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = BLOCKING_CHILD, how = mode, address = other_address;
  char* argv[] = {program.data(), how.data(), address.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, BLOCKING_CHILD, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Hang_Bound_Ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd readable{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1) {
      run.hung = true;
      kill(pid, SIGKILL);
      break;
    }
    char chunk[512];
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    run.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(out[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

TEST(Blocking_Socket, EveryCallReturnsAtOnceWhenTheNonBlockingSwitchFailed) {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  lan::Lan& network = lan::process_lan();
  lan::Peer observer(network.host(1), 0, CORVID_PORT);
  ASSERT_TRUE(observer.ok());

  const Child_Run run = run_child("calls", network.address(1));
  ASSERT_FALSE(run.hung) << "a call waited on the network; the child printed:\n"
                         << run.output;
  EXPECT_EQ(run.output,
            "open 0\nblocking 1\nlisten 1\npoll-probe 0\npoll-empty 0\n"
            "broadcast 1\nsend 1\npoll-broadcast 1\npoll-empty 0\nclose 1\n"
            "poll-closed 0\ndone\n");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "child status " << run.status;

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
                           << run.output;
    if (run.hung) continue;
    EXPECT_EQ(run.output,
              "open 0\nblocking 1\nlisten 1\nburst 64\nfull 1\nclose 1\ndone\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "child status " << run.status;
  }
}

}  // namespace
