#include "trace_log.h"

#include <cstring>

#include "call_names.h"
#include "path.h"
#include "system.h"

namespace trace {

namespace {

File file = No_File;
// The file's size as this process knows it, which it alone appends to: what
// it found, and what it added.
std::uint64_t file_bytes = 0;
// Can be false while file is still open: after the log fills or a write fails, ordinary lines end
// but final ones are still tried.
bool tracing = false;
unsigned long long empty_polls = 0;
Clock_Time first_empty_poll{};

void put_stamp(Line& line) {
  put_time_of_day(line, local_time());
  put_text(line, " [");
  put_decimal(line, static_cast<long long>(process_id()));
  put_text(line, "] ");
}

// One write a line, so that a crash keeps every line before it. A write
// that fails, on a full file system say, may have left part of its line:
// that part is cut off again, so that the log holds whole lines only, and
// the log is let go, since its later lines and the totals would fail alike
// and tell it again.
bool append(Line& line, std::uint64_t limit) {
  for (const char* end = Line_End; *end != '\0'; ++end)
    line.text[line.size++] = *end;  // Line_End_Room keeps the space
  if (file_bytes + line.size > limit) return false;
  if (!file_write(file, line.text, line.size)) {
    file_cut(file, file_bytes);
    file_close(file);
    file = No_File;
    // Else the log would end in silence.
    tracing = false;
    notice("corvid-trace: cannot write to its log (is the disk full?): tracing stops "
           "here; the calls still go to the library");
    return false;
  }
  file_bytes += line.size;
  return true;
}

void stop() {
  tracing = false;
  notice("corvid-trace: its log is full (64 MiB): tracing stops here; the calls still go "
         "to the library");
  Line line;
  put_stamp(line);
  put_text(line, "log full (");
  put_decimal(line, static_cast<long long>(file_bytes));
  put_text(line,
           " bytes): tracing stops here; the calls still go to the library");
  append(line, Log_Limit_Bytes);
}

void write_traced(Line& line) {
  // Ordinary lines end by 67108864 - 65536 = 67043328 bytes. The order matters: append may clear
  // tracing, and then no stop line is tried on a file that just failed.
  if (!append(line, Log_Limit_Bytes - Log_Final_Room) && tracing) stop();
}

void write_empty_polls() {
  if (empty_polls == 0) return;
  Line line;
  put_stamp(line);
  put_text(line, Call_Names[Get_Outstanding_Buffer]);
  put_text(line, "(buffer) = 0, ");
  put_decimal(line, static_cast<long long>(empty_polls));
  put_text(line,
           empty_polls == 1 ? " empty poll since " : " empty polls since ");
  put_time_of_day(line, first_empty_poll);
  empty_polls = 0;
  write_traced(line);
}

// path with ".log" at its end made ".N.log", in out; false if it does not
// fit.
bool numbered(const char* path, int n, char* out) {
  const std::size_t length = std::strlen(path);
  constexpr std::size_t Suffix = sizeof ".log" - 1;
  // The name grows by two characters and needs its terminator: 16 characters become 18, so the
  // capacity must be at least 19. A single digit is written, so n must stay below 10.
  if (length < Suffix || length + 2 >= Path_Capacity) return false;
  std::memcpy(out, path, length - Suffix);
  out[length - Suffix] = '.';
  out[length - Suffix + 1] = static_cast<char>('0' + n);
  std::strcpy(out + length - Suffix + 2, ".log");
  return true;
}

}  // namespace

void put_time_of_day(Line& line, const Clock_Time& time) {
  put_padded(line, static_cast<unsigned>(time.hour), 2);
  put_char(line, ':');
  put_padded(line, static_cast<unsigned>(time.minute), 2);
  put_char(line, ':');
  put_padded(line, static_cast<unsigned>(time.second), 2);
  put_char(line, '.');
  put_padded(line, static_cast<unsigned>(time.millisecond), 3);
}

bool log_open(const char* path) {
  static char name[Path_Capacity];
  for (int n = 1; n <= Most_Logs_At_Once; ++n) {
    if (n > 1 && !numbered(path, n, name)) break;
    const Opened opened = file_open_own(n == 1 ? path : name, file, file_bytes);
    // Only a held log leads on to the next number; any other failure ends the search.
    if (opened == Opened::Failed) break;
    if (opened == Opened::Own) {
      tracing = true;
      return true;
    }
  }
  file = No_File;
  tracing = false;
  return false;
}

void log_close() {
  if (file != No_File) file_close(file);
  file = No_File;
  tracing = false;
}

bool log_begin(Line& line) {
  if (!tracing) return false;
  write_empty_polls();
  put_stamp(line);
  // Read again because writing the empty polls may have just filled the log or failed.
  return tracing;
}

void log_event(Line& line) {
  if (tracing) write_traced(line);
}

bool log_begin_final(Line& line) {
  if (file == No_File) return false;
  if (tracing) write_empty_polls();
  put_stamp(line);
  return true;
}

void log_final(Line& line) {
  if (file != No_File) append(line, Log_Limit_Bytes);
}

void log_empty_poll() {
  if (!tracing) return;
  if (empty_polls++ == 0) first_empty_poll = local_time();
}

}  // namespace trace
