// Node translations, header synthesis and probes, as tables of byte cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/endpoint_state.h"
#include "lan.h"
#include "transport/wire.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t address(unsigned char a, unsigned char b, unsigned char c,
                      unsigned char d) {
  const unsigned char bytes[4] = {a, b, c, d};
  std::uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

const std::uint32_t Own = address(10, 0, 0, 1);

TEST(DestinationForNode, MapsEachShapeOfNode) {
  struct {
    const char* what;
    Bytes node;
    std::uint32_t own_address;
    std::uint32_t expected;
  } cases[] = {
      {"broadcast node", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Own, No_Destination},
      {"FF FF FF FF with other tail", {0xFF, 0xFF, 0xFF, 0xFF, 0x76, 0x1F}, Own,
       No_Destination},
      {"self node, address known", {0, 0, 0, 0x1F, 0x76, 0x1F}, Own, Own},
      {"self node, address unknown", {0, 0, 0, 0x1F, 0x76, 0x1F}, 0, 0u},
      {"self prefix, any tail", {0, 0, 0, 0x1F, 0xAB, 0xCD}, Own, Own},
      {"peer", {0xC0, 0xA8, 0x01, 0x05, 0x76, 0x1F}, Own,
       address(192, 168, 1, 5)},
      {"peer, any tail", {0xC0, 0xA8, 0x01, 0x05, 0x00, 0x00}, Own,
       address(192, 168, 1, 5)},
      {"near broadcast", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, Own,
       address(255, 255, 255, 254)},
      {"near self", {0, 0, 0, 0x1E, 0x76, 0x1F}, Own, address(0, 0, 0, 0x1E)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(destination_for_node(c.node.data(), c.own_address), c.expected)
        << c.what << ": node " << lan::hex(c.node);
  }
}

TEST(SourceNodeFor, ShowsSelfForOwnAddressAndFromOffTheNetwork) {
  struct {
    const char* what;
    std::uint32_t sender;
    std::uint32_t own_address;
    Bytes expected;
  } cases[] = {
      {"another machine", address(192, 168, 1, 5), Own,
       {0xC0, 0xA8, 0x01, 0x05, 0x76, 0x1F}},
      {"this machine", Own, Own, {0, 0, 0, 0x1F, 0x76, 0x1F}},
      {"this machine before its address is known", Own, 0,
       {10, 0, 0, 1, 0x76, 0x1F}},
      // What comes back while this machine has no address on the network.
      {"0.0.0.0 before the address is known", 0, 0, {0, 0, 0, 0x1F, 0x76, 0x1F}},
      {"0.0.0.0 once the address is known", 0, Own, {0, 0, 0, 0x1F, 0x76, 0x1F}},
      {"loopback", address(127, 0, 0, 1), 0, {0, 0, 0, 0x1F, 0x76, 0x1F}},
      {"anywhere in 127/8", address(127, 9, 8, 7), Own, {0, 0, 0, 0x1F, 0x76, 0x1F}},
      {"128.0.0.1, just past it", address(128, 0, 0, 1), Own,
       {128, 0, 0, 1, 0x76, 0x1F}},
      {"126.255.255.255, just before it", address(126, 255, 255, 255), Own,
       {126, 255, 255, 255, 0x76, 0x1F}},
  };
  for (const auto& c : cases) {
    unsigned char node[Node_Size];
    source_node_for(c.sender, c.own_address, node);
    EXPECT_EQ(lan::hex(node, Node_Size), lan::hex(c.expected)) << c.what;
  }
}

TEST(WriteHeader, FillsEveryFieldInBufferOrder) {
  const unsigned char network[4] = {0x00, 0x00, 0x00, 0x05};
  struct {
    const char* what;
    Header_Fields fields;
    Bytes expected;
  } cases[] = {
      {"directed from 192.168.1.5, 100 bytes",
       {Directed_Data, 100, address(192, 168, 1, 5), network, 0x4545, Own},
       {0xFF, 0xFF, 0x00, 0x82, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05,
        0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F, 0x45, 0x45, 0x00, 0x00,
        0x00, 0x05, 0xC0, 0xA8, 0x01, 0x05, 0x76, 0x1F, 0x45, 0x45}},
      {"broadcast from 10.0.0.7, socket stored low byte first",
       {Broadcast_Data, 1, address(10, 0, 0, 7), network, 0x1234, Own},
       {0xFF, 0xFF, 0x00, 0x1F, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00,
        0x00, 0x05, 0x0A, 0x00, 0x00, 0x07, 0x76, 0x1F, 0x34, 0x12}},
      {"own broadcast echo, largest datagram",
       {Broadcast_Data, 2017, Own, network, 0x0001, Own},
       {0xFF, 0xFF, 0x07, 0xFF, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x05, 0x00, 0x00, 0x00, 0x1F, 0x76, 0x1F, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    unsigned char buffer[Receive_Buffer_Size];
    std::memset(buffer, 0xAA, sizeof buffer);
    write_header(buffer, c.fields);
    EXPECT_EQ(lan::hex(buffer, Header_Size), lan::hex(c.expected)) << c.what;
    EXPECT_EQ(buffer[Header_Size], 0xAA) << c.what << ": wrote past the header";
  }
}

TEST(Probe, CarriesInstanceIdLowByteFirst) {
  unsigned char probe[Probe_Size];
  write_probe(probe, 0x12345678);
  EXPECT_EQ(lan::hex(probe, Probe_Size), "02 78 56 34 12");
}

TEST(Probe, RecognisesOnlyOurOwnEcho) {
  struct {
    const char* what;
    Bytes datagram;
    bool ours;
  } cases[] = {
      {"our probe", {2, 0x78, 0x56, 0x34, 0x12}, true},
      {"10 bytes, ours at 1 to 4", {2, 0x78, 0x56, 0x34, 0x12, 9, 9, 9, 9, 9},
       true},
      {"identifier differing in its bottom byte", {2, 0x79, 0x56, 0x34, 0x12},
       false},
      {"identifier differing in its second byte", {2, 0x78, 0x57, 0x34, 0x12},
       false},
      {"identifier differing in its third byte", {2, 0x78, 0x56, 0x35, 0x12},
       false},
      {"identifier differing in its top byte", {2, 0x78, 0x56, 0x34, 0x13},
       false},
      // Our identifiers never set bit 31; another machine's may.
      {"identifier differing in bit 31", {2, 0x78, 0x56, 0x34, 0x92}, false},
      {"identifier in the other byte order", {2, 0x12, 0x34, 0x56, 0x78}, false},
      {"4 bytes", {2, 0x78, 0x56, 0x34}, false},
      {"2 bytes", {2, 0x78}, false},
  };
  for (const auto& c : cases) {
    // Stale bytes behind a short probe must not complete it.
    unsigned char buffer[16] = {2, 0x78, 0x56, 0x34, 0x12};
    std::memcpy(buffer, c.datagram.data(), c.datagram.size());
    EXPECT_EQ(is_own_probe(buffer, c.datagram.size(), 0x12345678), c.ours)
        << c.what;
  }
}

TEST(InstanceId, NeverSetsBits15Or31) {
  struct {
    std::uint32_t random_bits;
    std::uint32_t expected;
  } cases[] = {
      {0x00000000, 0x00000000}, {0xFFFFFFFF, 0x7FFF7FFF},
      {0x80008000, 0x00000000}, {0x12345678, 0x12345678},
      {0xDEADBEEF, 0x5EAD3EEF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(instance_id_from(c.random_bits), c.expected)
        << std::hex << "from " << c.random_bits;
}

}  // namespace
