// corvid-host --check on namespace LANs: machines that hear each other, one
// whose firewall drops inbound UDP 8054, also checked without root, one whose
// firewall drops it outbound, one whose broadcasts leave by the wrong
// interface, one whose port is held,
// one whose port is refused to its user, one that hears its own hello from a
// second address, also one that came up during its check, one alone and one
// with no LAN at all, one under Wine set to report 7 or XP, and one beside
// a check from before the 32-bit call number; the remedies the report
// prints, applied as printed; and the exit code of each.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include "checks.h"
#include "corvid.h"
#include "lan_fixture.h"

namespace {

using Report = Check_Report;

// Exit codes of a check.
constexpr int Passed = 0;
constexpr int Not_Learnt = 1;
constexpr int Partly_Heard = 4;
constexpr int Nobody_Heard = 5;
constexpr int Fewer_Than_Expected = 6;

// The limit of a check that fails somewhere, which waits to its end. Every
// check starts its wait at one cue, once all have loaded, so this is the
// time they have together.
constexpr int Failing_Seconds = 3;
// The limit of one whose machines all hear each other, which ends by itself
// a few seconds after they have; far enough off to show that it did.
constexpr int Passing_Seconds = 20;
constexpr long long Shortest_Check_Ms = 5000;
constexpr long long Settle_Ms = 3000;

// The time the report's details give, -1 without them.
long long duration_ms(const Report& report) {
  std::smatch m;
  static const std::regex details("\ndetails \\(corvid LAN check, ([0-9]+) ms[,)]");
  if (!std::regex_search(report.text, m, details)) return -1;
  return std::stoll(m[1]);
}

// The report's first line, its verdict.
std::string verdict(const Report& report) { return report.text.substr(0, report.text.find('\n')); }

// The report ends with what its exit code means.
void expect_exit_told(const Report& report) {
  EXPECT_NE(report.text.find("\nexit code " + std::to_string(report.status) + ": "),
            std::string::npos) << report.text;
}

// How many times part occurs in text.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A command as a shell in namespace ns runs it, as a user pastes it.
std::string in_namespace(const std::string& ns, const std::string& command) {
  return "ip netns exec " + ns + " sh -c " + lan::sh_quoted(command);
}

using lan::output_of;

// Programs of these names, which do nothing, first on PATH while it lives:
// the tool mentions a firewall front end that is installed.
class Programs_On_Path {
 public:
  explicit Programs_On_Path(const std::vector<std::string>& names) {
    char folder[] = "/tmp/corvid-path-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder");
    folder_ = folder;
    for (const std::string& name : names)
      if (lan::run("printf '#!/bin/sh\\n' >" + folder_ + "/" + name + " && chmod +x " +
                   folder_ + "/" + name) != 0)
        throw std::runtime_error("cannot make " + name);
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    setenv("PATH", (folder_ + ":" + saved_).c_str(), 1);
  }
  ~Programs_On_Path() {
    setenv("PATH", saved_.c_str(), 1);
    lan::run("rm -rf " + folder_);
  }

 private:
  std::string folder_, saved_;
};

// A check's command in a namespace, as nobody, from copies of the tool and
// the library it finds beside itself in a folder of their own, which go when
// this does: nobody may not reach the build (a clone in root's home, of mode
// 700).
class Check_As_Nobody {
 public:
  explicit Check_As_Nobody(std::vector<std::string> command) : command_(std::move(command)) {
    char folder[] = "/tmp/corvid-nobody-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder");
    folder_ = folder;
    // After "ip netns exec NAMESPACE".
    const std::string tool = command_[4];
    if (lan::run("chmod 755 " + folder_ + " && cp " + tool + " " +
                 built_library(Platform::Linux) + " " + folder_ + "/ && chmod 755 " + folder_ +
                 "/*") != 0)
      throw std::runtime_error("cannot copy the tool for nobody");
    command_[4] = folder_ + "/" + tool.substr(tool.rfind('/') + 1);
    command_.insert(command_.begin() + 4,
                    {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  }
  ~Check_As_Nobody() { lan::run("rm -rf " + folder_); }
  Check_As_Nobody(const Check_As_Nobody&) = delete;
  Check_As_Nobody& operator=(const Check_As_Nobody&) = delete;

  const std::vector<std::string>& command() const { return command_; }

 private:
  std::string folder_;
  std::vector<std::string> command_;
};

class Check_Test : public Lan_Test {
 protected:
  explicit Check_Test(int hosts = 3) : Lan_Test(hosts) {}

  // The check's command on each host, with limit seconds.
  std::vector<std::vector<std::string>> check_commands(int seconds) {
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < lan_.hosts(); ++i) {
      std::vector<std::string> arguments = {"--check", "--seconds", std::to_string(seconds)};
      // Host 0 finds the library beside the tool.
      if (i != 0) arguments.push_back(built_library(platform_of(i)));
      commands.push_back(tool_command(platform_of(i), name(i), arguments));
      if (platform_of(i) == Platform::Wine && !wine_version_.empty())
        commands.back().insert(commands.back().begin(),
                               {"env", "CORVID_WINE_VERSION=" + wine_version_});
    }
    return commands;
  }

  // The Windows version that Wine reports to the checks under it (winecfg's,
  // such as win7), set in each one's prefix; Wine's own default, which
  // differs between its releases, when empty.
  std::string wine_version_;

  // Runs the check on every host at once and collects what each printed.
  std::vector<Report> check_all(int seconds = Failing_Seconds) {
    return run_checks(check_commands(seconds), seconds);
  }

  // The report's line about host j, "" when it lists no such peer.
  std::string peer_line(const Report& report, int j) {
    const std::string start = "\n  " + lan_.address(j) + " node " + node(j) + ", ";
    const std::size_t at = report.text.find(start);
    if (at == std::string::npos) return "";
    return report.text.substr(at + 1, report.text.find('\n', at + 1) - at - 1);
  }

  // When the report says peer j came to be heard both ways, -1 if it does not.
  long long both_ways_at_ms(const Report& report, int j) {
    std::smatch m;
    static const std::regex from(" from ([0-9]+) ms on;");
    const std::string line = peer_line(report, j);
    return std::regex_search(line, m, from) ? std::stoll(m[1]) : -1;
  }

  // A check of Passing_Seconds whose machines all hear each other.
  void expect_all_hear_each_other(const std::vector<Report>& reports) {
    for (int i = 0; i < lan_.hosts(); ++i) {
      SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
      EXPECT_EQ(reports[i].status, Passed);
      EXPECT_EQ(verdict(reports[i]), "OK: this machine and " + std::to_string(lan_.hosts() - 1) +
                                         (lan_.hosts() == 2 ? " other" : " others") +
                                         " hear each other both ways");
      expect_exit_told(reports[i]);
      expect_ended_early(reports[i]);
      EXPECT_TRUE(has(reports[i].text, "own address learnt: " + lan_.address(i) + " "));
      EXPECT_FALSE(has(reports[i].text, "warning:"));
      for (int j = 0; j < lan_.hosts(); ++j) {
        if (j == i) continue;
        EXPECT_TRUE(has(peer_line(reports[i], j), ", heard by broadcast and directly"))
            << "peer " << j;
      }
    }
  }

  // Not at its limit, and not before it has waited for machines that start
  // a little later.
  static void expect_ended_early(const Report& report) {
    EXPECT_GE(duration_ms(report), Shortest_Check_Ms);
    EXPECT_LT(duration_ms(report), Passing_Seconds * 1000);
  }

  // A table of its own in host i's namespace whose chain on hook does
  // verdict to UDP port 8054.
  void firewall(int i, const std::string& hook, const std::string& verdict) {
    ASSERT_EQ(lan::run("ip netns exec " + name(i) + " nft 'add table inet corvid; "
                       "add chain inet corvid " + hook + " { type filter hook " + hook +
                       " priority 0; }; add rule inet corvid " + hook +
                       " udp dport 8054 " + verdict + "'"),
              0);
  }

  // Runs each command in host i's namespace, as printed.
  void apply(int i, const std::vector<std::string>& commands) {
    for (const std::string& command : commands)
      ASSERT_EQ(lan::run(in_namespace(name(i), command)), 0) << command;
  }

  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // Host i's next check hello that wire, a socket on the LAN, receives.
  std::optional<lan::Datagram> hello_on(lan::Peer& wire, int i) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      std::optional<lan::Datagram> d = wire.receive(1000);
      if (d && d->sender == address(i) &&
          has(std::string(d->bytes.begin(), d->bytes.end()), "corvid-check hello"))
        return d;
    }
    return std::nullopt;
  }
};

class Check_Four : public Check_Test {
 protected:
  Check_Four() : Check_Test(4) {}
};

class Check_One : public Check_Test {
 protected:
  Check_One() : Check_Test(1) {}
};

class Check_Pair : public Check_Test {
 protected:
  Check_Pair() : Check_Test(2) {}
};

