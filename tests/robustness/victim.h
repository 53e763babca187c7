// In-process tests of the library on real sockets: the test process runs
// inside host 0 of a three-host namespace LAN and calls the exports there;
// hosts 1 and 2 carry raw peers. The host's receive buffer is exactly 2047
// bytes with a guard behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "datagrams.h"
#include "guarded_buffer.h"
#include "inside_lan.h"
#include "lan.h"
#include "corvid.h"

using Bytes = std::vector<unsigned char>;

constexpr std::size_t Host_Receive_Buffer = 2047;

using lan::node_of;

class Victim_Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens, listens and takes the echo of the own probe.
  void open_and_learn(int socket_number = 0x4545);
  // Waits up to wait_ms for the socket to be readable, then polls once.
  int poll_once(int wait_ms);
  std::uint32_t own() const { return lan::process_lan().address_bits(0); }

  fake::Guarded_Buffer buffer{Host_Receive_Buffer};
};
