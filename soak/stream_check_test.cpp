// The soak's own checks: a payload that is damaged or mixed up is told
// apart, and a delivered stream out of the kernel's order, with a datagram
// that never arrived, or with a loss nobody accounts for fails.
#include <gtest/gtest.h>

#include <vector>

#include "stream_check.h"

namespace {

using soak::Tag;

Tag other(std::uint32_t sequence) { return {1, soak::Broadcast_Payload, sequence}; }
Tag own(std::uint32_t sequence) { return {0, soak::Broadcast_Payload, sequence}; }

TEST(Soak_Payload, ToldApartWhenDamaged) {
  unsigned char data[100];
  soak::write_payload({3, soak::Directed_Payload, 77}, data, sizeof data);
  Tag tag;
  ASSERT_EQ(soak::read_payload(data, sizeof data, tag), soak::Verdict::Intact);
  EXPECT_EQ(tag.sender, 3);
  EXPECT_EQ(tag.type, soak::Directed_Payload);
  EXPECT_EQ(tag.sequence, 77u);
  EXPECT_EQ(soak::read_payload(data, sizeof data - 1, tag), soak::Verdict::Foreign);
  data[50] ^= 1;
  EXPECT_EQ(soak::read_payload(data, sizeof data, tag), soak::Verdict::Bad_Checksum);
}

TEST(Soak_Stream, PassesOnlyTheKernelsOrderWithEveryLossAccounted) {
  const std::vector<Tag> arrived = {other(0), other(1), other(2), other(2), other(3)};
  struct {
    const char* what;
    std::vector<Tag> delivered;
    long long firewall, buffer;
    bool passes;
  } cases[] = {
      {"all, in order, own between", {other(0), own(0), other(1), other(2), other(2), own(1), other(3)}, 0, 0, true},
      {"a duplicate the wire did not make", {other(0), other(1), other(1), other(2), other(2), other(3)}, 0, 0, false},
      {"two swapped", {other(1), other(0), other(2), other(2), other(3)}, 0, 0, false},
      {"one that never arrived", {other(0), other(1), other(2), other(2), other(3), other(9)}, 0, 0, false},
      {"one missing, unaccounted", {other(0), other(2), other(2), other(3)}, 0, 0, false},
      {"one missing, the firewall's", {other(0), other(2), other(2), other(3)}, 1, 0, true},
      {"one missing, the buffer's", {other(0), other(2), other(2), other(3)}, 0, 1, true},
      {"the firewall counted more than is missing", {other(0), other(2), other(2), other(3)}, 2, 0, false},
      {"own broadcasts out of order", {own(1), own(0), other(0), other(1), other(2), other(2), other(3)}, 0, 0, false},
  };
  for (const auto& c : cases) {
    const soak::Stream_Check check = soak::check_stream(c.delivered, arrived, 0);
    EXPECT_EQ(soak::stream_passes(check, c.firewall, c.buffer), c.passes)
        << c.what << ": missing " << check.missing << ", order violations "
        << check.order_violations << ", own disorder " << check.own_disorder;
  }
}

}  // namespace
