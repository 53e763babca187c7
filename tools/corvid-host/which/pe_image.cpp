#include "which/pe_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace host {

namespace {

constexpr std::uint32_t Dos_Magic = 0x5a4d;     // "MZ"
constexpr std::uint32_t Pe_Magic = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t Optional_Pe32 = 0x10b;
constexpr std::uint16_t Optional_Pe32_Plus = 0x20b;
constexpr std::uint16_t File_Is_Dll = 0x2000;
constexpr std::uint32_t Section_Code = 0x20;
constexpr std::uint32_t Section_Executes = 0x20000000;
constexpr std::size_t Section_Header_Size = 40;
constexpr std::size_t Import_Descriptor_Size = 20;
constexpr std::size_t Delay_Descriptor_Size = 32;
constexpr std::uint32_t Delay_Uses_Rvas = 1;
constexpr unsigned Directory_Exports = 0;
constexpr unsigned Directory_Imports = 1;
constexpr unsigned Directory_Resources = 2;
constexpr unsigned Directory_Delay_Imports = 13;
constexpr std::uint32_t Resource_Type_Version = 16;
constexpr std::uint32_t Resource_Is_Directory = 0x80000000;
constexpr std::size_t Resource_Directory_Size = 16;
constexpr std::size_t Resource_Entry_Size = 8;
constexpr std::uint32_t Version_Block_Is_Text = 1;

struct Section_Map {
  std::uint32_t address;  // relative to the image base
  std::uint32_t span;     // the larger of its virtual and raw sizes
  std::uint32_t raw_offset;
  std::uint32_t raw_size;
};

// The file's bytes and where each relative address of the image lies in it.
struct File {
  const std::uint8_t* data;
  std::size_t size;
  std::uint32_t header_size = 0;
  std::vector<Section_Map> sections;

  std::optional<std::uint64_t> le(std::uint64_t offset, unsigned width) const {
    if (offset > size || size - offset < width) return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) value = value << 8 | data[offset + i];
    return value;
  }
  std::optional<std::uint32_t> u16(std::uint64_t offset) const {
    const auto v = le(offset, 2);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
  }
  std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    const auto v = le(offset, 4);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
  }

  // The file offset of an address and how many bytes from it the file
  // holds for the same section.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> locate(std::uint64_t rva) const {
    if (rva < header_size && rva < size)
      return std::make_pair(rva, std::min<std::uint64_t>(header_size, size) - rva);
    for (const Section_Map& s : sections) {
      if (rva < s.address || rva - s.address >= s.span) continue;
      const std::uint64_t into = rva - s.address;
      if (into >= s.raw_size) return std::nullopt;  // zero-filled, not in the file
      const std::uint64_t offset = std::uint64_t{s.raw_offset} + into;
      if (offset >= size) return std::nullopt;
      const std::uint64_t held = std::uint64_t{s.raw_size} - into;
      return std::make_pair(offset, held < size - offset ? held : size - offset);
    }
    return std::nullopt;
  }
  std::optional<std::uint64_t> at(std::uint64_t rva, unsigned width) const {
    const auto place = locate(rva);
    if (!place || place->second < width) return std::nullopt;
    return le(place->first, width);
  }
  // A NUL-ended name, or nullopt when it runs off its section or is too long.
  std::optional<std::string> name_at(std::uint64_t rva) const {
    const auto place = locate(rva);
    if (!place) return std::nullopt;
    std::string name;
    for (std::uint64_t i = 0; i < place->second && i <= Pe_Longest_Name; ++i) {
      const char c = static_cast<char>(data[place->first + i]);
      if (c == '\0') return name;
      name += c;
    }
    return std::nullopt;
  }
};

double entropy_of(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return 0;
  std::array<std::size_t, 256> counts{};
  for (std::size_t i = 0; i < n; ++i) ++counts[bytes[i]];
  double bits = 0;
  for (std::size_t count : counts)
    if (count) {
      const double p = static_cast<double>(count) / static_cast<double>(n);
      bits -= p * std::log2(p);
    }
  return bits;
}

