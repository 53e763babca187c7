// corvid-host --which GAME.EXE: which DLL in the program's folder is its
// IPX driver, the file that corvid.dll must take the name of. It reads the
// import and delay-load import tables of the program and of the DLLs it
// imports from its own folder, and failing those the DLL names that the
// program's bytes hold; it says how sure it is, and that it cannot tell
// when the program is packed or malformed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/exit_codes.h"

namespace host {

// Each is the exit code that tells it.
enum class Which_Outcome {
  Found = Exit_Which_Found.code,
  Not_Found = Exit_Which_Not_Found.code,
  Cannot_Tell = Exit_Which_Cannot_Tell.code,
};
inline int exit_code_of(Which_Outcome outcome) { return static_cast<int>(outcome); }

// How far DLLs are followed from the program, and how many files are read.
constexpr unsigned Which_Deepest = 4;
constexpr unsigned Which_Most_Files = 64;
// Fewer calls than this imported in all: a packer's stub, not a program.
constexpr std::size_t Which_Tiny_Imports = 8;
// Bits a byte above which code is compressed or encrypted.
constexpr double Which_Packed_Entropy = 7.2;

// The program's folder as --which sees it: its file names, and the bytes
// of one of them by its exact name (nullopt: it cannot be read).
struct Which_Folder {
  std::vector<std::string> files;
  std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)> read;
};

// Writes the report on program, one of folder's files, to out, ending
// with the line that says what its exit code means.
Which_Outcome write_which(const std::string& program, const Which_Folder& folder,
                          std::ostream& out);

// That last line: exit code N and its meaning, as the check's report ends.
void write_exit_line(Which_Outcome outcome, std::ostream& out);

// The same for a program on disk, its folder read from the file system;
// a file that cannot be read at all is reported as such.
Which_Outcome run_which(const std::string& path, std::ostream& out);

// Whether a lone path names a program (.exe) or a DLL (.dll), as Windows
// passes a file dropped on corvid-host.exe.
bool names_a_program(const std::string& path);
bool names_a_dll(const std::string& path);

}  // namespace host
