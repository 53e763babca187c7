// The guide recommends for each machine exactly the VPNs that this stage
// sets up with its lines: a VPN the guide offers without having been run
// here says in its heading that it is not recommended (n2n, whose directed
// packets were lost between players at homes, while its checks passed).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "guide.h"
#include "vpn.h"

namespace {

TEST(Vpn_Guide, RecommendsPerMachineExactlyTheVpnsThisStageRunsByItsLines) {
  std::set<std::string> recommended;
  for (const std::string& heading : Guide("ACROSS-INTERNET.md").headings())
    if (heading.find("(Linux") != std::string::npos &&
        heading.find("not recommended") == std::string::npos)
      recommended.insert(heading);
  EXPECT_EQ(recommended, (std::set<std::string>{Tinc_Section, Openvpn_Section}));
}

}  // namespace
