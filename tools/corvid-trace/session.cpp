#include "session.h"

#include <cstring>

#include "module.h"
#include "path.h"
#include "system.h"
#include "totals.h"
#include "trace_log.h"

namespace trace {

namespace {

bool started = false;
void* real_library = nullptr;
Real_Calls real{};

// folder, from the start of path to its last separator, followed by name;
// false if that does not fit.
bool beside(const char* path, const char* name, char* out) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* end = slash > backslash ? slash : backslash;
  const std::size_t folder = end ? static_cast<std::size_t>(end - path) + 1 : 0;
  if (folder + std::strlen(name) >= Path_Capacity) return false;
  std::memcpy(out, path, folder);
  std::strcpy(out + folder, name);
  return true;
}

// 2026-12-22 18:42:25.406
void put_date_and_time(Line& line, const Clock_Time& time) {
  put_padded(line, static_cast<unsigned>(time.year), 4);
  put_char(line, '-');
  put_padded(line, static_cast<unsigned>(time.month), 2);
  put_char(line, '-');
  put_padded(line, static_cast<unsigned>(time.day), 2);
  put_char(line, ' ');
  put_time_of_day(line, time);
}

// The load line: this tracer, when its process started, the library it
// loaded or why not. The start tells runs apart where the process id does
// not: under Wine the first process of every prefix is the same number.
void load_real_library(const char* own, const char* library) {
  Line line;
  const bool logged = log_begin(line);
  put_text(line, "corvid-trace " CORVID_TRACE_VERSION " at ");
  put_text(line, own);
  put_text(line, " in a process started ");
  put_date_and_time(line, process_start_time());
  put_text(line, ": ");
  Line reason;
  real_library = real_library_open(library, real, reason);
  put_text(line, real_library ? "loaded " : "cannot load ");
  put_text(line, library);
  if (!real_library) {
    reason.text[reason.size] = '\0';
    put_text(line, " (");
    put_text(line, reason.text);
    put_text(line, "); every call returns 0");
  }
  if (logged) log_event(line);
}

void start() {
  started = true;
  static char own[Path_Capacity], log[Path_Capacity], library[Path_Capacity];
  if (!own_path(own, Path_Capacity) || !beside(own, Log_Name, log) ||
      !beside(own, Real_Library_Name, library)) {
    notice("corvid-trace: cannot find its own file; every call returns 0");
    return;
  }
  if (!log_open(log)) {
    notice(
        "corvid-trace: cannot open its log beside itself; no calls are traced");
    notice(log);
  }
  load_real_library(own, library);
}

}  // namespace

const Real_Calls* session_calls() {
  run_once(start);
  return real_library ? &real : nullptr;
}

Real_Library session_end() {
  if (!started) return {nullptr, nullptr};
  Line line;
  if (log_begin_final(line)) {
    describe_totals(line);
    log_final(line);
  }
  Line lost;
  if (log_begin_final(lost) && describe_lost_broadcasts(lost)) log_final(lost);
  log_close();
  const Real_Library left = {real_library, real_library ? &real : nullptr};
  real_library = nullptr;
  return left;
}

}  // namespace trace
