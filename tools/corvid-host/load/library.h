// Loading a shared library by path at run time, as the host program does.
// One implementation per platform: library_linux.cpp, library_win32.cpp.
#pragma once

#include <string>

namespace host {

// Every function pointer fits this type and converts back without warnings.
using Symbol = void (*)();

// The loaded library, or nullptr with a reason in error.
void* library_open(const std::string& path, std::string& error);
// The exported name, or nullptr.
Symbol library_symbol(void* library, const char* name);
// The corvid library in the directory of this executable.
std::string library_default_path();
// A path as a user gives it, for the advice after a library did not load.
std::string library_example();

}  // namespace host