// Host 3 has no default route, as on a LAN of static addresses without a
// gateway: corvid sends its broadcasts out of each interface instead, so it
// takes part like the others.
// Each check ends a few seconds after the last of them was heard both ways,
// long before its limit; the progress names each machine as it is heard, and
// leaves the report to itself.
TEST_F(Check_Four, HostsThatHearEachOtherListEachOther) {
  ASSERT_NO_FATAL_FAILURE(drop_default_route(3));
  const std::vector<Report> reports = check_all(Passing_Seconds);
  for (int i = 0; i < 4; ++i) {
    const Report& r = reports[i];
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + r.text + r.progress);
    EXPECT_EQ(r.status, Passed);
    expect_ended_early(r);
    EXPECT_TRUE(has(r.progress, "corvid-host: checking for up to 20 s; start the check "
                                "on the other machines now\n"));
    EXPECT_FALSE(has(r.text, "corvid-host:"));
    EXPECT_TRUE(has(r.text, " " + lan_.address(i) + "/24 broadcast 10.66.0.255"));
    EXPECT_TRUE(has(r.text, "port 8054: bound\n"));
    // Passed around, a report tells what made it and when.
    EXPECT_TRUE(std::regex_search(
        r.text, std::regex("\ndetails \\(corvid LAN check, [0-9]+ ms, corvid " +
                           std::string(CORVID_VERSION) +
                           ", 20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] UTC\\):\n")));
    EXPECT_TRUE(has(r.text, i < 3 ? "broadcasts leave by: eth0 (" + lan_.address(i) + ")\n"
                                  : "broadcasts leave by: each interface above (no route for "
                                    "255.255.255.255, so corvid sends out of each)\n"));
    EXPECT_TRUE(has(r.text, "\nown address learnt: " + lan_.address(i) +
                                " (this machine's own test packet came back; its broadcasts "
                                "return in "));
    EXPECT_TRUE(has(r.text, "\npeers (other machines heard): 3\n"));
    EXPECT_EQ(verdict(r), "OK: this machine and 3 others hear each other both ways");
    EXPECT_TRUE(has(r.text, "\n  this machine: " + lan_.address(i) + " (eth0)\n"));
    expect_exit_told(r);
    EXPECT_FALSE(has(r.text, "fix"));
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      const std::string line = peer_line(r, j);
      EXPECT_TRUE(has(line, ", heard by broadcast and directly from ")) << line;
      EXPECT_TRUE(has(line, " ms; hears us as " + lan_.address(i) + " (node " + node(i) + ")"))
          << line;
      EXPECT_EQ(count_of(r.progress, "corvid-host: heard " + lan_.address(j) + ", "), 1u) << j;
    }
  }
}

// A machine that starts its check a few seconds after the others keeps them
// waiting: each ends Check_Settle after the last machine it heard came to be
// heard both ways, by the times its report gives.
TEST_F(Check_Test, WaitsForAMachineThatStartsLate) {
  Checks checks = ready_checks(check_commands(Passing_Seconds));
  cue(*checks[0]);
  cue(*checks[1]);
  // Spaces the starts; nothing below depends on how long it took.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  cue(*checks[2]);
  const std::vector<Report> reports = reports_of(checks, Passing_Seconds);
  expect_all_hear_each_other(reports);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
    const long long late = both_ways_at_ms(reports[i], 2);
    ASSERT_GE(late, 0);
    EXPECT_GE(late, both_ways_at_ms(reports[i], 1 - i));
    EXPECT_GE(duration_ms(reports[i]), late + Settle_Ms);
  }
}

// Hosts 0 and 1 check together and go on answering after their reports;
// host 2, a friend who walks over, starts its check apart seconds after
// them, once their reports are out if told to wait for them. Each of the
// first two is stopped as Enter stops it, once it has heard host 2. The
// reports, and the seconds between the starts as this test measured them.
struct Late_Start {
  std::vector<Report> reports;
  long long apart_ms;
};

Late_Start check_with_a_late_friend(std::vector<std::vector<std::string>> commands,
                                    const std::string& late_address, int apart,
                                    bool after_reports) {
  // Longer than any wait below, so that only Enter ends the answering.
  for (int i = 0; i < 2; ++i) commands[i].insert(commands[i].end(), {"--answer-after", "600"});
  Checks checks = ready_checks(commands);
  const auto started = std::chrono::steady_clock::now();
  cue(*checks[0]);
  cue(*checks[1]);
  for (int i = 0; i < 2 && after_reports; ++i) {
    EXPECT_TRUE(checks[i]->wait_for_error("corvid-host: still answering", 120000))
        << checks[i]->errors();
  }
  // Spaces the starts; nothing below depends on how long it took.
  std::this_thread::sleep_until(started + std::chrono::seconds(apart));
  const auto late_start = std::chrono::steady_clock::now();
  cue(*checks[2]);
  Late_Start result{{}, std::chrono::duration_cast<std::chrono::milliseconds>(
                            late_start - started).count()};
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(checks[i]->wait_for_error("corvid-host: heard " + late_address, 120000))
        << checks[i]->errors();
    EXPECT_TRUE(checks[i]->say(""));
  }
  result.reports = reports_of(checks, 30);
  return result;
}

// A friend who starts when the others have reported still hears them both
// ways, as they answer after their reports; their reports, given before it
// started, do not name it; each frees the port at Enter.
TEST_F(Check_Test, AnswersAFriendWhoStartsTenSecondsLaterAfterItsReport) {
  const Late_Start late =
      check_with_a_late_friend(check_commands(Passing_Seconds), lan_.address(2), 10, true);
  const Report& friend_report = late.reports[2];
  SCOPED_TRACE("late friend:\n" + friend_report.text);
  EXPECT_EQ(friend_report.status, Passed);
  for (int j = 0; j < 2; ++j)
    EXPECT_TRUE(has(peer_line(friend_report, j), ", heard by broadcast and directly"));
  EXPECT_GE(late.apart_ms, 10000);
  for (int i = 0; i < 2; ++i) {
    const Report& r = late.reports[i];
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + r.text + r.progress);
    EXPECT_EQ(r.status, Passed);
    EXPECT_EQ(verdict(r), "OK: this machine and 1 other hear each other both ways");
    EXPECT_FALSE(has(r.text, lan_.address(2)));
    // The report came before the friend's start.
    EXPECT_LT(duration_ms(r), late.apart_ms);
    const std::size_t answering = r.progress.find("corvid-host: still answering");
    EXPECT_LT(answering, r.progress.find("corvid-host: heard " + lan_.address(2)));
    EXPECT_TRUE(has(r.progress, "corvid-host: port 8054 is free: start the game now\n"));
  }
}

// Four seconds later the others are still checking: every report names
// every machine, the late one's both ways.
TEST_F(Check_Test, AnswersAFriendWhoStartsFourSecondsLater) {
  const Late_Start late = check_with_a_late_friend(check_commands(Passing_Seconds),
                                                   lan_.address(2), 4, false);
  EXPECT_GE(late.apart_ms, 4000);
  expect_all_hear_each_other(late.reports);
}

// Each check told to expect the two others ends as they settle; one told to
// expect three waits to its limit and says it heard two.
TEST_F(Check_Test, WaitsForTheMachinesExpectedAndTellsWhenFewerAnswer) {
  const auto expecting = [](std::vector<std::string> command, int n) {
    command.insert(command.end(), {"--expect", std::to_string(n)});
    return command;
  };
  std::vector<std::vector<std::string>> commands = check_commands(Passing_Seconds);
  for (auto& command : commands) command = expecting(command, 2);
  const std::vector<Report> reports = run_checks(commands, Passing_Seconds);
  expect_all_hear_each_other(reports);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
    EXPECT_TRUE(has(reports[i].progress, "checking for up to 20 s for 2 other machines; "));
    long long last = -1;
    for (int j = 0; j < 3; ++j)
      if (j != i) last = std::max(last, both_ways_at_ms(reports[i], j));
    ASSERT_GE(last, 0);
    EXPECT_GE(duration_ms(reports[i]), last + Settle_Ms);
  }

  // Far enough off that without --expect it would have ended before.
  constexpr int Short_Seconds = 8;
  commands[0] = expecting(check_commands(Short_Seconds)[0], 3);
  const std::vector<Report> short_of = run_checks(commands, Passing_Seconds);
  const Report& r = short_of[0];
  SCOPED_TRACE("host 0:\n" + r.text);
  EXPECT_EQ(r.status, Fewer_Than_Expected);
  EXPECT_EQ(verdict(r), "PROBLEM: 2 of the 3 machines expected heard both ways");
  expect_exit_told(r);
  EXPECT_TRUE(has(r.text, "\nexit code 6: fewer machines than expected were heard both ways\n"));
  EXPECT_TRUE(has(r.text, "\nfix: start the check on the 1 machine not heard at the same time"));
  EXPECT_GE(duration_ms(r), Short_Seconds * 1000);
  for (int j = 1; j < 3; ++j) {
    EXPECT_TRUE(has(peer_line(r, j), ", heard by broadcast and directly")) << j;
    EXPECT_EQ(short_of[j].status, Passed) << short_of[j].text;
  }
}

// Told to expect one machine, a check ends as that one settles, though a
// third machine only greets it, from its own address: a stranger, or a
// player whose firewall drops what is sent to it. The verdict is about the
// one, named under it, and the third is named there as not counted. Before,
// the check waited to its limit and failed for the third. Not told, it
// waits to its limit still, in case the other way follows.
TEST_F(Check_Test, EndsOnceTheMachineExpectedAnswersThoughAnotherOnlyGreets) {
  lan::Peer stranger(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(stranger.ok());
  // Host 0's report, hosts 0 and 1 checking while host 2 greets host 0.
  const auto beside_stranger = [&](int seconds, std::vector<std::string> more) {
    std::vector<std::vector<std::string>> commands = check_commands(seconds);
    commands.pop_back();
    commands[0].insert(commands[0].end(), more.begin(), more.end());
    Checks checks = ready_checks(commands);
    cue(*checks[0]);
    cue(*checks[1]);
    for (int i = 0; i < 4; ++i)
      stranger.send_to(address(0), CORVID_PORT,
                       datagram(CORVID_WIRE_BROADCAST,
                                text("corvid-check hello 4242 " + std::to_string(i))));
    const std::vector<Report> reports = reports_of(checks, seconds);
    EXPECT_EQ(reports[1].status, Passed) << reports[1].text;
    return reports[0];
  };
  const auto first_screen = [](const Report& r) {
    return r.text.substr(0, r.text.find("\ndetails ("));
  };
  const Report r = beside_stranger(Passing_Seconds, {"--expect", "1"});
  {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.status, Passed);
    EXPECT_EQ(verdict(r), "OK: this machine and 1 other hear each other both ways");
    expect_ended_early(r);
    EXPECT_TRUE(has(first_screen(r), "\n  heard both ways: " + lan_.address(1) + "\n"));
    EXPECT_TRUE(
        has(first_screen(r), "\n  heard one way only, not counted: " + lan_.address(2) + ";"));
    EXPECT_FALSE(has(r.text, "fix"));
    EXPECT_TRUE(has(peer_line(r, 2), ", heard only by broadcast"));
    expect_exit_told(r);
    EXPECT_TRUE(has(r.text, "\nexit code 0: as many machines as expected hear this one both "
                            "ways\n"));
  }

  // Far enough off that it would have ended before.
  constexpr int Short_Seconds = 8;
  const Report unexpecting = beside_stranger(Short_Seconds, {});
  SCOPED_TRACE(unexpecting.text);
  EXPECT_EQ(unexpecting.status, Partly_Heard);
  EXPECT_EQ(verdict(unexpecting), "PROBLEM: " + lan_.address(2) +
                                      " is heard one way only; the check on it tells why");
  EXPECT_GE(duration_ms(unexpecting), Short_Seconds * 1000);
  EXPECT_TRUE(
      has(first_screen(unexpecting), "\n  heard one way only: " + lan_.address(2) + "\n"));
  expect_exit_told(unexpecting);
}

