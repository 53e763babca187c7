// One --check case: datagrams from other machines, as the check's socket
// hands them over, parsed as greetings, taken into a check's state and
// written as its report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Returns "" or what went wrong.
std::string run_greeting_case(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
