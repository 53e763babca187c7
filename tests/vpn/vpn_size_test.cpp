// Directed packets of data sizes around the limits, from one player to
// another across each VPN, as a game that resends them would: each size is
// tried until it arrives whole (a bounded number of times), then must arrive
// every time after. A datagram carries the data behind one kind byte, so
// 1471 bytes of data make a full 1500-byte IP packet and 1472 the first
// fragmented one. tinc loses the first packets of some sizes to a peer while
// it finds the path's MTU; which sizes needed more than one try is recorded
// (first_try_lost), not asserted. When tinc settles its MTU, seconds after
// the link came up, it drops the next frame too long for it and tells the
// sender's kernel so (ICMP "fragmentation needed"), which fragments from
// then on: that one loss, seen as the sender's path MTU falling, is no fault.
#include <cstdio>
#include <regex>

#include "corvid.h"
#include "vpn_fixture.h"

namespace {

constexpr int From = 0;
constexpr int Into = 1;  // at the other site in router mode
constexpr int Most_Tries = 6;
constexpr int Again = 3;  // sends after the first arrival, each to arrive
constexpr int Try_Wait_Ms = 1500;

// The receiver's 2047-byte buffer holds the 30-byte header and at most 2017
// bytes of data; a longer datagram is dropped whole there, on any network.
constexpr int Largest_Delivered = CORVID_MAX_RECEIVED_DATA;
constexpr int Too_Long = CORVID_MAX_SEND_DATA;

const int Sizes[] = {1,    512,  1372, 1400, 1419, 1420, 1450,
                     1471, 1472, 1473, 2000, Largest_Delivered};

class Vpn_Sizes : public Vpn_Test, public ::testing::WithParamInterface<Vpn_Kind> {
 protected:
  Vpn_Sizes() : Vpn_Test(GetParam(), 2) {}

  // Each packet sent is told apart by its first byte, so that one that
  // arrives late is not taken for the one just sent.
  int send_tagged(int size) {
    const int tag = static_cast<int>(sent_.size());
    Bytes data = pattern(size);
    data[0] = static_cast<unsigned char>(tag);
    sent_.push_back(hex_of(data));
    arrived_.push_back(false);
    send({From, Into, data});
    return tag;
  }

  // Takes what arrives until packet tag has, or nothing more does in time.
  bool arrives(int tag) {
    for (;;) {
      const Answer got = poll(Into, Try_Wait_Ms);
      if (!got.delivered()) return false;
      EXPECT_EQ(got["src_node"], node(From));
      int which = -1;
      for (int t = 0; t < static_cast<int>(sent_.size()); ++t)
        if (sent_[t] == got["data"]) which = t;
      if (which < 0) {
        ADD_FAILURE() << "arrived, not as sent: " << got.line.substr(0, 160);
        continue;
      }
      arrived_[which] = true;
      if (which == tag) return true;
    }
  }

  // What the sender's kernel learnt of the path's MTU to the receiver, 0
  // while it learnt nothing.
  int path_mtu() {
    const Shell_Result route = run_in(From, "ip route get " + vpn_.vpn_address(Into));
    EXPECT_EQ(route.status, 0) << route.output;
    std::smatch mtu;
    if (!std::regex_search(route.output, mtu, std::regex(" mtu ([0-9]+)"))) return 0;
    return std::stoi(mtu[1]);
  }

  // Whether a packet of size sent again arrives; once more when the path's
  // MTU fell as it was lost.
  bool arrives_again(int size) {
    const int mtu = path_mtu();
    if (arrives(send_tagged(size))) return true;
    const int now = path_mtu();
    if (now == 0 || (mtu != 0 && now >= mtu)) return false;
    mtu_fell_ += std::to_string(size) + ":" + std::to_string(now) + " ";
    return arrives(send_tagged(size));
  }

  // The number of tries the size took to arrive first, 0 if it never did.
  int tries_until_arrival(int size) {
    for (int tries = 1; tries <= Most_Tries; ++tries)
      if (arrives(send_tagged(size))) return tries;
    return 0;
  }

  std::vector<std::string> sent_;
  std::vector<bool> arrived_;
  std::string mtu_fell_;  // sizes lost as the path's MTU fell, and the new MTU
};

TEST_P(Vpn_Sizes, EverySizeArrivesWholeAfterTheFirstTries) {
  ASSERT_NO_FATAL_FAILURE(start_all());
  std::string first_try_lost;
  for (int size : Sizes) {
    SCOPED_TRACE(std::to_string(size) + " bytes of data");
    const int tries = tries_until_arrival(size);
    ASSERT_GT(tries, 0) << "never arrived in " << Most_Tries << " tries";
    if (tries > 1) first_try_lost += std::to_string(size) + ":" + std::to_string(tries) + " ";
    for (int again = 0; again < Again; ++again)
      EXPECT_TRUE(arrives_again(size)) << "lost after arriving, send " << again + 1;
  }
  RecordProperty("first_try_lost", first_try_lost);
  RecordProperty("lost_as_mtu_fell", mtu_fell_);
  std::printf("%s: sizes (bytes:tries) that needed more than one try: %s; lost as the path's "
              "MTU fell after arriving (bytes:MTU): %s\n",
              kind_name({GetParam(), 0}).c_str(),
              first_try_lost.empty() ? "none" : first_try_lost.c_str(),
              mtu_fell_.empty() ? "none" : mtu_fell_.c_str());

  // The longest a host may send is dropped by the receiver, whatever carried
  // it; the packet after it arrives.
  const int too_long = send_tagged(Too_Long);
  int marker = send_tagged(1);
  for (int tries = 1; !arrives(marker) && tries < Most_Tries; ++tries) marker = send_tagged(1);
  EXPECT_TRUE(arrived_[marker]);
  EXPECT_FALSE(arrived_[too_long]);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Vpn_Sizes,
                         ::testing::Values(Vpn_Kind::Tinc, Vpn_Kind::Openvpn,
                                           Vpn_Kind::Tinc_Router, Vpn_Kind::Openvpn_Router),
                         kind_name);

}  // namespace