// On Linux the printed nftables rule goes first in the chain that drops, and
// its undo takes it out again; under Wine, which has no firewall of its own,
// no Windows Firewall rule is printed.
TEST_F(Check_Test, NamesAFirewallThatDropsInboundUdpAndItsRuleLetsItIn) {
  wine_version_ = "win10";
  ASSERT_NO_FATAL_FAILURE(firewall(2, "input", "drop"));
  const Programs_On_Path front_ends({"ufw", "firewall-cmd"});
  std::vector<Report> reports = check_all();
  const Report& blocked = reports[2];
  SCOPED_TRACE("blocked host:\n" + blocked.text);
  EXPECT_EQ(blocked.status, Not_Learnt);
  EXPECT_EQ(verdict(blocked), "PROBLEM: this machine's firewall likely drops UDP port 8054 coming in");
  expect_exit_told(blocked);
  EXPECT_TRUE(has(blocked.text, "own address not learnt: this machine's own test packet did not "
                                "come back"));
  EXPECT_TRUE(has(blocked.text, "likely: a firewall on this machine drops inbound UDP port 8054\n"));
  EXPECT_FALSE(has(blocked.text, "outbound"));
  EXPECT_TRUE(has(blocked.text, "peers (other machines heard): 0\n"));
  // Its one adapter carries the broadcasts that come back.
  EXPECT_FALSE(has(blocked.text, "if it is not the firewall"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
    EXPECT_EQ(reports[i].status, Partly_Heard);
    EXPECT_EQ(verdict(reports[i]), "PROBLEM: " + lan_.address(2) + " is heard one way only; "
                                   "the check on it tells why");
    EXPECT_TRUE(has(reports[i].text, "\nfix: " + lan_.address(2) + " does not hear us: run the "
                                     "check there and follow its fix\n"));
    expect_exit_told(reports[i]);
    EXPECT_TRUE(has(peer_line(reports[i], 2), ", heard only by broadcast"));
    EXPECT_TRUE(has(peer_line(reports[i], 1 - i), ", heard by broadcast and directly"));
  }
  const std::vector<std::string> rules = lines_after(blocked.text, "    nft insert rule ");
  const std::vector<std::string> undo = lines_after(blocked.text, "  undo: for h in ");
  ASSERT_EQ(rules.size(), 1u);
  ASSERT_EQ(undo.size(), 1u);
  if (platform_of(2) == Platform::Wine) {
    // A Windows program cannot list the Linux host's chains: the usual one,
    // and beside it the Linux command that lists them.
    EXPECT_EQ(rules[0], "inet filter input udp dport 8054 accept comment corvid");
    EXPECT_LT(blocked.text.find("\n    nft insert rule " + rules[0] +
                                "\nsudo nft list chains, in a Linux terminal, shows this"),
              blocked.text.find("\ndetails ("))
        << "the first screen names no sudo nft list chains beside the usual table's command";
    // Wine has no firewall of its own: nothing of Windows Firewall's.
    EXPECT_FALSE(has(blocked.text, "netsh"));
    EXPECT_FALSE(has(blocked.text, "Get-NetFirewall"));
    EXPECT_FALSE(has(blocked.text, "Windows Firewall"));
    return;
  }
  EXPECT_EQ(rules[0], "inet corvid input udp dport 8054 accept comment corvid");
  EXPECT_FALSE(has(blocked.text, "netsh"));
  EXPECT_TRUE(has(blocked.text, "\n    ufw allow 8054/udp\n"));
  EXPECT_TRUE(has(blocked.text, "\n  undo: ufw delete allow 8054/udp\n"));
  EXPECT_TRUE(has(blocked.text, "\n    firewall-cmd --add-port=8054/udp\n"));
  EXPECT_TRUE(has(blocked.text, "\n  undo: firewall-cmd --remove-port=8054/udp\n"));
  // The fix on the first screen, its undo with the details.
  EXPECT_LT(blocked.text.find("\n    nft insert rule "), blocked.text.find("\ndetails ("));
  EXPECT_GT(blocked.text.find("\n  undo: for h in "), blocked.text.find("\ndetails ("));
  ASSERT_NO_FATAL_FAILURE(apply(2, {"nft insert rule " + rules[0]}));
  expect_all_hear_each_other(check_all(Passing_Seconds));
  ASSERT_NO_FATAL_FAILURE(apply(2, {"for h in " + undo[0]}));
  EXPECT_EQ(output_of("ip netns exec " + name(2) + " nft list chain inet corvid input")
                .find("8054 accept"), std::string::npos);
}

// Under Wine with its Windows version set (winecfg's Version, in the host's
// own prefix), the Windows fixes, told with the details, are that
// version's: for a port held, XP's netstat without IPv6's, in a command
// prompt of an administrator account, as XP has no Run as administrator;
// and a Wine that reports XP, whose functions are all there, says that it
// is Wine's setting and not compatibility mode. (Windows Firewall's fixes,
// which differ most by version, are not given under Wine, which has no
// firewall of its own.)
TEST_F(Check_One, GivesTheWindowsFixesOfTheVersionWineIsSetTo) {
  if (platform_of(0) != Platform::Wine) GTEST_SKIP() << "host 0 runs the Linux build";
  const std::string wine_xp = "\n  Wine's Windows version (winecfg) is set to XP, not "
                              "compatibility mode, so the";
  const struct {
    const char* version;
    bool xp;
  } cases[] = {{"win7", false}, {"winxp", true}};
  lan::Peer holder(name(0), 0, CORVID_PORT);
  ASSERT_TRUE(holder.ok());
  for (const auto& c : cases) {
    wine_version_ = c.version;
    const Report r = check_all()[0];
    SCOPED_TRACE(std::string(c.version) + ":\n" + r.text);
    EXPECT_EQ(r.status, Not_Learnt);
    const std::size_t details = r.text.find("\ndetails (");
    ASSERT_NE(details, std::string::npos);
    const std::string screen = r.text.substr(0, details);
    EXPECT_EQ(has(screen, wine_xp), c.xp);
    EXPECT_FALSE(has(screen, "netstat")) << "a Windows command on the first screen";
    const std::string rest = r.text.substr(details);
    EXPECT_TRUE(has(rest, "\n    netstat -ano -p udp | findstr :8054\n"));
    EXPECT_EQ(has(rest, "\n    netstat -ano -p udpv6 | findstr :8054\n"), !c.xp);
    EXPECT_EQ(has(rest, "\nfix on Windows, in a command prompt of an administrator account: "),
              c.xp);
    EXPECT_EQ(has(rest, "\nfix on Windows, in a command prompt run as administrator: "), !c.xp);
    expect_exit_told(r);
  }
}

// Host 2 hears the others' hellos, but neither its own nor its replies
// leave it, so the others never hear of it. Told from a firewall that drops
// inbound, its remedy is the outbound rule, which mends it as printed.
TEST_F(Check_Test, NamesAFirewallThatDropsOutboundUdpAndItsRuleLetsItOut) {
  const struct {
    const char* verdict;
    bool mend;
  } cases[] = {{"drop", true}, {"reject", false}};
  const Programs_On_Path front_ends({"ufw"});
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(firewall(2, "output", c.verdict));
    const std::vector<Report> reports = check_all();
    const Report& blocked = reports[2];
    SCOPED_TRACE(std::string(c.verdict) + ", blocked host:\n" + blocked.text);
    EXPECT_EQ(blocked.status, Not_Learnt);
    EXPECT_EQ(verdict(blocked), "PROBLEM: this machine's firewall drops UDP port 8054 going out");
    expect_exit_told(blocked);
    EXPECT_TRUE(has(blocked.text, "own address not learnt: this machine's own test packet did "
                                  "not come back"));
    EXPECT_TRUE(has(blocked.text, "likely: a firewall on this machine drops outbound UDP port 8054: "));
    EXPECT_FALSE(has(blocked.text, "inbound"));
    for (int j = 0; j < 2; ++j)
      EXPECT_TRUE(has(peer_line(blocked, j), ", heard only by broadcast")) << j;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
      EXPECT_EQ(peer_line(reports[i], 2), "");
      EXPECT_EQ(reports[i].status, Passed);
    }
    const std::vector<std::string> rules = lines_after(blocked.text, "    nft insert rule ");
    const std::vector<std::string> undo = lines_after(blocked.text, "  undo: for h in ");
    ASSERT_EQ(rules.size(), 1u);
    ASSERT_EQ(undo.size(), 1u);
    if (platform_of(2) == Platform::Wine) {
      EXPECT_EQ(rules[0], "inet filter output udp dport 8054 accept comment corvid");
      EXPECT_FALSE(has(blocked.text, "netsh"));
      EXPECT_FALSE(has(blocked.text, "Windows Firewall"));
    } else {
      EXPECT_EQ(rules[0], "inet corvid output udp dport 8054 accept comment corvid");
      EXPECT_TRUE(has(blocked.text, "\n    ufw allow out 8054/udp\n"));
      EXPECT_TRUE(has(blocked.text, "\n  undo: ufw delete allow out 8054/udp\n"));
    }
    if (c.mend && platform_of(2) == Platform::Linux) {
      ASSERT_NO_FATAL_FAILURE(apply(2, {"nft insert rule " + rules[0]}));
      expect_all_hear_each_other(check_all(Passing_Seconds));
      ASSERT_NO_FATAL_FAILURE(apply(2, {"for h in " + undo[0]}));
    }
    ASSERT_EQ(lan::run("ip netns exec " + name(2) + " nft delete table inet corvid"), 0);
  }
}