struct Layout {
  std::uint64_t image_base = 0;
  std::uint64_t directories = 0;  // file offset of the data directories
  std::uint32_t directory_count = 0;
};

std::optional<std::pair<std::uint32_t, std::uint32_t>> directory(
    const File& file, const Layout& layout, unsigned index) {
  if (index >= layout.directory_count) return std::make_pair(0u, 0u);
  const auto rva = file.u32(layout.directories + 8ull * index);
  const auto size = file.u32(layout.directories + 8ull * index + 4);
  if (!rva || !size) return std::nullopt;
  return std::make_pair(*rva, *size);
}

bool read_headers(File& file, Pe_Image& image, Layout& layout) {
  const auto mz = file.u16(0);
  const auto pe_offset = file.u32(0x3c);
  if (!mz || *mz != Dos_Magic || !pe_offset) {
    image.problem = "not a Windows program: no MZ header";
    return false;
  }
  const std::uint64_t coff = std::uint64_t{*pe_offset} + 4;
  const auto signature = file.u32(*pe_offset);
  const auto machine = file.u16(coff);
  const auto section_count = file.u16(coff + 2);
  const auto optional_size = file.u16(coff + 16);
  const auto characteristics = file.u16(coff + 18);
  if (!signature || *signature != Pe_Magic || !characteristics) {
    image.problem = "not a Windows program: an MZ header but no PE header";
    return false;
  }
  image.machine = static_cast<std::uint16_t>(*machine);
  image.is_dll = (*characteristics & File_Is_Dll) != 0;
  const std::uint64_t optional = coff + 20;
  const auto magic = file.u16(optional);
  if (!magic || (*magic != Optional_Pe32 && *magic != Optional_Pe32_Plus)) {
    image.problem = "malformed headers: no optional header of a known kind";
    return false;
  }
  image.pe32_plus = *magic == Optional_Pe32_Plus;
  const auto base = image.pe32_plus ? file.le(optional + 24, 8) : file.le(optional + 28, 4);
  const auto header_size = file.u32(optional + 60);
  const std::uint64_t count_at = optional + (image.pe32_plus ? 108 : 92);
  const auto directory_count = file.u32(count_at);
  if (!base || !header_size || !directory_count ||
      count_at + 4 + 8ull * *directory_count > optional + *optional_size) {
    image.problem = "malformed headers: the optional header is cut short";
    return false;
  }
  layout.image_base = *base;
  layout.directories = count_at + 4;
  layout.directory_count = *directory_count;
  file.header_size = *header_size;
  if (*section_count > Pe_Most_Sections) {
    image.problem = "malformed headers: " + std::to_string(*section_count) + " sections";
    return false;
  }
  const std::uint64_t table = optional + *optional_size;
  for (std::uint32_t i = 0; i < *section_count; ++i) {
    const std::uint64_t at = table + Section_Header_Size * i;
    const auto virtual_size = file.u32(at + 8), address = file.u32(at + 12);
    const auto raw_size = file.u32(at + 16), raw_offset = file.u32(at + 20);
    const auto flags = file.u32(at + 36);
    if (!virtual_size || !address || !raw_size || !raw_offset || !flags) {
      image.problem = "malformed headers: the section table runs past the end of the file";
      return false;
    }
    Pe_Section section;
    for (unsigned k = 0; k < 8 && file.data[at + k]; ++k)
      section.name += static_cast<char>(file.data[at + k]);
    section.executable = (*flags & (Section_Code | Section_Executes)) != 0;
    const std::uint64_t held =
        *raw_offset >= file.size ? 0 : std::min<std::uint64_t>(*raw_size, file.size - *raw_offset);
    section.raw_size = static_cast<std::uint32_t>(held);
    section.entropy = entropy_of(file.data + (held ? *raw_offset : 0), held);
    image.sections.push_back(section);
    file.sections.push_back({*address, std::max(*virtual_size, *raw_size), *raw_offset,
                             static_cast<std::uint32_t>(held)});
  }
  return true;
}

