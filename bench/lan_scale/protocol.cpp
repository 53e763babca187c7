/*
 * Turns a host's report into one line of text and back, and packs sender and sequence into the tag
 * at the head of a broadcast's data. Writer and reader must change together, since each spells out
 * the line format or the byte layout for itself.
 */
#include "protocol.h"

#include <cstdio>

std::string report_line(const Host_Report& r) {
  char line[512];
  std::snprintf(line, sizeof line,
                "report index=%d sent=%lld delivered=%lld duplicates=%lld "
                "strays=%lld cpu=%.6f frame_cpu=%.6f frames=%lld "
                "buffer_drops=%lld most_in_one_frame=%d latest_frame_ms=%.3f",
                r.index, r.sent, r.delivered, r.duplicates, r.strays,
                r.cpu_seconds, r.frame_cpu_seconds, r.frames, r.buffer_drops,
                r.most_in_one_frame, r.latest_frame_ms);
  return line;
}

// All eleven conversions must succeed. On false, r may already hold the fields read before the
// mismatch.
bool parse_report(const std::string& line, Host_Report& r) {
  return std::sscanf(
             line.c_str(),
             "report index=%d sent=%lld delivered=%lld duplicates=%lld "
             "strays=%lld cpu=%lf frame_cpu=%lf frames=%lld "
             "buffer_drops=%lld most_in_one_frame=%d latest_frame_ms=%lf",
             &r.index, &r.sent, &r.delivered, &r.duplicates, &r.strays,
             &r.cpu_seconds, &r.frame_cpu_seconds, &r.frames, &r.buffer_drops,
             &r.most_in_one_frame, &r.latest_frame_ms) == 11;
}

// Only the low 16 bits of sender are kept. Sender 258 with sequence 300 becomes the bytes 2, 1,
// 44, 1, 0, 0.
void write_tag(unsigned char* data, int sender, std::uint32_t sequence) {
  data[0] = static_cast<unsigned char>(sender);
  data[1] = static_cast<unsigned char>(sender >> 8);
  for (int i = 0; i < 4; ++i)
    data[2 + i] = static_cast<unsigned char>(sequence >> (8 * i));
}

void read_tag(const unsigned char* data, int& sender, std::uint32_t& sequence) {
  sender = data[0] | (data[1] << 8);
  sequence = 0;
  for (int i = 0; i < 4; ++i)
    sequence |= static_cast<std::uint32_t>(data[2 + i]) << (8 * i);
}
