// Minimal 32-bit PE images for --which's tests and fuzz seeds: headers and
// one section that holds the import, delay-load import and export tables
// and the version resource asked for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pe_test {

struct Import {
  std::string name;          // empty: by ordinal
  std::uint16_t ordinal = 0;
};

struct Dll {
  std::string name;
  std::vector<Import> imports;
  bool delayed = false;
};

struct Image {
  std::vector<Dll> dlls;
  std::vector<std::string> exports;  // ordinals 1, 2, ...
  std::string section = ".idata";
  bool executable = false;
  std::vector<std::uint8_t> extra;  // more bytes in the section: code, text
  std::vector<std::uint8_t> version;  // a version resource's bytes; empty: none
};

// A version resource as windres lays it out: the fixed part, then one
// string table (US English, Unicode) that holds strings, each a key and
// its value, in their order.
std::vector<std::uint8_t> version_resource(
    const std::vector<std::pair<std::string, std::string>>& strings);

Import by_name(const std::string& name);
Import by_ordinal(std::uint16_t ordinal);
// The ten driver calls by name, in corvid's ordinal order.
std::vector<Import> ten_by_name();

std::vector<std::uint8_t> build(const Image& image);

}  // namespace pe_test