// One entry of a lookup table: an ordinal, or the address of a hint and a
// name. Entries of delay-load tables of the oldest kind are addresses in
// the loaded image rather than relative to it: base is then the image base.
bool read_thunks(const File& file, const Pe_Image& image, std::uint64_t table,
                 std::uint64_t base, Pe_Imported_Dll& dll, std::string& problem) {
  const unsigned width = image.pe32_plus ? 8 : 4;
  const std::uint64_t ordinal_flag = 1ull << (width * 8 - 1);
  std::size_t before = 0;
  for (const Pe_Imported_Dll& other : image.dlls) before += other.imports.size();
  for (std::size_t i = 0;; ++i) {
    if (before + i == Pe_Most_Imports) {
      problem = "more than " + std::to_string(Pe_Most_Imports) + " imports";
      return false;
    }
    const auto thunk = file.at(table + width * i, width);
    if (!thunk) {
      problem = "the imports from " + dll.name + " run past the end of the file";
      return false;
    }
    if (*thunk == 0) return true;
    Pe_Import import;
    if (*thunk & ordinal_flag) {
      import.by_ordinal = true;
      import.ordinal = static_cast<std::uint16_t>(*thunk & 0xffff);
    } else {
      const std::uint64_t hint = *thunk & 0x7fffffff;
      const auto name = hint >= base ? file.name_at(hint - base + 2) : std::nullopt;
      if (!name) {
        problem = "an import from " + dll.name + " has a name outside the file";
        return false;
      }
      import.name = *name;
    }
    dll.imports.push_back(import);
  }
}

bool read_imports(const File& file, const Layout& layout, Pe_Image& image) {
  const auto dir = directory(file, layout, Directory_Imports);
  if (!dir) {
    image.problem = "malformed headers: the data directories are cut short";
    return false;
  }
  if (dir->first == 0) return true;
  for (std::size_t i = 0;; ++i) {
    const std::uint64_t at = dir->first + Import_Descriptor_Size * i;
    const auto lookup = file.at(at, 4), name_rva = file.at(at + 12, 4),
               addresses = file.at(at + 16, 4);
    if (!lookup || !name_rva || !addresses) {
      image.problem = "the import table runs past the end of the file";
      return false;
    }
    if (*name_rva == 0) return true;
    if (image.dlls.size() == Pe_Most_Dlls) {
      image.problem = "more than " + std::to_string(Pe_Most_Dlls) + " imported DLLs";
      return false;
    }
    Pe_Imported_Dll dll;
    const auto name = file.name_at(*name_rva);
    if (!name) {
      image.problem = "an imported DLL's name lies outside the file";
      return false;
    }
    dll.name = *name;
    const bool ok = read_thunks(file, image, *lookup ? *lookup : *addresses, 0, dll,
                                image.problem);
    image.dlls.push_back(dll);
    if (!ok) return false;
  }
}