// Host 2's default route points at a second link where nobody listens: its
// own probe comes back, but its broadcasts never reach the LAN. The route the
// report prints, pasted in as it stands, sends them out of eth0 and leaves the
// default route where it was.
TEST_F(Check_Test, WarnsWhenBroadcastsLeaveByTheWrongInterfaceAndItsRouteMendsIt) {
  lan_.add_far_link(2, "10.77.0.11/24");
  ASSERT_EQ(lan::run("ip -n " + name(2) + " route replace default dev eth1"), 0);
  const std::vector<Report> reports = check_all();
  const Report& misrouted = reports[2];
  SCOPED_TRACE("misrouted host:\n" + misrouted.text);
  EXPECT_EQ(misrouted.status, Partly_Heard);
  EXPECT_EQ(verdict(misrouted), "PROBLEM: broadcasts leave by eth1, but the others are on eth0");
  expect_exit_told(misrouted);
  EXPECT_TRUE(has(misrouted.text, "own address learnt: 10.77.0.11 "));
  EXPECT_TRUE(has(misrouted.text, "eth1 10.77.0.11/24 broadcast 10.77.0.255"));
  EXPECT_TRUE(has(misrouted.text, "broadcasts leave by: eth1 (10.77.0.11)\n"));
  EXPECT_TRUE(has(misrouted.text,
                  "warning: broadcasts leave by eth1 (10.77.0.11), where no other machine "
                  "answered, but others answered on eth0 (" + lan_.address(2) + ")"));
  for (int j = 0; j < 2; ++j)
    EXPECT_TRUE(has(peer_line(misrouted, j), ", heard only by broadcast"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + reports[i].text);
    EXPECT_TRUE(has(peer_line(reports[i], 2), ", heard only directly"));
    EXPECT_FALSE(has(reports[i].text, "warning:"));
    EXPECT_EQ(reports[i].status, Partly_Heard);
    EXPECT_EQ(verdict(reports[i]), "PROBLEM: " + lan_.address(2) + " is heard one way only; "
                                   "the check on it tells why");
  }
  const std::vector<std::string> route = lines_after(misrouted.text, "    ip route replace ");
  const std::vector<std::string> undo = lines_after(misrouted.text, "  undo: ip route del ");
  ASSERT_EQ(route, std::vector<std::string>{"255.255.255.255/32 dev eth0"});
  ASSERT_EQ(undo, route);
  // Under Wine the Windows metric, which changes nothing there, with the
  // details alone.
  EXPECT_EQ(has(misrouted.text, "netsh"), platform_of(2) == Platform::Wine);
  EXPECT_FALSE(has(misrouted.text.substr(0, misrouted.text.find("\ndetails (")), "netsh"));

  ASSERT_NO_FATAL_FAILURE(apply(2, {"ip route replace " + route[0]}));
  const std::vector<Report> mended = check_all(Passing_Seconds);
  SCOPED_TRACE("mended host:\n" + mended[2].text);
  EXPECT_TRUE(has(mended[2].text, "broadcasts leave by: eth0 (" + lan_.address(2) + ")\n"));
  expect_all_hear_each_other(mended);
  const std::string ip = "ip -n " + name(2) + " ";
  EXPECT_TRUE(has(output_of(ip + "route show default"), "default dev eth1"));
  ASSERT_NO_FATAL_FAILURE(apply(2, {"ip route del " + undo[0]}));
  EXPECT_TRUE(has(output_of(ip + "route get 255.255.255.255"), " dev eth1 "));
}

// Players on a VPN beside their LANs: each host's default route is a link
// of its own where nobody else is, its "home", and the hosts meet only on
// eth0, the VPN's. corvid's broadcasts leave by eth1 everywhere, so no hello
// arrives anywhere; only the calls out of each adapter find the others, and
// name eth0. The route each report prints, run on each host as printed, and
// every check passes.
TEST_F(Check_Test, FindsTheOthersOnTheAdapterThatBroadcastsDoNotLeaveBy) {
  for (int i = 0; i < lan_.hosts(); ++i) {
    lan_.add_far_link(i, "10.77.0.1" + std::to_string(i) + "/24");
    ASSERT_EQ(lan::run("ip -n " + name(i) + " route replace default dev eth1"), 0);
  }
  const std::vector<Report> reports = check_all();
  std::vector<std::vector<std::string>> routes;
  for (int i = 0; i < lan_.hosts(); ++i) {
    const Report& r = reports[i];
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + r.text);
    EXPECT_EQ(r.status, Partly_Heard);
    EXPECT_EQ(verdict(r), "PROBLEM: broadcasts leave by eth1, but the others are on eth0");
    std::vector<std::string> others;
    for (int j = 0; j < lan_.hosts(); ++j)
      if (j != i) others.push_back(lan_.address(j));
    EXPECT_TRUE(has(r.text, "  on eth0, not reached by broadcasts: " + others[0] + ", " +
                                others[1] + "\n"));
    EXPECT_TRUE(has(r.text, "peers (other machines heard): 0\n"));
    for (const std::string& other : others)
      EXPECT_TRUE(has(r.text, "  " + other + " on eth0, answers the greeting sent out of eth0"));
    EXPECT_FALSE(has(r.text, " on eth1, "));
    routes.push_back(lines_after(r.text, "    ip route replace "));
    ASSERT_EQ(routes.back(), std::vector<std::string>{"255.255.255.255/32 dev eth0"});
  }
  for (int i = 0; i < lan_.hosts(); ++i)
    ASSERT_NO_FATAL_FAILURE(apply(i, {"ip route replace " + routes[i][0]}));
  expect_all_hear_each_other(check_all(Passing_Seconds));
}

// Host 2 is on the VPN alone (its eth0 down), host 1 on the LAN alone, host
// 0 on both with broadcasts leaving by the LAN: host 0 hears host 1 both
// ways, and is told that host 2 is on the VPN's adapter, where its
// broadcasts do not go, though a machine answers where they do.
TEST_F(Check_Test, WarnsOfAMachineOnAnotherAdapterThoughOthersAnswer) {
  lan_.add_vpn_adapter(0, "10.90.0.11/24");
  lan_.add_vpn_adapter(2, "10.90.0.13/24");
  lan_.ip(2, {"link set eth0 down", "route replace default dev eth1"});
  const std::vector<Report> reports = check_all();
  const Report& both = reports[0];
  SCOPED_TRACE("host on both:\n" + both.text);
  EXPECT_EQ(both.status, Partly_Heard);
  EXPECT_EQ(verdict(both), "PROBLEM: 10.90.0.13 is on eth1, where broadcasts do not go");
  EXPECT_TRUE(has(both.text, "  heard both ways: " + lan_.address(1) + "\n"));
  EXPECT_TRUE(has(both.text, "warning: 10.90.0.13 answers only on eth1 (10.90.0.11), while "
                             "broadcasts leave by eth0 (" + lan_.address(0) + "), where others "
                             "answer"));
  EXPECT_EQ(lines_after(both.text, "    ip route replace "),
            std::vector<std::string>{"255.255.255.255/32 dev eth1"});
}

// Hosts 0 and 1 share the LAN and the VPN; host 0's broadcasts leave by the
// VPN, host 1's by the LAN. Each hears the other's hellos at one address and
// its replies at the other, and names that one machine once, as such.
TEST_F(Check_Pair, NamesAMachineHeardAtTwoAddressesOnce) {
  lan_.add_vpn_adapter(0, "10.90.0.11/24");
  lan_.add_vpn_adapter(1, "10.90.0.12/24");
  lan_.ip(0, {"route replace 255.255.255.255/32 dev eth1"});
  const std::vector<Report> reports = check_all();
  const std::string lan_1 = lan_.address(1), vpn_1 = "10.90.0.12";
  const std::string lan_0 = lan_.address(0), vpn_0 = "10.90.0.11";
  for (int i = 0; i < 2; ++i) {
    const Report& r = reports[i];
    SCOPED_TRACE("host " + std::to_string(i) + ":\n" + r.text);
    const std::string first = i == 0 ? lan_1 : lan_0, second = i == 0 ? vpn_1 : vpn_0;
    EXPECT_EQ(r.status, Partly_Heard);
    EXPECT_EQ(verdict(r), "PROBLEM: " + first + " and " + second + " are one machine");
    EXPECT_TRUE(has(r.text, "  one machine at two addresses: " + first + " and " + second +
                                "\n"));
    EXPECT_FALSE(has(r.text, "heard one way only: " + first));
  }
}

// The Windows build under Wine sees the Linux interfaces by their Linux
// names; its netsh commands must name those adapters and give the LAN's the
// lowest of the metrics that it lists, and their undo the metrics it found.
TEST_F(Check_Test, GivesTheLanAdapterTheLowestMetricOnWindows) {
  if (platform_of(2) != Platform::Wine) GTEST_SKIP() << "host 2 runs the Linux build";
  lan_.add_far_link(2, "10.77.0.11/24");
  ASSERT_EQ(lan::run("ip -n " + name(2) + " route replace default dev eth1"), 0);
  const Report misrouted = check_all()[2];
  SCOPED_TRACE("misrouted host:\n" + misrouted.text);
  std::map<std::string, unsigned long> found;
  const std::regex listed(R"(  (\S+) [0-9./]+ broadcast [0-9.]+ metric (\d+))");
  std::istringstream lines(misrouted.text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, listed)) found[m[1]] = std::stoul(m[2]);
  }
  ASSERT_EQ(found.size(), 2u);
  ASSERT_TRUE(found.count("eth0") && found.count("eth1"));
  const std::regex netsh(R"re(netsh interface ipv4 set interface "(\S+)" metric=(\d+))re");
  std::map<std::string, unsigned long> set = found, undone = found;
  for (const auto& [prefix, into] : {std::make_pair("    ", &set), std::make_pair("  undo: ", &undone)})
    for (const std::string& command : lines_after(misrouted.text, prefix + std::string("netsh "))) {
      std::smatch m;
      const std::string whole = "netsh " + command;
      ASSERT_TRUE(std::regex_match(whole, m, netsh)) << whole;
      ASSERT_TRUE(found.count(m[1])) << "no adapter " << m[1];
      (*into)[m[1]] = std::stoul(m[2]);
    }
  EXPECT_NE(set["eth0"], found["eth0"]) << "eth0's metric is not set";
  EXPECT_LT(set["eth0"], set["eth1"]);
  EXPECT_GE(set["eth0"], 1u);
  EXPECT_EQ(undone, found);
}

