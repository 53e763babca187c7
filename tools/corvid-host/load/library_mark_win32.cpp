// The mark of a DLL loaded with LoadLibrary, on Windows: the ProductName of
// its version resource, read by the system from the module's file, in
// whichever translation the resource lists; its twin is
// library_mark_linux.cpp, which reads a SONAME instead.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "load/library_mark.h"

namespace host {

namespace {

// The translations a resource lists that are tried, the first so many.
constexpr UINT Most_Translations = 16;

struct Translation {
  WORD language;
  WORD code_page;
};

std::string product_name(const char* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
  if (size == 0) return "";
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(file, 0, size, info.data())) return "";
  std::vector<Translation> translations;
  void* listed = nullptr;
  UINT bytes = 0;
  if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &listed, &bytes) && listed) {
    const Translation* first = static_cast<const Translation*>(listed);
    translations.assign(first,
                        first + std::min<UINT>(bytes / sizeof(Translation), Most_Translations));
  }
  // US English in Unicode, as corvid's resource is written, when none is listed.
  translations.push_back({0x0409, 1200});
  for (const Translation& t : translations) {
    char key[64];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductName", t.language,
                  t.code_page);
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(info.data(), key, &value, &length) && value && length)
      return std::string(static_cast<const char*>(value),
                         strnlen(static_cast<const char*>(value), length));
  }
  return "";
}

}  // namespace

Library_Mark library_mark(void* library) {
  char file[MAX_PATH];
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(library), file, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return {};
  return mark_of_product(product_name(file));
}

}  // namespace host