bool read_delay_imports(const File& file, const Layout& layout, Pe_Image& image) {
  const auto dir = directory(file, layout, Directory_Delay_Imports);
  if (!dir) {
    image.problem = "malformed headers: the data directories are cut short";
    return false;
  }
  if (dir->first == 0) return true;
  // Its size bounds the table as well as a null descriptor: some linkers
  // end it with none.
  const std::size_t count = dir->second / Delay_Descriptor_Size;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = dir->first + Delay_Descriptor_Size * i;
    const auto attributes = file.at(at, 4), name_rva = file.at(at + 4, 4),
               names = file.at(at + 16, 4);
    if (!attributes || !name_rva || !names) {
      image.problem = "the delay-load import table runs past the end of the file";
      return false;
    }
    if (*name_rva == 0) return true;
    if (image.dlls.size() == Pe_Most_Dlls) {
      image.problem = "more than " + std::to_string(Pe_Most_Dlls) + " imported DLLs";
      return false;
    }
    const std::uint64_t base =
        (*attributes & Delay_Uses_Rvas) || image.pe32_plus ? 0 : layout.image_base;
    Pe_Imported_Dll dll;
    dll.delayed = true;
    const auto name = *name_rva >= base ? file.name_at(*name_rva - base) : std::nullopt;
    if (!name || *names < base) {
      image.problem = "a delay-loaded DLL's name or imports lie outside the file";
      return false;
    }
    dll.name = *name;
    const bool ok = read_thunks(file, image, *names - base, base, dll, image.problem);
    image.dlls.push_back(dll);
    if (!ok) return false;
  }
  return true;
}

bool read_exports(const File& file, const Layout& layout, Pe_Image& image) {
  const auto dir = directory(file, layout, Directory_Exports);
  if (!dir) {
    image.problem = "malformed headers: the data directories are cut short";
    return false;
  }
  if (dir->first == 0) return true;
  const std::uint64_t at = dir->first;
  const auto ordinal_base = file.at(at + 16, 4), name_count = file.at(at + 24, 4),
             names = file.at(at + 32, 4), ordinals = file.at(at + 36, 4);
  if (!ordinal_base || !name_count || !names || !ordinals) {
    image.problem = "the export table runs past the end of the file";
    return false;
  }
  if (*name_count > Pe_Most_Exports) {
    image.problem = std::to_string(*name_count) + " exported names";
    return false;
  }
  for (std::uint64_t i = 0; i < *name_count; ++i) {
    const auto name_rva = file.at(*names + 4 * i, 4);
    const auto index = file.at(*ordinals + 2 * i, 2);
    const auto name = name_rva ? file.name_at(*name_rva) : std::nullopt;
    if (!index || !name) {
      image.problem = "an exported name lies outside the file";
      return false;
    }
    image.exports.push_back({static_cast<std::uint16_t>(*ordinal_base + *index), *name});
  }
  return true;
}

// The offset field of a resource directory's entry with id, or of its
// first entry when id is none; offsets count from the resources' start.
// Named entries come before those with ids.
std::optional<std::uint32_t> resource_entry(const File& file, std::uint64_t resources,
                                            std::uint32_t directory,
                                            std::optional<std::uint32_t> id) {
  const std::uint64_t at = resources + directory;
  const auto named = file.at(at + 12, 2), ids = file.at(at + 14, 2);
  if (!named || !ids) return std::nullopt;
  const std::uint64_t first = id ? *named : 0, end = *named + *ids;
  for (std::uint64_t i = first; i < end && i - first < Pe_Most_Resource_Entries; ++i) {
    const std::uint64_t entry = at + Resource_Directory_Size + Resource_Entry_Size * i;
    const auto name = file.at(entry, 4), offset = file.at(entry + 4, 4);
    if (!name || !offset) return std::nullopt;
    if (!id || *name == *id) return static_cast<std::uint32_t>(*offset);
  }
  return std::nullopt;
}

// A version resource is a tree of blocks, each a length, its value's
// length and kind, a NUL-ended UTF-16 key, then its value and its children,
// each on a 4-byte boundary of the resource.
struct Version_Block {
  std::size_t end;  // past its last byte
  std::string key;
  std::size_t value;
  std::size_t children;
};

