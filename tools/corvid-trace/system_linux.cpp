// The tracer's clock, process, log file and start-once on Linux; its twin
// is system_win32.cpp. Lines end in LF alone, the log is close-on-exec so
// that programs the host starts do not hold it, a write cut short by a
// signal goes on, a record lock makes the log one process's, the process's
// start comes from /proc, notices go to stderr, and pthread_once runs the
// start.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "system.h"

namespace trace {

const char Line_End[] = "\n";

namespace {

Clock_Time local(const timespec& when) {
  tm local{};
  localtime_r(&when.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(when.tv_nsec / 1000000)};
}

long long nanoseconds(const timespec& when) {
  return static_cast<long long>(when.tv_sec) * 1000000000LL + when.tv_nsec;
}

// The start of this process in clock ticks since boot: the 22nd field of
// /proc/self/stat, counted after the parenthesised name, which may hold
// spaces.
bool start_ticks(unsigned long long& ticks) {
  char stat[1024];
  const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return false;
  stat[n] = '\0';
  const char* field = std::strrchr(stat, ')');
  for (int i = 2; field && i < 22; ++i) field = std::strchr(field + 1, ' ');
  return field && std::sscanf(field, " %llu", &ticks) == 1;
}

}  // namespace

Clock_Time local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return local(now);
}

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

// Ticks count from boot, so the start is now less the time since.
Clock_Time process_start_time() {
  timespec now{}, booted{};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &booted);
  unsigned long long ticks = 0;
  const long per_second = sysconf(_SC_CLK_TCK);
  if (!start_ticks(ticks) || per_second <= 0) return local(now);
  const long long since_start =
      nanoseconds(booted) -
      static_cast<long long>(ticks) * (1000000000LL / per_second);
  const long long start = nanoseconds(now) - since_start;
  timespec at{};
  at.tv_sec = static_cast<time_t>(start / 1000000000LL);
  at.tv_nsec = static_cast<long>(start % 1000000000LL);
  return local(at);
}

// The byte the lock takes: far past any log, so that it keeps nobody from
// the lines. An open file description's lock goes with its last close, not
// with the first close of any descriptor of the file, as a process's would.
constexpr off_t Lock_Offset = off_t{0x7FFFFFFF} << 32;

// Close-on-exec, so that programs the host starts do not hold the log. A
// file system without locks leaves the log to this process unlocked.
Opened file_open_own(const char* path, File& file, std::uint64_t& size) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Opened::Failed;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = Lock_Offset;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0 &&
      (errno == EAGAIN || errno == EACCES)) {
    close(fd);
    return Opened::Held;
  }
  struct stat status {};
  size =
      fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  file = fd;
  return Opened::Own;
}

bool file_write(File file, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(static_cast<int>(file), bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool file_cut(File file, std::uint64_t size) {
  return ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
}

void file_close(File file) { close(static_cast<int>(file)); }

void notice(const char* text) {
  const std::size_t length = std::strlen(text);
  if (write(STDERR_FILENO, text, length) < 0) return;
  if (write(STDERR_FILENO, Line_End, sizeof Line_End - 1) < 0) return;
}

void run_once(void (*start)()) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, start);
}

}  // namespace trace
