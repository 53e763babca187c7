#include "fakes.h"

#include <algorithm>

#include "session.h"

namespace fake {

namespace {
trace::Clock_Time clock_time = at(0);
constexpr trace::File Log_File = 3;
}  // namespace

trace::Clock_Time at(int ms) {
  return {2026, 12, 22, 12 + ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
          ms % 1000};
}

void set_clock(int ms) { clock_time = at(ms); }

std::uint64_t found_bytes = 0;
std::string appended;

std::set<std::string> held;
std::string opened;
std::uint64_t room = Unbounded;
std::string noticed;

const trace::Real_Calls* real_calls = nullptr;

}  // namespace fake

namespace trace {

const char Line_End[] = "\n";

Clock_Time local_time() { return fake::clock_time; }
unsigned long process_id() { return fake::Process_Id; }

Opened file_open_own(const char* path, File& file, std::uint64_t& size) {
  if (fake::held.count(path)) return Opened::Held;
  fake::opened = path;
  size = fake::found_bytes;
  file = fake::Log_File;
  return Opened::Own;
}

void notice(const char* text) { fake::noticed += std::string(text) + "\n"; }

bool file_write(File file, const char* bytes, std::size_t count) {
  if (file != fake::Log_File) return false;
  const std::size_t taken =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, fake::room));
  fake::appended.append(bytes, taken);
  fake::room -= taken;
  return taken == count;
}

bool file_cut(File file, std::uint64_t size) {
  if (file != fake::Log_File) return false;
  if (size < fake::found_bytes) {
    fake::found_bytes = size;
    fake::appended.clear();
  } else if (size - fake::found_bytes < fake::appended.size()) {
    fake::appended.resize(static_cast<std::size_t>(size - fake::found_bytes));
  }
  return true;
}

void file_close(File) {}

const Real_Calls* session_calls() { return fake::real_calls; }

}  // namespace trace
