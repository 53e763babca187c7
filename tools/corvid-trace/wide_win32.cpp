// UTF-8 to UTF-16 and back for the tracer's paths, which Windows takes
// wide. It has no POSIX twin: Linux takes the UTF-8 bytes as they are.
#include "wide_win32.h"

#include <windows.h>

namespace trace {

bool to_wide(const char* path, wchar_t* wide, std::size_t capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide,
                             static_cast<int>(capacity)) > 0;
}

bool to_utf8(const wchar_t* wide, char* path, std::size_t capacity) {
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path,
                             static_cast<int>(capacity), nullptr, nullptr) > 0;
}

}  // namespace trace
