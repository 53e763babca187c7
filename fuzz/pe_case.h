// One --which case: arbitrary bytes as a program, and as the DLLs of its
// folder that it may import, read and reported on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Returns "" or what went wrong.
std::string run_pe_case(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
