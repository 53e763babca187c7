// Which build of corvid-host a LAN host runs: the native one, or the Windows
// one under Wine with a Wine prefix of its own.
#pragma once

#include <string>
#include <vector>

enum class Platform { Linux, Wine };

// Host i's platform, from CORVID_LAN_PLATFORMS: a comma list such as "wine"
// or "linux,wine", repeated over the hosts; Linux when unset.
Platform platform_of(int host);

// The library the platform's tool loads: libcorvid.so or corvid.dll.
std::string built_library(Platform platform);

// The command line that runs the platform's corvid-host in namespace ns; the
// native one behind CORVID_HOST_LAUNCHER when that is set.
std::vector<std::string> tool_command(Platform platform, const std::string& ns,
                                      const std::vector<std::string>& arguments);