// Host 2 listens on the wire as a plain socket. Host 0's hello, copied from
// its second address on eth0, is this machine's own and no peer; the same
// copy from host 2, another machine, is passed over as it always was. Host 1
// is heard as before, and the warning's remedy holds as printed.
TEST_F(Check_Test, NamesItsOwnHelloFromAnotherOfItsAddressesAndNoSecondMachine) {
  const std::uint32_t second = lan_.add_address(0, 50);
  const std::string second_address = lan::dotted(second);
  lan::Peer wire(name(2), 0, CORVID_PORT);
  lan::Peer copier(name(0), second, 0);
  ASSERT_TRUE(wire.ok() && copier.ok());
  std::vector<std::vector<std::string>> commands = check_commands(Passing_Seconds);
  commands.pop_back();
  Checks checks = ready_checks(commands);
  for (auto& check : checks) cue(*check);
  const std::optional<lan::Datagram> hello = hello_on(wire, 0);
  ASSERT_TRUE(hello) << "host 0's hello never reached the wire";
  copier.send_to(address(0), CORVID_PORT, hello->bytes);
  wire.send_to(address(0), CORVID_PORT, hello->bytes);
  const std::vector<Report> reports = reports_of(checks, Passing_Seconds);
  const Report& doubled = reports[0];
  SCOPED_TRACE("host 0:\n" + doubled.text + doubled.progress);
  EXPECT_EQ(doubled.status, Partly_Heard);
  EXPECT_EQ(verdict(doubled), "PROBLEM: a game would see this machine twice, also as " +
                                  second_address);
  expect_exit_told(doubled);
  EXPECT_TRUE(has(doubled.text, "\nwarning: this machine's own greeting came back from " +
                                    second_address + ", another of its own addresses (on eth0), "
                                    "so a game would take this machine for a second player"));
  EXPECT_EQ(count_of(doubled.text, "warning:"), 1u);
  EXPECT_TRUE(has(doubled.text, "peers (other machines heard): 1\n"));
  EXPECT_TRUE(has(peer_line(doubled, 1), ", heard by broadcast and directly"));
  EXPECT_FALSE(has(doubled.text, "\n  " + second_address + " node"));
  EXPECT_FALSE(has(doubled.text, "heard both ways: " + lan_.address(1) + ", " + second_address));
  EXPECT_FALSE(has(doubled.text, lan_.address(2)));
  EXPECT_FALSE(has(doubled.progress, "heard " + second_address));
  EXPECT_TRUE(has(doubled.progress, "1 machine so far"));
  EXPECT_FALSE(has(doubled.progress, "2 machines so far"));
  SCOPED_TRACE("host 1:\n" + reports[1].text);
  EXPECT_EQ(reports[1].status, Passed);
  EXPECT_TRUE(has(peer_line(reports[1], 0), ", heard by broadcast and directly"));
  if (platform_of(0) == Platform::Wine) {
    EXPECT_TRUE(has(doubled.text, "\n    netsh interface ipv4 delete address \"eth0\" " +
                                      second_address + "\n"));
  }
  const std::vector<std::string> remove = lines_after(doubled.text, "    ip addr del ");
  ASSERT_EQ(remove, std::vector<std::string>{second_address + "/24 dev eth0"});
  ASSERT_NO_FATAL_FAILURE(apply(0, {"ip addr del " + remove[0]}));
  const std::string addresses = output_of("ip -n " + name(0) + " -4 addr show dev eth0");
  EXPECT_FALSE(has(addresses, " " + second_address + "/"));
  EXPECT_TRUE(has(addresses, " " + lan_.address(0) + "/24"));
}

// Host 0's check is running when eth0 gets its second address, as when
// Wi-Fi joins beside Ethernet, and its hello comes back from there; host 1,
// cued only after the copy was sent, keeps host 0's check from settling
// before the copy is taken. The address is in none of the interfaces read at
// the start, so only their reading again at the end tells it is this
// machine's own.
TEST_F(Check_Test, NamesItsOwnHelloFromAnAddressThatCameUpDuringTheCheck) {
  // Long enough for the steps before host 1's cue on a slow machine; the
  // check ends early once it has heard host 1 both ways.
  constexpr int Seconds = 120;
  lan::Peer wire(name(2), 0, CORVID_PORT);
  ASSERT_TRUE(wire.ok());
  Checks checks =
      ready_checks({check_commands(Seconds)[0], check_commands(Passing_Seconds)[1]});
  cue(*checks[0]);
  ASSERT_TRUE(checks[0]->wait_for_error("corvid-host: checking for up to", 60000))
      << checks[0]->errors();
  const std::uint32_t second = lan_.add_address(0, 50);
  const std::string second_address = lan::dotted(second);
  lan::Peer copier(name(0), second, 0);
  ASSERT_TRUE(copier.ok());
  const std::optional<lan::Datagram> hello = hello_on(wire, 0);
  ASSERT_TRUE(hello) << "host 0's hello never reached the wire";
  copier.send_to(address(0), CORVID_PORT, hello->bytes);
  cue(*checks[1]);
  const std::vector<Report> reports = reports_of(checks, Seconds);
  const Report& doubled = reports[0];
  SCOPED_TRACE("host 0:\n" + doubled.text + doubled.progress);
  EXPECT_EQ(doubled.status, Partly_Heard);
  EXPECT_EQ(verdict(doubled),
            "PROBLEM: a game would see this machine twice, also as " + second_address);
  expect_exit_told(doubled);
  EXPECT_TRUE(has(doubled.text, "\nwarning: this machine's own greeting came back from " +
                                    second_address +
                                    ", another of its own addresses (on eth0), "
                                    "so a game would take this machine for a second player"));
  EXPECT_TRUE(
      has(doubled.text, second_address + " came up during the check: run the check again"));
  EXPECT_TRUE(has(peer_line(doubled, 1), ", heard by broadcast and directly"));
  EXPECT_FALSE(has(doubled.text, "\n  " + second_address + " node"));
  SCOPED_TRACE("host 1:\n" + reports[1].text);
  EXPECT_EQ(reports[1].status, Passed);
}

TEST_F(Check_One, NamesTheCommandThatFindsTheProgramHoldingThePort) {
  lan::Peer holder(name(0), 0, CORVID_PORT);
  ASSERT_TRUE(holder.ok());
  const Report held = check_all()[0];
  SCOPED_TRACE(held.text);
  EXPECT_EQ(held.status, Not_Learnt);
  EXPECT_EQ(verdict(held), "PROBLEM: another program on this machine holds UDP port 8054");
  expect_exit_told(held);
  EXPECT_TRUE(has(held.text, "port 8054: cannot bind; another program on this machine holds it\n"));
  EXPECT_FALSE(has(held.text, "refused"));
  const std::vector<std::string> find = lines_after(held.text, "    ss ");
  ASSERT_EQ(find, std::vector<std::string>{"-uanp 'sport = :8054'"});
  EXPECT_TRUE(has(output_of(in_namespace(name(0), "ss " + find[0])),
                  ",pid=" + std::to_string(getpid()) + ","));
  if (platform_of(0) == Platform::Wine) {
    EXPECT_TRUE(has(held.text, "\n    netstat -ano -p udp | findstr :8054\n"
                               "    netstat -ano -p udpv6 | findstr :8054\n"
                               "    tasklist /fi \"PID eq N\"\n"));
  }
}

// The game's own driver checked in corvid's place, all ten calls and a
// listen that fails with port 8054 free: told from a port taken for a
// moment, which would send the player round to check again for ever. One
// that says it is another's (its SONAME, its version resource's product)
// is not called at all; one without a mark is checked, and its listen
// failing is put down to it.
TEST_F(Check_One, TellsADriverThatIsNotCorvidsFromAPortTakenForAMoment) {
  const bool wine = platform_of(0) == Platform::Wine;
  const std::string library = wine ? "DLL" : "library";
  const std::string corvids = wine ? "corvid.dll" : "libcorvid.so";
  const struct {
    const char* what;
    std::string path;
    std::string verdict;  // beside the file's name
    std::string detail;
    int status;
  } cases[] = {
      {"another's mark", wine ? FOREIGN_DLL : FOREIGN_LIBRARY, " is not corvid's " + library,
       wine ? ", not corvid's: its version resource's ProductName is Game IPX Driver, where "
              "corvid's is corvid; the check made none of its calls\n"
            : ", not corvid's: its SONAME is libgameipx.so, where corvid's is libcorvid.so; "
              "the check made none of its calls\n",
       3},
      {"no mark", wine ? UNMARKED_DLL : UNMARKED_LIBRARY, " is likely not corvid's " + library,
       wine ? ", likely not corvid's: it has no version resource with a ProductName, where "
              "corvid's version resource's ProductName is corvid, and its listen failed while "
              "port 8054 was free\n"
            : ", likely not corvid's: it has no SONAME, where corvid's SONAME is libcorvid.so, "
              "and its listen failed while port 8054 was free\n",
       Not_Learnt},
  };
  for (const auto& c : cases) {
    Host_Process tool(
        tool_command(platform_of(0), name(0), {"--check", "--seconds", "3", c.path}));
    const Report r{tool.finish(60000), tool.output(), tool.errors()};
    SCOPED_TRACE(std::string(c.what) + ":\n" + r.text + r.progress);
    const std::string file = c.path.substr(c.path.rfind('/') + 1);
    EXPECT_TRUE(has(verdict(r), "PROBLEM: " + file + c.verdict)) << verdict(r);
    EXPECT_FALSE(has(r.text, "taken for a moment"));
    EXPECT_TRUE(has(r.text, "\nlibrary: " + c.path + c.detail));
    EXPECT_TRUE(has(r.text, "copy " + corvids + " over " + file + ", under that name"));
    // Another's driver is not called; one without a mark is.
    EXPECT_EQ(has(r.progress, "gameipx: listen called\n"), c.status == Not_Learnt);
    EXPECT_EQ(r.status, c.status);
    expect_exit_told(r);
  }
}

