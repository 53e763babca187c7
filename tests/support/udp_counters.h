// The kernel's UDP counters of the network namespace this process is in,
// for the benchmarks and the soak.
#pragma once

// Datagrams dropped because a socket's receive buffer was full; -1 when the
// counters cannot be read.
long long udp_receive_buffer_errors();
