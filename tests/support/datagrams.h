// Bytes that tests and benchmarks send: host data, datagrams as they travel,
// nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lan {

using Bytes = std::vector<unsigned char>;

// length bytes of a fixed pattern that differs with seed.
Bytes pattern(std::size_t length, unsigned char seed = 0);
// The datagram the library puts on the wire for data: the kind, then data.
Bytes with_kind(unsigned char kind, const Bytes& data);
// The node that names the machine at address (network byte order).
Bytes node_of(std::uint32_t address);

}  // namespace lan
