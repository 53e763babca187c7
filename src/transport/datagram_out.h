// What every send of the library goes through, and the address probe.
#pragma once

#include <cstddef>
#include <cstdint>

// Sends one datagram to address, port 8054; whether it left.
bool send_datagram(const void* datagram, std::size_t length,
                   std::uint32_t address);

// Broadcasts the probe that teaches this instance its own address.
void send_probe();
// A probe whose send failed goes out again at the next call that reaches
// the socket, until one send of it succeeds.
void resend_unsent_probe();
