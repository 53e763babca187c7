// Loading corvid.dll at run time on Windows, with LoadLibrary; its twin is
// library_linux.cpp. Where dlerror gives a sentence, Windows gives a code,
// so a failure is told in the system's words with what it most likely means
// for someone who named a file; by default the DLL is the one beside the tool.
#include <windows.h>

#include "load/library.h"
#include "load/win32_message.h"

namespace host {

namespace {

// What the common codes mean for someone who named a file.
std::string meaning(DWORD code) {
  switch (code) {
    case ERROR_MOD_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such file, or a DLL that it needs is missing";
    case ERROR_BAD_EXE_FORMAT:
      return "it is not a 32-bit Windows DLL";
    default:
      return "";
  }
}

}  // namespace

void* library_open(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) {
    const DWORD code = GetLastError();
    const std::string what = meaning(code);
    error = win32_message(code) + (what.empty() ? "" : ": " + what);
  }
  return reinterpret_cast<void*>(library);
}

Symbol library_symbol(void* library, const char* name) {
  return reinterpret_cast<Symbol>(
      GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string library_default_path() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return "corvid.dll";
  const std::string executable(self, n);
  return executable.substr(0, executable.find_last_of("\\/") + 1) + "corvid.dll";
}

std::string library_example() { return "C:\\path\\to\\corvid.dll"; }

}  // namespace host
