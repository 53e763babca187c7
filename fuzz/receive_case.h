// One receive-path case: an endpoint in any prior state takes one arbitrary
// datagram, then a good packet, and both polls are checked against the
// receive rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Input: flags, the buffer's fill byte, own_address, network number, socket
// number, instance_id, sender unless it is own_address (its low bits pick
// the address when the flags put it off the network), then the datagram
// (flags in receive_case.cpp).
// Returns "" or what went wrong.
std::string run_receive_case(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
