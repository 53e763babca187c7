// Room for a path in the fixed buffers the tracer keeps its paths in.
#pragma once

#include <cstddef>

namespace trace {

constexpr std::size_t Path_Capacity = 4096;

}  // namespace trace
