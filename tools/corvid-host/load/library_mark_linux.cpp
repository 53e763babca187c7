// The mark of a library loaded with dlopen, on Linux: its SONAME, read
// from the file the loader took it from; its twin is
// library_mark_win32.cpp, which reads a version resource instead.
#include <dlfcn.h>
#include <link.h>

#include "load/elf_soname.h"
#include "load/library_mark.h"

namespace host {

Library_Mark library_mark(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return mark_of_soname(elf_soname(map->l_name));
}

}  // namespace host