// The own probe's echoes are dropped, so the library never learns its
// address and the own hellos come back showing it: that is this machine's
// one address, not a second.
TEST_F(Check_One, OwnHellosBeforeTheAddressIsLearntNameNoSecondAddress) {
  ASSERT_EQ(lan::run("ip netns exec " + name(0) +
                     " nft 'add table inet corvid; add chain inet corvid input "
                     "{ type filter hook input priority 0; }; add rule inet corvid input "
                     "ip saddr " + lan_.address(0) + " udp dport 8054 @th,64,8 2 drop'"),
            0);
  const Report r = check_all()[0];
  SCOPED_TRACE(r.text);
  EXPECT_EQ(verdict(r), "PROBLEM: this machine's own test packet was lost; run the check again");
  EXPECT_TRUE(has(r.text, "own address not learnt: this machine's own test packet did not come "
                          "back\n  likely: the test packet was lost, yet a later broadcast came "
                          "back"));
  EXPECT_FALSE(has(r.text, "warning:"));
  EXPECT_EQ(r.status, Not_Learnt);
}

// The check as a user, with 8054 among the ports its namespace keeps for
// root: the port is refused, not taken, and the sysctl the report prints,
// run as printed, lets the same check bind it.
TEST_F(Check_One, TellsAPortRefusedToItsUserAndItsSysctlLetsItBind) {
  if (platform_of(0) == Platform::Wine)
    GTEST_SKIP() << "Wine runs only in a prefix that its user owns; the test's prefixes are "
                    "root's, and a copy of one for nobody would be a full copy of it";
  ASSERT_EQ(lan::run("ip netns exec " + name(0) +
                     " sysctl -qw net.ipv4.ip_unprivileged_port_start=9000"),
            0);
  const Check_As_Nobody nobody(check_commands(Failing_Seconds)[0]);
  const auto check_as_nobody = [&nobody] {
    return run_checks({nobody.command()}, Failing_Seconds)[0];
  };
  const Report refused = check_as_nobody();
  SCOPED_TRACE("refused:\n" + refused.text);
  EXPECT_EQ(refused.status, Not_Learnt);
  EXPECT_EQ(verdict(refused), "PROBLEM: the system refuses UDP port 8054 to this program");
  expect_exit_told(refused);
  EXPECT_TRUE(has(refused.text, "\nport 8054: cannot bind; the system refused it, saying: "));
  EXPECT_TRUE(has(refused.text, "; the port is refused, not taken: no other program holds it\n"));
  EXPECT_FALSE(has(refused.text, "another program on this machine holds it"));
  EXPECT_FALSE(has(refused.text, "\n    ss "));
  const std::vector<std::string> sysctl = lines_after(refused.text, "    sysctl ");
  ASSERT_EQ(sysctl, (std::vector<std::string>{"net.ipv4.ip_unprivileged_port_start",
                                              "-w net.ipv4.ip_unprivileged_port_start=8054"}));
  EXPECT_TRUE(has(output_of(in_namespace(name(0), "sysctl " + sysctl[0])), "= 9000"));
  ASSERT_NO_FATAL_FAILURE(apply(0, {"sysctl " + sysctl[1]}));
  const Report mended = check_as_nobody();
  SCOPED_TRACE("mended:\n" + mended.text);
  EXPECT_TRUE(has(mended.text, "\nport 8054: bound\n"));
  EXPECT_TRUE(has(mended.text, "own address learnt: " + lan_.address(0) + " "));
  EXPECT_EQ(mended.status, Nobody_Heard);
}

// Only root can list nftables' chains: a check as a user names the usual
// table, which a firewall of its own table has not ("No such file or
// directory"), and says beside it that the check run with sudo gives this
// machine's command, which names that table and lets the port in. Root that
// cannot list them is told of no sudo.
TEST_F(Check_One, WithoutRootNamesTheUsualTableAndSudoForThisMachinesCommand) {
  if (platform_of(0) == Platform::Wine)
    GTEST_SKIP() << "Wine runs only in a prefix that its user owns; the test's prefixes are "
                    "root's, and a copy of one for nobody would be a full copy of it";
  ASSERT_EQ(lan::run("ip netns exec " + name(0) +
                     " nft 'add table inet homefw; add chain inet homefw input { type filter "
                     "hook input priority 0; }; add rule inet homefw input udp dport 8054 "
                     "drop'"),
            0);
  const Check_As_Nobody nobody(check_commands(Failing_Seconds)[0]);
  const Report user = run_checks({nobody.command()}, Failing_Seconds)[0];
  SCOPED_TRACE("as nobody:\n" + user.text);
  EXPECT_EQ(verdict(user),
            "PROBLEM: this machine's firewall likely drops UDP port 8054 coming in");
  const std::vector<std::string> usual = lines_after(user.text, "    nft insert rule ");
  ASSERT_EQ(usual, std::vector<std::string>{"inet filter input udp dport 8054 accept comment "
                                            "corvid"});
  EXPECT_TRUE(has(user.text.substr(0, user.text.find("\ndetails (")),
                  "\n    nft insert rule " + usual[0] +
                      "\nsudo corvid-host --check gives this machine's exact command; "))
      << "no sudo beside the usual table's command";
  EXPECT_NE(lan::run(in_namespace(name(0), "nft insert rule " + usual[0] + " 2>/dev/null")), 0)
      << "this machine has the usual table after all";
  // Root without the right to read them, as in a container: sudo would list
  // none either.
  std::vector<std::string> confined = check_commands(Failing_Seconds)[0];
  confined.insert(confined.begin() + 4,
                  {"setpriv", "--bounding-set=-net_admin", "--inh-caps=-net_admin"});
  const Report contained = run_checks({confined}, Failing_Seconds)[0];
  SCOPED_TRACE("as root without CAP_NET_ADMIN:\n" + contained.text);
  EXPECT_EQ(lines_after(contained.text, "    nft insert rule "), usual);
  EXPECT_FALSE(has(contained.text, "sudo corvid-host --check gives"))
      << "sudo offered to root, which it gives nothing more";
  // As root, as sudo runs it.
  const Report root = check_all()[0];
  SCOPED_TRACE("as root:\n" + root.text);
  const std::vector<std::string> own = lines_after(root.text, "    nft insert rule ");
  ASSERT_EQ(own, std::vector<std::string>{"inet homefw input udp dport 8054 accept comment "
                                          "corvid"});
  EXPECT_FALSE(has(root.text, "sudo corvid-host --check gives"));
  ASSERT_NO_FATAL_FAILURE(apply(0, {"nft insert rule " + own[0]}));
  const Report mended = check_all()[0];
  SCOPED_TRACE("mended:\n" + mended.text);
  EXPECT_TRUE(has(mended.text, "own address learnt: " + lan_.address(0) + " "));
  EXPECT_EQ(mended.status, Nobody_Heard);
}

// A machine that checks alone is told to start the others at the same time.
// With its firewall dropping UDP 8054 one way, the report tells which way
// without a peer: only a send that this machine makes is refused, and a send
// that fails for want of a gateway is no refusal.
TEST_F(Check_One, AloneSaysToStartTheOthersAndWhichWayItsFirewallDrops) {
  const std::string inbound = "  likely: a firewall on this machine drops inbound UDP port 8054\n";
  const struct {
    const char* what;
    const char* hook;  // of the rule, none for no rule
    bool gateway;
    std::string finding;
    int status;
  } cases[] = {
      {"no rule", nullptr, true,
       "PROBLEM: no other machine heard; start the check on them at the same time\n  this "
       "machine: " + lan_.address(0) + " (eth0)\n  no other machine heard\n\nfix: start the "
       "check on the other machines at the same time; it waits up to " +
           std::to_string(Failing_Seconds) + "\n  seconds for them (--seconds N sets how long)\n",
       Nobody_Heard},
      {"outbound dropped", "output", true,
       "  likely: a firewall on this machine drops outbound UDP port 8054: the system refused "
       "to send a datagram to it, saying: ", Not_Learnt},
      {"inbound dropped", "input", true, inbound, Not_Learnt},
      {"inbound dropped, no gateway", "input", false, inbound, Not_Learnt},
  };
  for (const auto& c : cases) {
    if (c.hook) {
      ASSERT_NO_FATAL_FAILURE(firewall(0, c.hook, "drop"));
    }
    if (!c.gateway) {
      ASSERT_NO_FATAL_FAILURE(drop_default_route(0));
    }
    const Report r = check_all()[0];
    SCOPED_TRACE(std::string(c.what) + ":\n" + r.text);
    EXPECT_TRUE(has(r.text, c.finding));
    EXPECT_EQ(has(r.text, "outbound"), c.hook && std::string(c.hook) == "output");
    EXPECT_EQ(r.status, c.status);
    expect_exit_told(r);
    if (c.hook) {
      ASSERT_EQ(lan::run("ip netns exec " + name(0) + " nft delete table inet corvid"), 0);
    }
    if (!c.gateway) {
      ASSERT_NO_FATAL_FAILURE(restore_default_route(0));
    }
  }
}

// Linux tells a tun or tap device, as VPNs make, by its driver: the details
// mark tap0, also its address under a label of its own, and no veth. The
// route fix says by it that every player on the VPN needs the same
// (fixes_test.cpp).
TEST_F(Check_One, MarksATapDeviceAsOneInTheDetails) {
  if (platform_of(0) == Platform::Wine)
    GTEST_SKIP() << "Windows' adapter list tells no tap from an Ethernet card, nor does Wine's";
  lan_.ip(0, {"tuntap add dev tap0 mode tap", "addr add 10.90.0.11/24 dev tap0",
              "addr add 10.91.0.11/24 dev tap0 label tap0:1", "link set tap0 up"});
  const Report r = check_all()[0];
  SCOPED_TRACE(r.text);
  EXPECT_TRUE(has(r.text, "\n  tap0 10.90.0.11/24 broadcast 10.90.0.255 tun/tap\n"))
      << "tap0 is not marked a tun or tap device";
  EXPECT_TRUE(has(r.text, "\n  tap0:1 10.91.0.11/24 broadcast 10.91.0.255 tun/tap\n"))
      << "tap0's address under its label is not marked";
  EXPECT_TRUE(has(r.text, "\n  eth0 " + lan_.address(0) + "/24 broadcast 10.66.0.255\n"))
      << "eth0, a veth, is not listed unmarked";
}

