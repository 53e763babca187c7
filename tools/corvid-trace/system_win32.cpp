// The tracer's clock, process, log file and start-once on Windows; its twin
// is system_posix.cpp. Lines end in CR LF, the log is shared with readers and
// other runs and never inherited, notices go to the debugger, and an
// interlocked flag stands in for pthread_once.
#include <windows.h>

#include "path.h"
#include "system.h"
#include "wide_win32.h"

namespace trace {

// Notepad on older Windows shows a file without CR LF as one line.
const char Line_End[] = "\r\n";

Clock_Time local_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
          now.wMinute, now.wSecond, now.wMilliseconds};
}

unsigned long process_id() { return GetCurrentProcessId(); }

// Opened for appending only, so that every write goes to the end of the file
// as it is then; shared, so that other runs can append and the user read it
// while the host runs. The handle is not inherited by programs the host
// starts.
File file_open_append(const char* path, std::uint64_t& size) {
  static wchar_t wide[Path_Capacity];
  if (!to_wide(path, wide, Path_Capacity)) return No_File;
  const HANDLE file =
      CreateFileW(wide, FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return No_File;
  LARGE_INTEGER bytes;
  size = GetFileSizeEx(file, &bytes)
             ? static_cast<std::uint64_t>(bytes.QuadPart)
             : 0;
  return reinterpret_cast<File>(file);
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
