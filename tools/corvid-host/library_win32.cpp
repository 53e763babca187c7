#include <windows.h>

#include "library.h"

namespace host {

void* library_open(const std::string& path, std::string& error) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) error = "LoadLibrary failed, error " + std::to_string(GetLastError());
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

}  // namespace host
