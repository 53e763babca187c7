// The tracer's clock, process, log file and start-once on Windows; its twin
// is system_linux.cpp. Lines end in CR LF, the log is shared with readers and
// never inherited, a byte-range lock makes it one process's, the process's
// start comes from its times, notices go to the debugger, and an interlocked
// flag stands in for pthread_once.
#include <windows.h>

#include "path.h"
#include "system.h"
#include "wide_win32.h"

namespace trace {

// Notepad on older Windows shows a file without CR LF as one line.
const char Line_End[] = "\r\n";

namespace {

Clock_Time clock_time(const SYSTEMTIME& time) {
  return {time.wYear,   time.wMonth,  time.wDay,         time.wHour,
          time.wMinute, time.wSecond, time.wMilliseconds};
}

// The byte the lock takes: far past any log, so that it keeps no reader from
// the lines.
constexpr DWORD Lock_Offset_High = 0x7FFFFFFF;

}  // namespace

Clock_Time local_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return clock_time(now);
}

unsigned long process_id() { return GetCurrentProcessId(); }

Clock_Time process_start_time() {
  FILETIME created, exited, kernel, user, local;
  SYSTEMTIME start;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel,
                      &user) &&
      FileTimeToLocalFileTime(&created, &local) &&
      FileTimeToSystemTime(&local, &start))
    return clock_time(start);
  return local_time();
}

// Opened for appending only, so that every write goes to the end of the file
// as it is then; shared, so that the user can read it while the host runs.
// Reading is asked for only because a byte-range lock needs it. The handle
// is not inherited by programs the host starts. A file system without locks
// leaves the log to this process unlocked.
Opened file_open_own(const char* path, File& file, std::uint64_t& size) {
  static wchar_t wide[Path_Capacity];
  if (!to_wide(path, wide, Path_Capacity)) return Opened::Failed;
  const HANDLE handle =
      CreateFileW(wide, FILE_APPEND_DATA | FILE_READ_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Opened::Failed;
  OVERLAPPED at{};
  at.OffsetHigh = Lock_Offset_High;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                  0, 1, 0, &at) &&
      GetLastError() == ERROR_LOCK_VIOLATION) {
    CloseHandle(handle);
    return Opened::Held;
  }
  LARGE_INTEGER bytes;
  size = GetFileSizeEx(handle, &bytes)
             ? static_cast<std::uint64_t>(bytes.QuadPart)
             : 0;
  file = reinterpret_cast<File>(handle);
  return Opened::Own;
}

bool file_write(File file, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes,
                   static_cast<DWORD>(count), &written, nullptr) ||
        written == 0)
      return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// The log's own handle may only append, which cannot cut.
bool file_cut(File file, std::uint64_t size) {
  const HANDLE writer = ReOpenFile(reinterpret_cast<HANDLE>(file), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writer == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool cut = SetFilePointerEx(writer, end, nullptr, FILE_BEGIN) && SetEndOfFile(writer);
  CloseHandle(writer);
  return cut;
}

void file_close(File file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

void notice(const char* text) { OutputDebugStringA(text); }

// The threads that lose the race wait until the winner has finished, as the
// first call of each must see the real library loaded.
void run_once(void (*start)()) {
  static volatile LONG state = 0;  // 0 not run, 1 running, 2 done
  if (InterlockedCompareExchange(&state, 1, 0) == 0) {
    start();
    InterlockedExchange(&state, 2);
    return;
  }
  while (InterlockedCompareExchange(&state, 2, 2) != 2) Sleep(0);
}

}  // namespace trace
