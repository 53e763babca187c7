// In-process tests of the exports on real sockets. The whole test process
// runs inside host 0 of a namespace LAN of its own (inside_lan.h); the
// other hosts stand for other machines and carry the tests' raw peers. The
// host's receive buffer is exactly 2047 bytes with a guard behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corvid.h"
#include "datagrams.h"
#include "guarded_buffer.h"
#include "inside_lan.h"
#include "lan.h"

using lan::Bytes;
using lan::node_of;
using lan::pattern;
using lan::with_kind;

std::uint32_t this_host();   // host 0's address, network byte order
std::uint32_t other_host();  // host 1's

class Endpoint_Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens, listens and polls until the own probe's echo has been taken.
  void open_and_learn(int socket_number = 0x4545);
  // Polls until a packet is delivered into buffer, bounded by timeout_ms.
  bool poll_delivered(int timeout_ms = 1000);
  // Waits up to timeout_ms for the socket to become readable, then polls
  // once.
  int poll_next(int timeout_ms = 1000);
  // Takes the next datagram off the library's socket behind its back.
  void steal_next_datagram();

  fake::Guarded_Buffer buffer{CORVID_BUFFER_SIZE};
};

// An address probe carrying id, least significant byte first.
Bytes probe_of(std::uint32_t id);
std::string header_hex(const unsigned char* buffer);
