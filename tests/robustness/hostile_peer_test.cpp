// A hostile machine on the LAN floods this one with garbage while a third
// sends genuine packets. Every genuine packet must arrive intact and in
// order, every datagram the receive rules drop must stay away from the host,
// the rightly delivered garbage must carry a correct header, and the own
// address, once learnt, must never move. The flood is bounded in count, its
// pace kept by the victim's polling, and repeatable from its seed.
#include <cstring>
#include <deque>
#include <random>

#include "corvid.h"
#include "endpoint_fixture.h"
#include "frame/endpoint_state.h"
#include "receive_rules.h"

namespace {

constexpr unsigned Seed = 8054;
constexpr int Batches = 1000;
constexpr int Most_Garbage_Per_Batch = 5;
constexpr int Batch_Deadline_Ms = 3000;
constexpr int Quiet_Ms = 300;
constexpr std::size_t Largest_Delivered = 2018;
constexpr std::size_t Longest_Udp = 65507;
constexpr std::uint32_t Everyone = 0xFFFFFFFFu;

struct Expected {
  Bytes header;
  Bytes data;
};

class Hostile_Peer : public Endpoint_Test {
 protected:
  lan::Peer hostile{lan::process_lan().host(1), 0, 0};
  lan::Peer genuine{lan::process_lan().host(2), 0, 0};
  std::mt19937 random{Seed};
  std::deque<Expected> from_hostile;
  std::deque<Expected> from_genuine;
  int sequence = 0;

  std::size_t between(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  }
  Bytes noise(std::size_t length) {
    Bytes bytes(length);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
  }
  Bytes probe(std::uint32_t id, std::size_t length) {
    Bytes bytes = noise(length);
    bytes[0] = 2;
    std::memcpy(bytes.data() + 1, &id, 4);  // little-endian, as on the wire
    return bytes;
  }
  std::uint32_t foreign_id() {
    const std::uint32_t id = static_cast<std::uint32_t>(random());
    return id == endpoint.instance_id ? id ^ 1 : id;
  }

  model::Endpoint rules_view() const {
    model::Endpoint view;
    view.own_address = endpoint.own_address;
    std::memcpy(view.network_number, endpoint.network_number, 4);
    view.socket_number = endpoint.socket_number;
    return view;
  }

  // Queues what the host must get for datagram from sender, if anything.
  void expect_for(std::deque<Expected>& queue, const Bytes& datagram,
                  std::uint32_t sender) {
    if (datagram.size() < 2 || datagram.size() > Largest_Delivered || datagram[0] > 1)
      return;
    queue.push_back({model::header_for(datagram[0], datagram.size() - 1, sender, rules_view()),
                     Bytes(datagram.begin() + 1, datagram.end())});
  }

  Bytes garbage(bool& huge_sent) {
    switch (between(0, 6)) {
      case 0: return {};
      case 1: return noise(1);
      case 2: return noise(between(2, Largest_Delivered));
      case 3: if (!huge_sent) {
          huge_sent = true;  // one a batch, to stay within the socket's buffer
          Bytes bytes = noise(between(Largest_Delivered + 1, Longest_Udp));
          bytes[0] = static_cast<unsigned char>(between(0, 3));
          return bytes;
        }
        return noise(between(2, 64));
      case 4: return probe(foreign_id(), between(5, 40));
      case 5: return probe(endpoint.instance_id, between(5, 40));
      default: {
        Bytes bytes = noise(between(2, Largest_Delivered));
        bytes[0] = static_cast<unsigned char>(between(0, 1));
        return bytes;
      }
    }
  }

  void send_batch() {
    const std::uint32_t victim = this_host();
    bool huge_sent = false;
    for (std::size_t i = between(1, Most_Garbage_Per_Batch); i > 0; --i) {
      const Bytes datagram = garbage(huge_sent);
      hostile.send_to(between(0, 3) == 0 ? Everyone : victim, CORVID_PORT, datagram);
      expect_for(from_hostile, datagram, lan::process_lan().address_bits(1));
    }
    // Genuine: a sequence number, then data; broadcast or directed in turn.
    const unsigned char kind = static_cast<unsigned char>(sequence % 2);
    Bytes datagram = {kind};
    for (int i = 0; i < 4; ++i) datagram.push_back(static_cast<unsigned char>(sequence >> (8 * i)));
    const Bytes data = noise(between(0, Largest_Delivered - datagram.size()));
    datagram.insert(datagram.end(), data.begin(), data.end());
    genuine.send_to(kind == 0 ? Everyone : victim, CORVID_PORT, datagram);
    expect_for(from_genuine, datagram, lan::process_lan().address_bits(2));
    ++sequence;
  }

  // Checks a delivered packet against the next one due from its source.
  void check_delivery() {
    const unsigned char* at = buffer.data();
    const Bytes source(at + 22, at + 28);
    std::deque<Expected>* queue =
        source == node_of(lan::process_lan().address_bits(2)) ? &from_genuine
        : source == node_of(lan::process_lan().address_bits(1)) ? &from_hostile
                                                               : nullptr;
    ASSERT_TRUE(queue && !queue->empty())
        << "delivered what no one sent or the rules drop: " << lan::hex(at, 40);
    const Expected next = queue->front();
    queue->pop_front();
    ASSERT_EQ(lan::hex(at, 30), lan::hex(next.header))
        << (queue == &from_genuine ? "genuine" : "garbage") << " packet's header";
    ASSERT_EQ(lan::hex(at + 30, next.data.size()), lan::hex(next.data))
        << (queue == &from_genuine ? "genuine" : "garbage") << " packet's data";
  }

  // Polls until everything due has come, checking each packet and the own
  // address after every poll.
  void take_batch(std::uint32_t learnt) {
    for (int waited = 0; !from_genuine.empty() || !from_hostile.empty();) {
      const int result = poll_next(10);
      ASSERT_EQ(lan::dotted(endpoint.own_address), lan::dotted(learnt)) << "the own address moved";
      ASSERT_EQ(buffer.overrun(), "");
      if (result == 1) {
        ASSERT_NO_FATAL_FAILURE(check_delivery());
      } else if ((waited += 10) > Batch_Deadline_Ms) {
        FAIL() << from_genuine.size() << " genuine and " << from_hostile.size()
               << " garbage packets never came";
      }
    }
  }
};

TEST_F(Hostile_Peer, GenuinePacketsSurviveAFloodOfGarbage) {
  SCOPED_TRACE("seed " + std::to_string(Seed));
  ASSERT_TRUE(hostile.ok() && genuine.ok());
  ASSERT_NO_FATAL_FAILURE(open_and_learn());
  const std::uint32_t learnt = endpoint.own_address;
  for (int batch = 0; batch < Batches; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    send_batch();
    ASSERT_NO_FATAL_FAILURE(take_batch(learnt));
  }
  for (int waited = 0; waited < Quiet_Ms; waited += 10)
    ASSERT_EQ(poll_next(10), 0) << "left over: " << lan::hex(buffer.data(), 40);
  EXPECT_EQ(lan::dotted(endpoint.own_address), lan::dotted(learnt));
  EXPECT_EQ(sequence, Batches);
}

}  // namespace
