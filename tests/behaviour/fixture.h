// In-process tests of the exports on real sockets. The whole test process
// runs inside host 0 of a two-host namespace LAN; host 1 stands for another
// machine and for an observer on the wire.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "datagrams.h"
#include "inside_lan.h"
#include "lan.h"

using lan::Bytes;
using lan::node_of;
using lan::pattern;
using lan::with_kind;

std::uint32_t this_host();   // host 0's address, network byte order
std::uint32_t other_host();  // host 1's

constexpr std::size_t Host_Buffer_Size = 2047;

class Endpoint_Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens, listens and polls until the own probe's echo has been taken.
  void open_and_learn(int socket_number = 0x4545);
  // Polls until a packet is delivered into buffer, bounded by timeout_ms.
  bool poll_delivered(int timeout_ms = 1000);
  // Polls once after waiting for the socket to become readable.
  int poll_next(int timeout_ms = 1000);
  // Takes the next datagram off the library's socket behind its back.
  void steal_next_datagram();

  unsigned char buffer[Host_Buffer_Size];
  // Right behind the host's buffer, so a write past its end shows here.
  unsigned char guard[64];
};

// An address probe carrying id, least significant byte first.
Bytes probe_of(std::uint32_t id);
std::string header_hex(const unsigned char* buffer);
