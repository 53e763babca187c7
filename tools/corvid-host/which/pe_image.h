// What --which reads of a Windows program or DLL: its headers, sections,
// import and delay-load import tables, export names and the version
// resource's product, from the file's bytes on any platform. The file is untrusted: every
// offset and size is checked against the file, and every list read from it is capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Beyond these the file is taken as malformed rather than read on.
constexpr std::size_t Pe_Most_Sections = 96;  // as the Windows loader allows
constexpr std::size_t Pe_Most_Dlls = 256;
constexpr std::size_t Pe_Most_Imports = 16384;  // from all DLLs together
constexpr std::size_t Pe_Most_Exports = 16384;
constexpr std::size_t Pe_Longest_Name = 256;
constexpr std::size_t Pe_Most_Resource_Entries = 4096;  // in one resource directory

struct Pe_Import {
  bool by_ordinal = false;
  std::uint16_t ordinal = 0;  // by_ordinal only
  std::string name;           // by name only
};

struct Pe_Imported_Dll {
  std::string name;  // as the file spells it
  bool delayed = false;
  std::vector<Pe_Import> imports;
};

struct Pe_Section {
  std::string name;
  bool executable = false;
  std::uint32_t raw_size = 0;  // the bytes the file holds for it
  double entropy = 0;          // of those bytes, in bits a byte
};

struct Pe_Export {
  std::uint16_t ordinal = 0;
  std::string name;  // empty: exported by ordinal only
};

// The strings of the version resource that say whose file it is (corvid's
// carry ProductName corvid and their own OriginalFilename); each empty when
// the file has none to read.
struct Pe_Version {
  std::string product_name;
  std::string product_version;
  std::string original_filename;
};

struct Pe_Image {
  // Empty when the headers and tables were read whole; else why not.
  std::string problem;
  bool pe32_plus = false;
  std::uint16_t machine = 0;
  bool is_dll = false;
  std::vector<Pe_Section> sections;
  std::vector<Pe_Imported_Dll> dlls;  // load-time imports, then delay-loaded
  std::vector<Pe_Export> exports;
  Pe_Version version;
};

constexpr std::uint16_t Pe_Machine_I386 = 0x14c;

// Reads what it can; a problem stops the reading where it was found, and
// what was read before it stays.
Pe_Image read_pe_image(const std::uint8_t* data, std::size_t size);

}  // namespace host