// A machine on no LAN: first only a point-to-point address, then no link.
TEST_F(Check_One, SaysWhenNoInterfaceHasABroadcastAddress) {
  const std::string ip = "ip -n " + name(0) + " ";
  const struct {
    const char* what;
    std::string change, finding;
    int status;
    std::string verdict, listed;
  } cases[] = {
      {"a /32 address", ip + "addr flush dev eth0 && " + ip + "addr add " + lan_.address(0) +
                            "/32 dev eth0 && " + ip + "route add default dev eth0",
       "warning: no interface has a broadcast address: only point-to-point links", Partly_Heard,
       "PROBLEM: this machine has only point-to-point links (a VPN's), no LAN",
       "\n  eth0 " + lan_.address(0) + "/32 point-to-point, no broadcast"},
      {"no link", ip + "link set eth0 down", "interfaces: none up\n", Not_Learnt,
       "PROBLEM: this machine is on no network: no adapter has an IPv4 address", ""},
  };
  // Under Wine too, since the Linux host's interfaces are the ones to mend.
  const std::string fix = "\nfix: connect this machine to the LAN or Wi-Fi of the "
                          "others; `ip -4 addr` then\n  shows";
  for (const auto& c : cases) {
    ASSERT_EQ(lan::run(c.change), 0) << c.what;
    const Report r = check_all()[0];
    SCOPED_TRACE(std::string(c.what) + ":\n" + r.text);
    EXPECT_TRUE(has(r.text, c.finding));
    EXPECT_TRUE(has(r.text, c.listed));
    EXPECT_TRUE(has(r.text, fix));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(verdict(r), c.verdict);
    expect_exit_told(r);
  }
}

}  // namespace

namespace {

// A machine on the LAN that answers every check's hello with a reply whose
// node is no node (12 bytes of no hex digits, or escapes that would clear
// the screen and draw a verdict), greets too, and stops by itself: at most
// 60 datagrams within 30 s.
class Hostile_Answerer {
 public:
  Hostile_Answerer(const std::string& ns, std::uint32_t target)
      : peer_(ns, 0, CORVID_PORT), target_(target) {
    thread_ = std::thread([this] { run(); });
  }
  ~Hostile_Answerer() {
    done_ = true;
    thread_.join();
  }
  bool ok() const { return peer_.ok(); }

 private:
  void send(const std::string& greeting) {
    peer_.send_to(target_, CORVID_PORT, datagram(CORVID_WIRE_BROADCAST, text(greeting)));
  }
  void run() {
    static const char* const nodes[] = {"ZZZZZZZZZZZZ", "\x1b[2J\x1b[H\x1b[32mOK:\x1b[0m"};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int sent = 0; !done_ && sent < 60 && std::chrono::steady_clock::now() < until;) {
      const std::optional<lan::Datagram> d = peer_.receive(200);
      if (!d || d->sender != target_ || d->bytes.empty()) continue;
      std::istringstream words(std::string(d->bytes.begin() + 1, d->bytes.end()));
      std::string program, kind, token, number;
      if (!(words >> program >> kind >> token >> number) || kind != "hello") continue;
      send("corvid-check reply " + token + " " + number + " " + nodes[sent % 2] + " 99");
      send("corvid-check hello 99 " + std::to_string(sent));
      sent += 2;
    }
  }

  lan::Peer peer_;
  std::uint32_t target_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

// What another machine sends is parsed, never trusted: a reply that once
// aborted the check (std::stoul on the node) or wrote the screen is ignored
// and counted, and the report shows no byte of it.
TEST_F(Check_Pair, IgnoresAndCountsRepliesThatAreNoReplies) {
  Hostile_Answerer hostile(name(1), address(0));
  ASSERT_TRUE(hostile.ok());
  const Report r = run_checks({check_commands(Failing_Seconds)[0]}, Failing_Seconds)[0];
  SCOPED_TRACE(r.text);
  EXPECT_EQ(r.status, Partly_Heard);
  EXPECT_EQ(verdict(r), "PROBLEM: " + lan_.address(1) +
                            " is heard one way only; the check on it tells why");
  EXPECT_TRUE(has(r.text, "\ngreetings from other machines ignored as malformed: "));
  EXPECT_FALSE(has(r.text, "\x1b"));
  EXPECT_FALSE(has(r.text, "hears us as"));
  expect_exit_told(r);
}

// A machine with root writes a source address in the subnet of this
// machine's second adapter (docker0, say) on calls of its own, which wait in
// the check's socket until it starts: a machine counts as on an adapter only
// by answering a call sent out of it, with a number no machine off that
// adapter can know. So no route for that adapter is printed, which pasted
// would take broadcasts off the LAN.
TEST_F(Check_Pair, PrintsNoRouteForAGreetingWithAForgedSource) {
  lan_.add_vpn_adapter(0, "172.17.0.1/16");
  ASSERT_EQ(lan::run("ip netns exec " + name(0) + " sysctl -qw net.ipv4.conf.all.rp_filter=0 "
                     "net.ipv4.conf.eth0.rp_filter=0"),
            0);
  lan_.ip(1, {"addr add 172.17.0.5/32 dev eth0"});
  lan::Peer forger(name(1), lan::ipv4("172.17.0.5"), CORVID_PORT);
  ASSERT_TRUE(forger.ok());
  Checks checks = ready_checks({check_commands(Failing_Seconds)[0]});
  cue(*checks[0]);
  for (int i = 0; i < 6; ++i) {
    forger.send_to(address(0), CORVID_PORT,
                   datagram(CORVID_WIRE_BROADCAST,
                            text("corvid-check adapter-hello 99 " + std::to_string(i))));
  }
  const Report r = reports_of(checks, Failing_Seconds)[0];
  SCOPED_TRACE(r.text);
  EXPECT_EQ(verdict(r), "PROBLEM: no other machine heard; start the check on them at the same "
                        "time");
  EXPECT_FALSE(has(r.text, "ip route"));
  EXPECT_FALSE(has(r.text, "others are on eth1"));
  EXPECT_TRUE(has(r.text, "  172.17.0.5 on an unknown adapter, its greeting sent out of its "
                          "adapters arrives, but it answered none of ours"));
}

namespace {

// A stranger on the LAN, root on its own machine, that writes source
// addresses in 172.17.0.0/16 (this machine's second adapter's subnet): on
// each hello of the check it hears, it sends each greeting in kinds from
// 172.17.0.5 on, one address each: a hello of its own, a reply to that
// hello, an adapter call, and an adapter answer that guesses the call's
// number. At most 80 datagrams within 30 s.
class Stranger {
 public:
  Stranger(const std::string& ns, std::uint32_t target, const std::string& target_node,
           std::size_t kinds)
      : wire_(ns, lan::ipv4("255.255.255.255"), CORVID_PORT),
        target_(target),
        target_node_(target_node) {
    for (std::size_t k = 0; k < kinds; ++k)
      forgers_.push_back(std::make_unique<lan::Peer>(ns, forged(k), CORVID_PORT));
    thread_ = std::thread([this] { run(); });
  }
  ~Stranger() {
    done_ = true;
    thread_.join();
  }
  bool ok() const {
    return wire_.ok() &&
           std::all_of(forgers_.begin(), forgers_.end(), [](const auto& f) { return f->ok(); });
  }
  static std::uint32_t forged(std::size_t kind) {
    return lan::ipv4(("172.17.0." + std::to_string(5 + kind)).c_str());
  }

 private:
  // Each address speaks as a machine of its own.
  std::string greeting(std::size_t kind, const std::string& token, const std::string& number,
                       int sent) const {
    const std::string own = std::to_string(4242 + kind), round = std::to_string(sent);
    switch (kind) {
      case 0: return "corvid-check hello " + own + " " + round;
      case 1:
        return "corvid-check reply " + token + " " + number + " " + target_node_ + " " + own;
      case 2: return "corvid-check adapter-hello " + own + " " + round;
      default:
        return "corvid-check adapter-reply " + token + " " + round + " " + target_node_ + " " +
               own;
    }
  }
  void run() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int sent = 0; !done_ && sent < 80 && std::chrono::steady_clock::now() < until;) {
      const std::optional<lan::Datagram> d = wire_.receive(200);
      if (!d || d->sender != target_ || d->bytes.empty()) continue;
      std::istringstream words(std::string(d->bytes.begin() + 1, d->bytes.end()));
      std::string program, kind, token, number;
      if (!(words >> program >> kind >> token >> number) || kind != "hello") continue;
      for (std::size_t k = 0; k < forgers_.size(); ++k, ++sent)
        forgers_[k]->send_to(
            target_, CORVID_PORT,
            datagram(CORVID_WIRE_BROADCAST, text(greeting(k, token, number, sent))));
    }
  }

