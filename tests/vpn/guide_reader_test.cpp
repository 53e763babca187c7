// The guide reader on a fixture guide, with no VPN: a section ends at the
// next level-2 heading, so that what one section lost is not found in a
// later one, and the VPN tests fail on the guide instead of running lines
// that no longer stand where the reader is told they do.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "guide.h"

namespace {

// The tinc section has lost its up script, the line that sets the route
// and the text before them; the OpenVPN section after it still has its own.
const char* const Fixture = "# Playing across the internet\n"
                            "\n"
                            "## tinc\n"
                            "\n"
                            "Install it:\n"
                            "\n"
                            "    sudo apt install tinc\n"
                            "\n"
                            "## OpenVPN\n"
                            "\n"
                            "Install it:\n"
                            "\n"
                            "    sudo apt install openvpn\n"
                            "\n"
                            "Or set the route by hand:\n"
                            "\n"
                            "    ip route replace 255.255.255.255/32 dev tap0\n"
                            "\n"
                            "`corvid-up`, which the VPN runs when it brings `tap0` up:\n"
                            "\n"
                            "    #!/bin/sh\n"
                            "    ip route replace 255.255.255.255/32 dev \"$1\"\n"
                            "\n"
                            "## Ports\n"
                            "\n"
                            "UDP 8054 stays inside the VPN.\n";

TEST(Guide_Reader, ASectionLacksWhatOnlyALaterSectionHolds) {
  const struct {
    const char* what;
    std::function<void(const Guide&)> look_up;
  } cases[] = {
      {"a block",
       [](const Guide& g) { g.block("ip route replace 255.255.255.255/32 dev \"$1\""); }},
      {"a command",
       [](const Guide& g) { g.command("ip route replace 255.255.255.255/32 dev tap0"); }},
      {"a text", [](const Guide& g) { g.says("which the VPN runs when it brings `tap0` up"); }},
  };
  const Guide guide("fixture", Fixture);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NO_THROW(c.look_up(guide.section("OpenVPN")))
        << "the fixture's later section holds it";
    try {
      c.look_up(guide.section("tinc"));
      ADD_FAILURE() << "the tinc section, which lost " << c.what
                    << ", still has it: the section ran on into the OpenVPN one after it";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("fixture, 'tinc' no longer has"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
