// Loading the corvid library at run time on Linux, with dlopen; its twin is
// library_win32.cpp. It evens out that dlopen looks a bare name up on the
// library path rather than taking the file, and that an installed library
// lies in the library folder rather than beside the tool.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "load/library.h"

namespace host {

void* library_open(const std::string& path, std::string& error) {
  // A bare name would be looked up on the library path; the host loads a file.
  const std::string file =
      path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) error = dlerror();
  return library;
}

Symbol library_symbol(void* library, const char* name) {
  return reinterpret_cast<Symbol>(dlsym(library, name));
}

// Beside the tool in a build tree; where the install put it otherwise.
std::string library_default_path() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libcorvid.so";
  const std::string executable(self, static_cast<std::size_t>(n));
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  for (const char* relative : {"", CORVID_INSTALLED_LIBRARY_DIR "/"}) {
    const std::string candidate = folder + relative + "libcorvid.so";
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return folder + "libcorvid.so";
}

std::string library_example() { return "/path/to/libcorvid.so"; }

}  // namespace host
