// The check's fixes pasted as a user pastes them: a route fix over a route
// for broadcasts that was there before, and its undo that puts that one
// back; an nftables fix pasted twice and undone once; and the report's bytes
// as a terminal gets them, UTF-8 names and no carriage return, under Wine
// too.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "checks.h"
#include "lan_fixture.h"
#include "platform.h"

namespace {

constexpr int Seconds = 3;
// A far link's name that is no word of sh as it stands, in UTF-8.
const std::string Far = "lan\xC3\xBC";

using lan::output_of;
using lan::sh_quoted;

class Check_Pasted : public Lan_Test {
 protected:
  Check_Pasted() : Lan_Test(3) {}

  std::vector<Check_Report> check_all() {
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < lan_.hosts(); ++i) {
      std::vector<std::string> arguments = {"--check", "--seconds", std::to_string(Seconds)};
      if (i != 0) arguments.push_back(built_library(platform_of(i)));
      commands.push_back(tool_command(platform_of(i), name(i), arguments));
    }
    return run_checks(commands, Seconds);
  }

  // The command as sh in host i's namespace runs it, pasted as printed.
  void paste(int i, const std::string& command) {
    ASSERT_EQ(lan::run("ip netns exec " + name(i) + " sh -c " + sh_quoted(command)), 0)
        << command;
  }

  // Host 0's far link, renamed Far.
  void add_far_link_named_far() {
    lan_.add_far_link(0, "10.77.0.11/24");
    const std::string ip = "ip -n " + name(0) + " link set ";
    ASSERT_EQ(lan::run(ip + "eth1 down && " + ip + "eth1 name " + Far + " && " + ip + Far +
                       " up && ip -n " + name(0) + " addr replace 10.77.0.11/24 dev " + Far),
              0);
  }

  std::string broadcast_device(int i) {
    return output_of("ip -n " + name(i) + " route get 255.255.255.255");
  }
};

// Host 0 has a route for 255.255.255.255 on its far link, though the others
// answer on eth0: the printed fix replaces it, and the printed undo puts it
// back, quoted as sh reads the name.
TEST_F(Check_Pasted, RouteFixReplacesAnOldBroadcastRouteAndItsUndoPutsItBack) {
  ASSERT_NO_FATAL_FAILURE(add_far_link_named_far());
  ASSERT_EQ(lan::run("ip -n " + name(0) + " route add 255.255.255.255/32 dev " + Far), 0);
  const Check_Report misrouted = check_all()[0];
  SCOPED_TRACE("misrouted host:\n" + misrouted.text);
  const std::vector<std::string> fix = lines_after(misrouted.text, "    ip route ");
  const std::vector<std::string> undo = lines_after(misrouted.text, "  undo: ip route ");
  ASSERT_EQ(fix, std::vector<std::string>{"replace 255.255.255.255/32 dev eth0"});
  ASSERT_EQ(undo, std::vector<std::string>{"replace 255.255.255.255/32 dev '" + Far + "'"});
  ASSERT_NO_FATAL_FAILURE(paste(0, "ip route " + fix[0]));
  EXPECT_NE(broadcast_device(0).find(" dev eth0 "), std::string::npos) << broadcast_device(0);
  ASSERT_NO_FATAL_FAILURE(paste(0, "ip route " + undo[0]));
  EXPECT_NE(broadcast_device(0).find(" dev " + Far + " "), std::string::npos)
      << broadcast_device(0);
}

// The usual table's input chain drops the port, so both builds print the
// chain to mend; pasted twice, the fix leaves two rules, and the undo once
// removes both.
TEST_F(Check_Pasted, NftablesUndoRemovesTheRuleOfAFixPastedTwice) {
  const std::string nft = "ip netns exec " + name(2) + " nft ";
  ASSERT_EQ(lan::run(nft + "'add table inet filter; add chain inet filter input { type filter "
                     "hook input priority 0; }; add rule inet filter input udp dport 8054 drop'"),
            0);
  const Check_Report blocked = check_all()[2];
  SCOPED_TRACE("blocked host:\n" + blocked.text);
  const std::vector<std::string> fix = lines_after(blocked.text, "    nft insert rule ");
  const std::vector<std::string> undo = lines_after(blocked.text, "  undo: for h in ");
  ASSERT_EQ(fix, std::vector<std::string>{"inet filter input udp dport 8054 accept comment "
                                          "corvid"});
  ASSERT_EQ(undo.size(), 1u);
  for (int pasted = 0; pasted < 2; ++pasted)
    ASSERT_NO_FATAL_FAILURE(paste(2, "nft insert rule " + fix[0]));
  const std::string chain = nft + "-a list chain inet filter input";
  ASSERT_NE(output_of(chain).find("comment \"corvid\""), output_of(chain).rfind("comment \"corvid\""));
  ASSERT_NO_FATAL_FAILURE(paste(2, "for h in " + undo[0]));
  EXPECT_EQ(output_of(chain).find("comment \"corvid\""), std::string::npos) << output_of(chain);
  EXPECT_NE(output_of(chain).find("udp dport 8054 drop"), std::string::npos);
}

// A terminal gets the report's bytes as they are: an adapter's name in
// UTF-8, and lines that end without a carriage return, which a pasted
// command would take for part of its last word.
TEST_F(Check_Pasted, ReportIsUtf8InLinesWithoutCarriageReturns) {
  ASSERT_NO_FATAL_FAILURE(add_far_link_named_far());
  std::string command;
  for (const std::string& word :
       tool_command(platform_of(0), name(0), {"--check", "--seconds", "1"}))
    command += sh_quoted(word) + " ";
  const std::string report = output_of(command + "</dev/null");
  EXPECT_NE(report.find("\n  " + Far + " 10.77.0.11/24 broadcast 10.77.0.255"),
            std::string::npos) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos) << report;
}

}  // namespace
