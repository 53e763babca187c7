// How corvid-host starts: without arguments from a console, as a double-click
// on corvid-host.exe starts it, it checks the LAN and waits for Enter before
// its window closes; from a pipe it reads commands; --version names it,
// --help explains it, and a command line that means nothing is refused.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "corvid.h"
#include "lan.h"
#include "lan_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A child whose standard input is a terminal, as a console gives it; its
// output and errors go to a pipe. Every wait is bounded.
class Console_Child {
 public:
  explicit Console_Child(const std::vector<std::string>& command) {
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int out[2];
    if (terminal_ < 0 || grantpt(terminal_) || unlockpt(terminal_) || pipe2(out, O_CLOEXEC))
      throw std::runtime_error("cannot make a terminal for corvid-host");
    const std::string side = ptsname(terminal_);
    child_ = fork();
    if (child_ == 0) {
      const int input = open(side.c_str(), O_RDWR | O_NOCTTY);
      dup2(input, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
  }

  ~Console_Child() {
    if (child_ > 0 && wait_exit(0) == -1) {
      kill(child_, SIGTERM);
      waitpid(child_, nullptr, 0);
    }
    close(output_);
    close(terminal_);
  }

  // Reads output until it holds text; false if it did not within timeout_ms.
  bool wait_for(const std::string& text, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_text_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The exit status; -1 while it still runs after timeout_ms.
  int wait_exit(int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      read_some(50);
    } while (Clock::now() < end);
    return -1;
  }

  const std::string& output() const { return output_text_; }

 private:
  // Also drains what the terminal echoes, so that the child never blocks on
  // it. False when the output has ended.
  bool read_some(int timeout_ms) {
    pollfd fds[] = {{output_, POLLIN, 0}, {terminal_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return true;
    char chunk[4096];
    if (fds[1].revents & POLLIN) (void)!read(terminal_, chunk, sizeof chunk);
    if (!(fds[0].revents & (POLLIN | POLLHUP))) return true;
    const ssize_t n = read(output_, chunk, sizeof chunk);
    for (ssize_t i = 0; i < n; ++i)
      if (chunk[i] != '\r') output_text_ += chunk[i];
    return n > 0;
  }

  pid_t child_ = -1;
  int terminal_ = -1;
  int output_ = -1;
  std::string output_text_;
};

class Corvid_Host_Start_Test : public Lan_Test {
 protected:
  // Host 1 checks beside the console's host 0.
  Corvid_Host_Start_Test() : Lan_Test(2) {}

  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // A tool on host 0 for each case, all started at once, since Wine takes a
  // while to start each.
  template <typename Case, typename Arguments>
  std::vector<std::unique_ptr<Host_Process>> started(const std::vector<Case>& cases,
                                                     Arguments arguments_of) {
    std::vector<std::unique_ptr<Host_Process>> tools;
    for (const Case& c : cases)
      tools.push_back(std::make_unique<Host_Process>(
          tool_command(platform_of(0), name(0), arguments_of(c))));
    return tools;
  }
};

// Only a hang goes past it: the default check waits 30 s at most.
constexpr int Start_And_Check_Ms = 60000;
constexpr int Default_Check_Ms = 30000;

// The default window, without --seconds: with a second machine checking too,
// both end by themselves once they have heard each other, long before it.
// Then the window goes on answering until Enter frees the port, and waits
// for Enter once more with the report still in it.
TEST_F(Corvid_Host_Start_Test, OnAConsoleChecksTheLanAnswersAndWaitsForEnter) {
  Host_Process other(tool_command(platform_of(1), name(1),
                                  {"--check", built_library(platform_of(1))}));
  Console_Child tool(tool_command(platform_of(0), name(0), {}));
  ASSERT_TRUE(tool.wait_for("corvid-host: still answering the other machines' checks for up "
                            "to 120 s", Start_And_Check_Ms)) << tool.output();
  const std::string shown = tool.output();
  EXPECT_TRUE(has(shown, "corvid-host: checking for up to 30 s; ")) << shown;
  EXPECT_TRUE(has(shown, "corvid-host: heard " + lan_.address(1) + ", 1 machine so far\n"))
      << shown;
  EXPECT_TRUE(has(shown, "\nOK: this machine and 1 other hear each other both ways\n"
                         "  this machine: " + lan_.address(0) + " (eth0)\n"
                         "  heard both ways: " + lan_.address(1) + "\n")) << shown;
  EXPECT_TRUE(has(shown, "own address learnt: " + lan_.address(0) + " ")) << shown;
  EXPECT_TRUE(has(shown, "\n  " + lan_.address(1) + " node " + node(1)) &&
              has(shown, ", heard by broadcast and directly from ")) << shown;
  // The window's end says what the exit code means.
  EXPECT_TRUE(has(shown, "\nexit code 0: every machine heard hears this one both ways\n"))
      << shown;
  const std::size_t at = shown.find("details (corvid LAN check, ");
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_LT(std::stoll(shown.substr(at + 27)), Default_Check_Ms) << shown;
  EXPECT_FALSE(has(shown, "Press Enter to close.")) << shown;
  ASSERT_NO_FATAL_FAILURE(tool.type("\r"));
  ASSERT_TRUE(tool.wait_for("corvid-host: port 8054 is free: start the game now",
                            Start_And_Check_Ms)) << tool.output();
  ASSERT_TRUE(tool.wait_for("Press Enter to close.", Start_And_Check_Ms)) << tool.output();
  // While the window waits to be read, the game can have the port.
  EXPECT_TRUE(lan::Peer(name(0), 0, CORVID_PORT).ok()) << "the check still holds port 8054";
  EXPECT_EQ(tool.wait_exit(500), -1) << "it did not wait:\n" << tool.output();
  ASSERT_NO_FATAL_FAILURE(tool.type("\r"));
  EXPECT_EQ(tool.wait_exit(Start_And_Check_Ms), 0) << tool.output();
  EXPECT_EQ(other.finish(Start_And_Check_Ms), 0) << other.output();
  // Heard both ways before the report, the other is told of there alone.
  EXPECT_FALSE(has(tool.output(), "later:")) << tool.output();
}

// Alone when it reports, the window says nobody was heard. A friend who
// starts after the report while his firewall drops UDP 8054 coming in is
// heard one way only, and the window says no more of him than that; once he
// has let it through and starts again, he is heard both ways, and a line of
// its own says so below the report, as its verdict does not. It is no new
// verdict: the exit code, and the report's line that tells it, stay the
// report's. Before, the window said only "heard" of the friend, whose own
// check said OK.
TEST_F(Corvid_Host_Start_Test, OnAConsoleTellsOfAFriendHeardBothWaysAfterItsReport) {
  Console_Child tool(tool_command(platform_of(0), name(0), {}));
  ASSERT_TRUE(tool.wait_for("corvid-host: still answering the other machines' checks",
                            Default_Check_Ms + Start_And_Check_Ms)) << tool.output();
  const std::string report = tool.output();
  EXPECT_TRUE(has(report, "\nPROBLEM: no other machine heard")) << report;
  EXPECT_TRUE(has(report, "\nexit code 5: no other machine was heard\n")) << report;
  const auto friend_check = [&](const std::string& seconds) {
    return tool_command(platform_of(1), name(1),
                        {"--check", "--seconds", seconds, built_library(platform_of(1))});
  };

  const std::string drop_inbound = "nft 'add table inet corvid_t; add chain inet corvid_t "
                                   "input { type filter hook input priority 0; }; add rule "
                                   "inet corvid_t input udp dport 8054 drop'";
  ASSERT_EQ(lan::run("ip netns exec " + name(1) + " " + drop_inbound), 0);
  {
    Host_Process one_way(friend_check("3"));
    ASSERT_TRUE(tool.wait_for("corvid-host: heard " + lan_.address(1) + ", 1 machine so far\n",
                              Start_And_Check_Ms)) << tool.output();
    EXPECT_NE(one_way.finish(Start_And_Check_Ms), 0) << one_way.output();
  }
  EXPECT_FALSE(has(tool.output(), "later:")) << "heard one way only:\n" << tool.output();
  ASSERT_EQ(lan::run("ip netns exec " + name(1) + " nft delete table inet corvid_t"), 0);

  Host_Process both_ways(friend_check("30"));
  const std::string later = "\nlater: " + lan_.address(1) + " heard both ways\n";
  ASSERT_TRUE(tool.wait_for(later, Start_And_Check_Ms)) << tool.output();
  EXPECT_EQ(both_ways.finish(Start_And_Check_Ms), 0) << both_ways.output();
  ASSERT_NO_FATAL_FAILURE(tool.type("\r"));
  ASSERT_TRUE(tool.wait_for("Press Enter to close.", Start_And_Check_Ms)) << tool.output();
  ASSERT_NO_FATAL_FAILURE(tool.type("\r"));
  EXPECT_EQ(tool.wait_exit(Start_And_Check_Ms), 5) << tool.output();
  const std::string shown = tool.output();
  const std::string after = shown.substr(report.size());
  EXPECT_FALSE(has(after, "exit code") || has(after, "OK:") || has(after, "PROBLEM:"))
      << "a second verdict after the report:\n" << shown;
  EXPECT_EQ(shown.find(later), shown.rfind(later)) << "told twice:\n" << shown;
}

TEST_F(Corvid_Host_Start_Test, FromAPipeReadsCommands) {
  Host_Process tool(tool_command(platform_of(0), name(0), {}));
  EXPECT_EQ(tool.ask("connection", Start_And_Check_Ms), "connection 0");
  EXPECT_EQ(tool.finish(Start_And_Check_Ms), 0);
  EXPECT_EQ(tool.output(), "");
}

TEST_F(Corvid_Host_Start_Test, VersionNamesTheToolAndTheProjectVersion) {
  Host_Process tool(tool_command(platform_of(0), name(0), {"--version"}));
  EXPECT_EQ(tool.finish(Start_And_Check_Ms), 0);
  EXPECT_EQ(tool.output(), std::string("corvid-host ") + CORVID_VERSION + "\n");
}

// On standard output, from its first line to its last; what it tells is in
// the tool's table of texts (tests/host/options_test.cpp).
TEST_F(Corvid_Host_Start_Test, HelpTellsTheModesTheCommandsAndTheExitCodes) {
  const std::vector<std::string> told = {
      "usage: corvid-host [--check [--seconds N] [--expect N] [--answer-after N]\n"
      "                   [--start-on-input]] [LIBRARY]\n",
      "\n  5  no other machine heard\n"};
  const std::vector<std::string> askings = {"--help", "-h", "/?"};
  const auto tools = started(askings, [](const std::string& asking) {
    return std::vector<std::string>{asking};
  });
  for (std::size_t i = 0; i < askings.size(); ++i) {
    Host_Process& tool = *tools[i];
    EXPECT_EQ(tool.finish(Start_And_Check_Ms), 0) << askings[i];
    for (const std::string& part : told)
      EXPECT_TRUE(has(tool.output(), part)) << askings[i] << ": no " << part << " in\n"
                                            << tool.output();
    EXPECT_EQ(tool.errors(), "") << askings[i];
  }
}

// Refused with the reason and the usage on standard error, before any
// library is loaded; every reason is in the tool's options table
// (tests/host/options_test.cpp).
TEST_F(Corvid_Host_Start_Test, RefusesACommandLineThatMeansNothing) {
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {{"--check", "--seconds", "3601"},
       "--seconds needs a whole number of seconds from 1 to 3600, not 3601"},
      {{"one.so", "two.so"}, "one library only, not one.so and two.so"},
  };
  const auto tools = started(std::vector<std::vector<std::string>>{cases[0].arguments,
                                                                   cases[1].arguments},
                             [](const std::vector<std::string>& c) { return c; });
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const auto& c = cases[i];
    Host_Process& tool = *tools[i];
    EXPECT_EQ(tool.finish(Start_And_Check_Ms), 2) << c.reason;
    EXPECT_EQ(tool.output(), "") << c.reason;
    EXPECT_TRUE(has(tool.errors(), "corvid-host: " + c.reason + "\nusage: corvid-host "))
        << tool.errors();
  }
}

}  // namespace
