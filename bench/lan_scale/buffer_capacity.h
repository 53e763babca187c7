// How many datagrams of one size a socket's default receive buffer holds on
// this machine: what a host can let pile up between two frames' polls.
#pragma once

#include "lan.h"

// Fills a socket on host 0, set up like the library's, from host 1 and
// counts what it kept. Uses port 8054 while no host runs.
int receive_buffer_capacity(const lan::Lan& lan, int data_length);
