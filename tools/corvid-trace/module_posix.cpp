// This tracer's own file and the real libcorvid.so beside it, on Linux; its
// twin is module_win32.cpp. The file's name comes from dladdr, made
// absolute, paths go to the system as the UTF-8 they are, and where a load
// fails dlerror has the reason in words.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "module.h"

namespace trace {

const char Real_Library_Name[] = "libcorvid.so";

// Any address inside this library names its file; made absolute, so that the
// log says where it was even if the host loaded it by a relative path.
bool own_path(char* path, std::size_t capacity) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_path), &info) == 0 || !info.dli_fname)
    return false;
  char absolute[PATH_MAX];
  const char* found =
      realpath(info.dli_fname, absolute) ? absolute : info.dli_fname;
  if (std::strlen(found) >= capacity) return false;
  std::strcpy(path, found);
  return true;
}

void* library_open(const char* path, Line& line) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  const char* reason = dlerror();
  put_text(line, reason ? reason : "dlopen failed");
  return nullptr;
}

Symbol library_symbol(void* library, const char* name) {
  return reinterpret_cast<Symbol>(dlsym(library, name));
}

void library_close(void* library) { dlclose(library); }

}  // namespace trace
