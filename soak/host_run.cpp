#include "host_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "corvid.h"
#include "stream_payload.h"

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Frame_Rate = 30;
constexpr double Drain_Seconds = 3;
constexpr double Settle_Seconds = 1;
// One broadcast in Answer_Share is answered.
constexpr int Answer_Share = 4;
constexpr int Most_Answers_A_Frame = 8;

// The host's receive buffer: the header, then the data.
constexpr std::size_t Header_Size = CORVID_HEADER_SIZE;
constexpr std::size_t Buffer_Size = CORVID_BUFFER_SIZE;
constexpr std::size_t Node_Size = CORVID_NODE_SIZE;

struct Answer {
  unsigned char node[Node_Size];
};

struct Frame_Context {
  const host::Exports& exports;
  int id;
  std::uint32_t sequence = 0;
  std::mt19937 random;
  std::FILE* records;
  Host_Report report;
  Answer answers[Most_Answers_A_Frame];
  int answer_count = 0;
};

void send_payload(Frame_Context& c, Payload_Type type, const unsigned char* node) {
  unsigned char data[Max_Payload];
  std::uniform_int_distribution<std::size_t> length(Min_Payload, Max_Payload);
  const std::size_t n = length(c.random);
  write_payload(Tag{static_cast<std::uint8_t>(c.id), type, c.sequence++}, data, n);
  if (type == Broadcast_Payload) {
    c.exports.broadcast_packet(data, static_cast<int>(n));
    ++c.report.broadcasts_sent;
  } else {
    c.exports.send_packet(0, data, static_cast<int>(n), 0, node);
    ++c.report.directed_sent;
  }
}

void take(Frame_Context& c, const unsigned char* buffer) {
  ++c.report.handed;
  // The header's length counts itself, big-endian as IPX has it.
  const std::size_t total = (buffer[CORVID_LENGTH_AT] << 8) | buffer[CORVID_LENGTH_AT + 1];
  Tag tag;
  const Verdict verdict =
      total < Header_Size ? Verdict::Foreign
                          : read_payload(buffer + Header_Size, total - Header_Size, tag);
  if (verdict == Verdict::Foreign) ++c.report.foreign;
  if (verdict == Verdict::Bad_Checksum) ++c.report.checksum_failures;
  if (verdict != Verdict::Intact) return;
  ++c.report.intact;
  unsigned char record[Record_Size];
  write_record(tag, record);
  std::fwrite(record, 1, sizeof record, c.records);
  if (tag.type == Broadcast_Payload && tag.sender != c.id &&
      c.answer_count < Most_Answers_A_Frame && c.random() % Answer_Share == 0)
    std::memcpy(c.answers[c.answer_count++].node, buffer + CORVID_SRC_NODE_AT, Node_Size);
}

// Polls until a poll delivers nothing, as a host's frame loop does.
void drain(Frame_Context& c) {
  unsigned char buffer[Buffer_Size];
  for (;;) {
    ++c.report.polls;
    if (c.exports.get_outstanding_buffer(buffer) != 1) return;
    take(c, buffer);
  }
}

void sleep_until(Clock::time_point due) {
  const auto now = Clock::now();
  if (due > now) std::this_thread::sleep_for(due - now);
}

}  // namespace

void settle(const host::Exports& exports) {
  unsigned char buffer[Buffer_Size];
  const auto end = Clock::now() + std::chrono::duration<double>(Settle_Seconds);
  while (Clock::now() < end) {
    while (exports.get_outstanding_buffer(buffer) == 1) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Host_Report run_host(const host::Exports& exports, const Host_Plan& plan,
                     std::FILE* records) {
  Frame_Context c{exports, plan.id, 0, std::mt19937(plan.id + 1u), records, {}, {}, 0};
  const auto period = std::chrono::duration<double>(1 / Frame_Rate);
  const long sending = static_cast<long>(plan.seconds * Frame_Rate);
  const long frames = sending + static_cast<long>(Drain_Seconds * Frame_Rate);
  const auto start = Clock::now();
  for (long frame = 0; frame < frames; ++frame) {
    sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * frame));
    // A host that was held up carries on from the present frame, as a game
    // does, rather than sending the frames it missed in one burst.
    frame = std::max(frame, static_cast<long>((Clock::now() - start) / period));
    if (frame < sending) send_payload(c, Broadcast_Payload, nullptr);
    drain(c);
    if (frame < sending)
      for (int i = 0; i < c.answer_count; ++i)
        send_payload(c, Directed_Payload, c.answers[i].node);
    c.answer_count = 0;
  }
  return c.report;
}

}  // namespace soak
