// A player whose tincd started before the other machines' host files
// reached it, as the guide's tincd line leaves one who started it first:
// tinc cannot read hosts/hub, and by its default MaxTimeout would try
// again in 900 seconds. With the guide's MaxTimeout = 30 it tries again in
// 30; with the guide's tincd -kALRM, run once the files are there, it
// tries at once. Either way the VPN comes up within the testbed's bound of
// two minutes, far below 900 seconds, and every check passes. The player
// runs the guide's tincd line that shows what it does, whose log tells how
// long it meant to wait.
#include "vpn_fixture.h"

namespace {

constexpr int Check_Seconds = 20;
const std::string Retry = "Trying to re-establish outgoing connection in ";

class Vpn_Late_Host_File : public Vpn_Test, public ::testing::WithParamInterface<Vpn_Kind> {
 protected:
  Vpn_Late_Host_File() : Vpn_Test(GetParam()) {}
};

// Where the log tells of the start, before the traffic of the link.
std::string start_of(const std::string& log) {
  std::size_t at = 0;
  for (int lines = 0; lines < 12 && at != std::string::npos; ++lines)
    at = log.find('\n', at + 1);
  return log.substr(0, at);
}

TEST_P(Vpn_Late_Host_File, TheLateNodeLinksLongBeforeTincsDefaultRetryAndEveryCheckPasses) {
  const std::string log = vpn_.vpn_output(0);
  const bool alarm = GetParam() == Vpn_Kind::Tinc_Late_Host_File_Alarm;
  const std::string wait = alarm ? "900 seconds" : "30 seconds";
  EXPECT_NE(log.find(Retry + wait), std::string::npos)
      << "player 0 did not mean to try again in " << wait << ":\n"
      << start_of(log);
  if (alarm) {
    EXPECT_NE(log.find("Got ALRM signal"), std::string::npos) << start_of(log);
  }
  expect_all_heard_both_ways(check_all(Check_Seconds));
}

INSTANTIATE_TEST_SUITE_P(PerMachine, Vpn_Late_Host_File,
                         ::testing::Values(Vpn_Kind::Tinc_Late_Host_File,
                                           Vpn_Kind::Tinc_Late_Host_File_Alarm),
                         kind_name);

}  // namespace
