// The examples of docs/ACROSS-INTERNET.md's lines, in whose place each
// machine of the testbed puts its own, as a reader does.
#pragma once

#include <string>

namespace example {

const std::string Player = "p1";                // the first player's name
const std::string Vpn_Address = "10.90.0.11";   // its address on the VPN
const std::string Hub_Address = "203.0.113.7";  // the hub's public address

}  // namespace example