std::size_t aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// NUL-ended UTF-16 text from at, before end; what is not ASCII reads as
// '?'. Nullopt when it has no NUL before end or is too long.
std::optional<std::pair<std::string, std::size_t>> utf16_text(const std::uint8_t* bytes,
                                                              std::size_t end, std::size_t at) {
  std::string text;
  for (std::size_t i = at; i + 2 <= end && text.size() <= Pe_Longest_Name; i += 2) {
    const unsigned unit = bytes[i] | bytes[i + 1] << 8;
    if (unit == 0) return std::make_pair(text, i + 2);
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return std::nullopt;
}

std::optional<Version_Block> version_block(const std::uint8_t* bytes, std::size_t end,
                                           std::size_t at) {
  if (at > end || end - at < 6) return std::nullopt;
  const std::size_t length = bytes[at] | bytes[at + 1] << 8;
  const std::size_t value_length = bytes[at + 2] | bytes[at + 3] << 8;
  const bool text = (bytes[at + 4] | bytes[at + 5] << 8) == Version_Block_Is_Text;
  if (length < 6 || length > end - at) return std::nullopt;
  const auto key = utf16_text(bytes, at + length, at + 6);
  if (!key) return std::nullopt;
  const std::size_t value = aligned(key->second);
  // A text value's length counts UTF-16 units, any other's bytes.
  return Version_Block{at + length, key->first, value,
                       aligned(value + (text ? 2 * value_length : value_length))};
}

// Calls each child of parent in turn, with the blob's bytes.
template <typename Each>
void each_child(const std::uint8_t* bytes, const Version_Block& parent, Each each) {
  for (std::size_t at = parent.children; at < parent.end;) {
    const auto child = version_block(bytes, parent.end, at);
    if (!child) return;
    each(*child);
    at = aligned(child->end);
  }
}

Pe_Version version_strings(const std::uint8_t* bytes, std::size_t size) {
  Pe_Version version;
  const auto root = version_block(bytes, size, 0);
  if (!root || root->key != "VS_VERSION_INFO") return version;
  each_child(bytes, *root, [&](const Version_Block& info) {
    if (info.key != "StringFileInfo") return;
    each_child(bytes, info, [&](const Version_Block& table) {
      each_child(bytes, table, [&](const Version_Block& string) {
        const std::pair<const char*, std::string*> fields[] = {
            {"ProductName", &version.product_name},
            {"ProductVersion", &version.product_version},
            {"OriginalFilename", &version.original_filename}};
        for (const auto& field : fields)
          if (string.key == field.first && field.second->empty())
            if (const auto value = utf16_text(bytes, string.end, string.value))
              *field.second = value->first;
      });
    });
  });
  return version;
}

// The loader never reads the version resource, so one that cannot be read
// is taken as none rather than as a malformed file.
void read_version(const File& file, const Layout& layout, Pe_Image& image) {
  const auto dir = directory(file, layout, Directory_Resources);
  if (!dir || dir->first == 0) return;
  const auto type = resource_entry(file, dir->first, 0, Resource_Type_Version);
  if (!type || !(*type & Resource_Is_Directory)) return;
  const auto name =
      resource_entry(file, dir->first, *type & ~Resource_Is_Directory, std::nullopt);
  if (!name || !(*name & Resource_Is_Directory)) return;
  const auto language =
      resource_entry(file, dir->first, *name & ~Resource_Is_Directory, std::nullopt);
  if (!language || (*language & Resource_Is_Directory)) return;
  const auto data = file.at(std::uint64_t{dir->first} + *language, 4);
  const auto size = file.at(std::uint64_t{dir->first} + *language + 4, 4);
  const auto place = data ? file.locate(*data) : std::nullopt;
  if (!size || !place) return;
  image.version = version_strings(file.data + place->first,
                                  static_cast<std::size_t>(std::min(*size, place->second)));
}

}  // namespace

Pe_Image read_pe_image(const std::uint8_t* data, std::size_t size) {
  Pe_Image image;
  File file{data, size, 0, {}};
  Layout layout;
  if (read_headers(file, image, layout) && read_imports(file, layout, image))
    if (read_delay_imports(file, layout, image) && read_exports(file, layout, image))
      read_version(file, layout, image);
  return image;
}

}  // namespace host
