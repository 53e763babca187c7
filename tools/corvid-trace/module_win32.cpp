// This tracer's own file and the real corvid.dll beside it, on Windows; its
// twin is module_posix.cpp. Paths go to the system in UTF-16, a failed
// load's reason is a code put in the system's words, and the real library's
// imports are looked for beside it first.
#include <windows.h>

#include <cstring>

#include "module.h"
#include "path.h"
#include "wide_win32.h"

namespace trace {

const char Real_Library_Name[] = "corvid.dll";

namespace {

// The system's text for an error, without its line end.
void put_error(Line& line, DWORD error) {
  put_text(line, "error ");
  put_decimal(line, static_cast<long long>(error));
  char text[256];
  DWORD n =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, text, sizeof text, nullptr);
  while (n > 0 &&
         (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
    --n;
  if (n == 0) return;
  text[n] = '\0';
  put_text(line, ": ");
  put_text(line, text);
}

}  // namespace

// The module that holds this function is this library, under whatever name
// the user gave its file.
bool own_path(char* path, std::size_t capacity) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&own_path), &self))
    return false;
  static wchar_t wide[Path_Capacity];
  const DWORD n = GetModuleFileNameW(self, wide, Path_Capacity);
  if (n == 0 || n == Path_Capacity) return false;
  return to_utf8(wide, path, capacity);
}

// Its imports are looked for beside it first, as when a host loads it.
void* library_open(const char* path, Line& line) {
  static wchar_t wide[Path_Capacity];
  if (!to_wide(path, wide, Path_Capacity)) {
    put_text(line, "the path does not fit");
    return nullptr;
  }
  HMODULE library =
      LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) put_error(line, GetLastError());
  return reinterpret_cast<void*>(library);
}

Symbol library_symbol(void* library, const char* name) {
  return reinterpret_cast<Symbol>(
      GetProcAddress(static_cast<HMODULE>(library), name));
}

void library_close(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace trace
