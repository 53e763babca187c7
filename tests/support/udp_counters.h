// The kernel's protocol counters (/proc/net/snmp) of a network namespace,
// for the tests, the benchmarks and the soak.
#pragma once

#include <map>
#include <string>

// The counters of one protocol's pair of lines ("Udp", "Icmp"), by name:
// {"InDatagrams", 12}, {"RcvbufErrors", 0}, ... Read in the namespace named
// ns (it throws when it cannot enter), or in this thread's when ns is empty;
// none when the file cannot be read.
std::map<std::string, long long> snmp_counters(const std::string& ns,
                                               const std::string& protocol);

// Datagrams dropped in this thread's namespace because a socket's receive
// buffer was full; -1 when the counters cannot be read.
long long udp_receive_buffer_errors();