  // Bound to the limited broadcast address, beside the forged sources on
  // the same port, it hears the check's hellos.
  lan::Peer wire_;
  std::vector<std::unique_ptr<lan::Peer>> forgers_;
  std::uint32_t target_;
  std::string target_node_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

// What a stranger can send from a source it forges in the subnet of this
// machine's second adapter (docker0, say; reverse-path filter off), each
// kind of greeting, beside a machine heard both ways and alone: only the
// echo of a call's unpredictable number puts a machine on the adapter the
// call left by, so no route or metric for that adapter is printed, which
// pasted would take this machine's broadcasts off the LAN. The stranger is
// listed as heard, with what it did not show.
TEST_F(Check_Test, PutsNoStrangerOnAnAdapterByAnyGreetingItForges) {
  lan_.add_vpn_adapter(0, "172.17.0.1/16");
  ASSERT_EQ(lan::run("ip netns exec " + name(0) +
                     " sysctl -qw net.ipv4.conf.all.rp_filter=0 "
                     "net.ipv4.conf.eth0.rp_filter=0"),
            0);
  std::vector<std::string> forged;
  for (std::size_t k = 0; k < 4; ++k) forged.push_back(lan::dotted(Stranger::forged(k)));
  for (const std::string& address : forged)
    lan_.ip(2, {"addr add " + address + "/32 dev eth0"});
  const std::string unplaced = "; answers no adapter greeting (an older check?)";
  const struct {
    const char* what;
    std::size_t kinds;  // the first of a hello, reply, call and guessed answer
    bool peer;          // host 1 checks too
    std::string verdict;
  } cases[] = {
      {"every kind, beside a peer", 4, true,
       "PROBLEM: 2 machines are heard one way only: " + forged[0] + ", " + forged[1]},
      {"a hello alone", 1, false,
       "PROBLEM: " + forged[0] + " is heard one way only; the check on it tells why"},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<std::string>> commands = check_commands(Failing_Seconds);
    commands.resize(c.peer ? 2 : 1);
    Checks checks = ready_checks(commands);
    Stranger stranger(name(2), address(0), node(0), c.kinds);
    ASSERT_TRUE(stranger.ok()) << c.what;
    for (auto& check : checks) cue(*check);
    const Report r = reports_of(checks, Failing_Seconds)[0];
    SCOPED_TRACE(std::string(c.what) + ":\n" + r.text);
    EXPECT_EQ(r.status, Partly_Heard);
    EXPECT_EQ(verdict(r), c.verdict);
    expect_exit_told(r);
    for (const char* fix : {"ip route", "netsh", "metric="})
      EXPECT_FALSE(has(r.text, fix)) << fix;
    EXPECT_FALSE(has(r.text, " on eth1,"));
    const std::string heard = "\n  " + forged[0] +
                              " node AC110005761F, heard only by "
                              "broadcast: its greetings arrive, but ours or its answers to "
                              "them do not get through";
    EXPECT_TRUE(has(r.text, heard + unplaced + "\n"));
    if (!c.peer) continue;
    EXPECT_TRUE(has(peer_line(r, 1), ", heard by broadcast and directly"));
    EXPECT_FALSE(has(peer_line(r, 1), unplaced)) << "a current check answers adapter greetings";
    EXPECT_TRUE(
        has(r.text, "\n  " + forged[1] +
                        " node AC110006761F, heard only directly: it "
                        "answers our greetings, but its own broadcasts do not reach this "
                        "machine; answers in "));
    EXPECT_TRUE(has(r.text, "\n  " + forged[2] +
                                " on an unknown adapter, its greeting sent "
                                "out of its adapters arrives, but it answered none of ours"));
    EXPECT_FALSE(has(r.text, forged[3]));
  }
}

// After its report a check greets only a machine that greets it: a game
// already running on another machine gets each hello as a packet of this
// one's, and before, they went on twice a second for the whole answering.
// A friend that greets late still gets a hello, and so hears it both ways.
TEST_F(Check_Pair, AnswersAfterItsReportWithHellosOnlyToThoseWhoGreet) {
  lan::Peer game(name(1), 0, CORVID_PORT);
  ASSERT_TRUE(game.ok());
  std::vector<std::string> command = check_commands(Failing_Seconds)[0];
  command.insert(command.end(), {"--answer-after", "600"});
  Checks checks = ready_checks({command});
  cue(*checks[0]);
  ASSERT_TRUE(checks[0]->wait_for_error("corvid-host: still answering", 120000))
      << checks[0]->errors();
  game.receive_all(300);  // what the check sent before
  // The check's hellos that reach the game within window_ms.
  const auto hellos = [&game](int window_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(window_ms);
    int n = 0;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
      const std::optional<lan::Datagram> d = game.receive(static_cast<int>(left) + 1);
      if (!d || d->bytes.empty()) continue;
      const std::string greeting(d->bytes.begin() + 1, d->bytes.end());
      n += greeting.rfind("corvid-check hello ", 0) == 0;
    }
    return n;
  };
  // Two seconds: four hellos before.
  EXPECT_EQ(hellos(2000), 0) << "hellos to nobody";
  game.send_to(address(0), CORVID_PORT,
               datagram(CORVID_WIRE_BROADCAST, text("corvid-check hello 99 0")));
  EXPECT_GE(hellos(2000), 1) << "no hello for a friend that greeted";
  EXPECT_TRUE(checks[0]->say(""));
  const Report r = reports_of(checks, Failing_Seconds)[0];
  EXPECT_TRUE(has(r.progress, "corvid-host: port 8054 is free: start the game now\n"))
      << r.progress;
}

namespace {

// A greeting as the check read it before each call carried an unpredictable
// 32-bit number, in builds of 0.1.0: words read by a stream, the number into
// a std::size_t, which is 32 bits in its Windows build, a reply's node and
// sender after it, and anything past them ignored.
struct Older_Greeting {
  std::string kind, token;
  std::uint32_t number = 0;
  std::string seen_node, sender;
};

std::optional<Older_Greeting> parsed_by_older_check(const std::string& text) {
  std::istringstream words(text);
  std::string program;
  Older_Greeting g;
  words >> program >> g.kind >> g.token >> g.number;
  const bool known = g.kind == "hello" || g.kind == "reply" || g.kind == "adapter-hello" ||
                     g.kind == "adapter-reply";
  if (!words || program != "corvid-check" || !known) return std::nullopt;
  if (g.kind == "hello" || g.kind == "adapter-hello") return g;
  words >> g.seen_node >> g.sender;
  if (g.seen_node.empty()) return std::nullopt;
  return g;
}

// That older check on the LAN, as it spoke: a hello by broadcast every
// 500 ms and a call out of its one adapter, each numbered by its count;
// every hello and call of another run's answered directly, with the node it
// came from and its own token; and a reply to its own taken as one when it
// echoes a count it sent. It stops by itself: 30 s, and at most 60 hellos.
class Older_Check {
 public:
  // What it heard of the check at target by its own rules.
  struct Heard {
    bool by_broadcast = false;         // the check's hello
    bool directly = false;             // a reply to one of its hellos
    bool on_its_adapter = false;       // a reply to one of its calls
    std::vector<std::string> refused;  // the check's greetings it could not read
  };

  Older_Check(const std::string& ns, std::uint32_t target)
      : peer_(ns, 0, CORVID_PORT), target_(target) {
    thread_ = std::thread([this] { run(); });
  }
  ~Older_Check() {
    done_ = true;
    thread_.join();
  }
  bool ok() const { return peer_.ok(); }
  Heard heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

 private:
  static constexpr const char* Token = "2718281828";

  void broadcast(const std::string& greeting) {
    peer_.send_to(lan::ipv4("255.255.255.255"), CORVID_PORT,
                  datagram(CORVID_WIRE_BROADCAST, text(greeting)));
  }
  void greet() {
    broadcast("corvid-check hello " + std::string(Token) + " " + std::to_string(hellos_++));
    broadcast("corvid-check adapter-hello " + std::string(Token) + " " +
              std::to_string(calls_++));
  }
  void answer(const Older_Greeting& g, std::uint32_t to) {
    const std::string kind = g.kind == "hello" ? "reply" : "adapter-reply";
    const std::string node = lan::hex(lan::node_of(to), "");
    peer_.send_to(to, CORVID_PORT,
                  datagram(1, text("corvid-check " + kind + " " + g.token + " " +
                                   std::to_string(g.number) + " " + node + " " + Token)));
  }
  void take(const std::string& greeting) {
    const std::optional<Older_Greeting> g = parsed_by_older_check(greeting);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!g) {
      heard_.refused.push_back(greeting);
      return;
    }
    const bool ours = g->token == Token;
    if (!ours && (g->kind == "hello" || g->kind == "adapter-hello")) answer(*g, target_);
    if (g->kind == "hello" && !ours) heard_.by_broadcast = true;
    if (g->kind == "reply" && ours && g->number < hellos_) heard_.directly = true;
    if (g->kind == "adapter-reply" && ours && g->number < calls_) heard_.on_its_adapter = true;
  }
  void run() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto next = std::chrono::steady_clock::now();
    while (!done_ && hellos_ < 60 && std::chrono::steady_clock::now() < until) {
      if (std::chrono::steady_clock::now() >= next) {
        greet();
        next += std::chrono::milliseconds(500);
      }
      // Its library handed up the data of broadcasts and directed sends
      // alone, not the check's probe for its own address.
      const std::optional<lan::Datagram> d = peer_.receive(100);
      if (d && d->sender == target_ && !d->bytes.empty() && d->bytes[0] <= 1)
        take(std::string(d->bytes.begin() + 1, d->bytes.end()));
    }
  }

  lan::Peer peer_;
  std::uint32_t target_;
  std::uint32_t hellos_ = 0, calls_ = 0;
  std::mutex mutex_;
  Heard heard_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

// Today's check and the check from before the 32-bit call number (in
// builds of 0.1.0) hear each other both ways, and each finds the other on
// its adapter: the older one's calls carry counts, and it reads today's
// greetings by its own rules, with a number of 32 bits.
TEST_F(Check_Pair, HearsTheCheckBeforeTheAdapterHelloNumberAndIsHeardByIt) {
  Checks checks = ready_checks({check_commands(Passing_Seconds)[0]});
  Older_Check older(name(1), address(0));
  ASSERT_TRUE(older.ok());
  cue(*checks[0]);
  const Report r = reports_of(checks, Passing_Seconds)[0];
  SCOPED_TRACE(r.text);
  EXPECT_EQ(r.status, Passed);
  EXPECT_EQ(verdict(r), "OK: this machine and 1 other hear each other both ways");
  expect_ended_early(r);
  EXPECT_TRUE(has(peer_line(r, 1), ", heard by broadcast and directly")) << peer_line(r, 1);
  EXPECT_FALSE(has(peer_line(r, 1), "an older check?")) << "its answer to a call is not taken";
  EXPECT_TRUE(has(
      r.text, "\n  " + lan_.address(1) + " on eth0, answers the greeting sent out of eth0\n"));
  EXPECT_FALSE(has(r.text, "warning:"));
  EXPECT_FALSE(has(r.text, "malformed"));
  const Older_Check::Heard heard = older.heard();
  EXPECT_TRUE(heard.by_broadcast) << "the older check hears no hello";
  EXPECT_TRUE(heard.directly) << "the older check hears no reply to its hellos";
  EXPECT_TRUE(heard.on_its_adapter) << "the older check hears no reply to its calls";
  for (const std::string& greeting : heard.refused)
    ADD_FAILURE() << "the older check cannot read: " << greeting;
}
