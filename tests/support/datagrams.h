// Bytes that tests and benchmarks send: host data, datagrams as they travel,
// nodes; and the hex that failure messages show them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lan {

using Bytes = std::vector<unsigned char>;

// length bytes of a fixed pattern that differs with seed.
Bytes pattern(std::size_t length, unsigned char seed = 0);
// The datagram the library puts on the wire for data: the kind, then data.
Bytes with_kind(unsigned char kind, const Bytes& data);
// The node that names the machine at address (network byte order).
Bytes node_of(std::uint32_t address);

// Upper-case hex, a space between bytes ("6F 6B"); between "" gives the
// tool's own form ("6F6B").
std::string hex(const unsigned char* bytes, std::size_t length,
                const char* between = " ");
std::string hex(const Bytes& bytes, const char* between = " ");

}  // namespace lan
