// This library's own file and the real library loaded beside it. One
// implementation per platform: module_posix.cpp, module_win32.cpp. Paths are
// UTF-8.
#pragma once

#include <cstddef>

#include "line.h"

namespace trace {

// Every function pointer fits this type and converts back without warnings.
using Symbol = void (*)();

// The corvid library's file name, looked for beside this library.
extern const char Real_Library_Name[];

// The path of this library's own file; false when it cannot be found.
bool own_path(char* path, std::size_t capacity);

// The library at path, or nullptr with the reason put on line.
void* library_open(const char* path, Line& line);
Symbol library_symbol(void* library, const char* name);
void library_close(void* library);

}  // namespace trace
