// The tracer's clock, process, log file and start-once on Linux; its twin
// is system_win32.cpp. Lines end in LF alone, the log is close-on-exec so
// that programs the host starts do not hold it, a write cut short by a
// signal goes on, notices go to stderr, and pthread_once runs the start.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "system.h"

namespace trace {

const char Line_End[] = "\n";

Clock_Time local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

// Close-on-exec, so that programs the host starts do not hold the log.
File file_open_append(const char* path, std::uint64_t& size) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return No_File;
  struct stat status {};
  size =
      fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  return fd;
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
