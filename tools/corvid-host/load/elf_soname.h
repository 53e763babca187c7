// The SONAME of a Linux library file, read from its dynamic section in a
// few bounded pieces rather than from the loaded image, whose addresses
// the loader may or may not have relocated. For the Linux build.
#pragma once

#include <string>

namespace host {

// Empty when the file has none, or is no ELF file of this build's kind, or
// its tables point outside it.
std::string elf_soname(const std::string& path);

}  // namespace host
