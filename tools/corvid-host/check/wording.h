// How the report and the findings' words put lists and names into a sentence.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "check/system/network.h"

namespace host {

// How many of a list the first screen names.
constexpr std::size_t Most_Named = 8;

// "a, b, c".
std::string joined(const std::vector<std::string>& parts);
// "a, b, c" up to most of them, then "and N more".
std::string joined_at_most(const std::vector<std::string>& parts,
                           std::size_t most = Most_Named);
// "a and b", "a, b and c".
std::string and_joined(const std::vector<std::string>& parts);
std::vector<std::string> dotted_all(const std::vector<std::uint32_t>& addresses);
// "eth0 (10.66.0.11)", or that it is unknown.
std::string named(const Interface* i);
std::string seconds_of(std::chrono::milliseconds limit);

}  // namespace host
