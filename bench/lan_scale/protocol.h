// What the LAN-scale driver and its hosts say to each other, one line each
// way, and the data every broadcast carries so that each receiver can tell
// who sent it and which of theirs it was.
#pragma once

#include <cstdint>
#include <string>

// Host to driver: "listening", then "ready", then the report; driver to
// host: "settle", then "go T0" with T0 in seconds of the monotonic clock.
constexpr const char* Listening_Line = "listening";
constexpr const char* Ready_Line = "ready";
constexpr const char* Settle_Line = "settle";
constexpr const char* Go_Word = "go";

struct Host_Report {
  int index = -1;
  long long sent = 0;
  long long delivered = 0;  // distinct broadcasts taken, own ones included
  long long duplicates = 0;
  long long strays = 0;        // taken but not one of the run's broadcasts
  double cpu_seconds = 0;      // from T0 to the end of the run
  // Of that, what the frames' broadcasts and polls took: the sleeps between
  // frames, and the wake-ups from them, left out.
  double frame_cpu_seconds = 0;
  long long frames = 0;
  long long buffer_drops = 0;  // the namespace's UDP receive-buffer errors
  int most_in_one_frame = 0;   // the deepest the queue was found
  double latest_frame_ms = 0;  // how far behind its schedule a frame began
};

std::string report_line(const Host_Report& report);
// False when the line is not a complete report.
bool parse_report(const std::string& line, Host_Report& report);

// The first bytes of a broadcast's data: sender's index, then its sequence
// number, both little-endian.
constexpr std::size_t Tag_Size = 6;
void write_tag(unsigned char* data, int sender, std::uint32_t sequence);
void read_tag(const unsigned char* data, int& sender, std::uint32_t& sequence);
