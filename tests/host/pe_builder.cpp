#include "pe_builder.h"

#include <algorithm>
#include <cstring>

namespace pe_test {

namespace {

constexpr std::uint32_t Header_Size = 0x200;
constexpr std::uint32_t Section_Rva = 0x1000;
constexpr std::uint32_t Pe_Offset = 0x40;
constexpr std::uint32_t Optional_Offset = Pe_Offset + 24;
constexpr std::uint32_t Optional_Size = 0xe0;
constexpr std::uint32_t Image_Base = 0x400000;

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = v & 0xff;
  b[at + 1] = (v >> 8) & 0xff;
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xffff);
  put16(b, at + 2, v >> 16);
}

// The section's bytes, each thing placed at the address it returns.
struct Section {
  std::vector<std::uint8_t> bytes;
  std::uint32_t reserve(std::size_t n) {
    const auto at = static_cast<std::uint32_t>(bytes.size());
    bytes.resize(bytes.size() + n);
    return Section_Rva + at;
  }
  std::uint32_t text(const std::string& s) {
    const std::uint32_t rva = reserve(s.size() + 1);
    std::memcpy(&bytes[rva - Section_Rva], s.data(), s.size());
    return rva;
  }
  void set32(std::uint32_t rva, std::uint32_t v) { put32(bytes, rva - Section_Rva, v); }
};

// A lookup table for imports, ended by a zero entry.
std::uint32_t thunks(Section& s, const std::vector<Import>& imports) {
  const std::uint32_t table = s.reserve(4 * (imports.size() + 1));
  for (std::size_t i = 0; i < imports.size(); ++i) {
    const Import& import = imports[i];
    const std::uint32_t entry =
        import.name.empty() ? 0x80000000u | import.ordinal : s.text(std::string(2, '\0') + import.name);
    s.set32(table + 4 * static_cast<std::uint32_t>(i), entry);
  }
  return table;
}

// Text as UTF-16, NUL-ended.
std::vector<std::uint8_t> utf16(const std::string& text) {
  std::vector<std::uint8_t> units;
  for (const char c : text) units.insert(units.end(), {static_cast<std::uint8_t>(c), 0});
  units.insert(units.end(), {0, 0});
  return units;
}

void pad4(std::vector<std::uint8_t>& b) { b.resize((b.size() + 3) & ~std::size_t{3}); }

// One block of a version resource: its length, its value's length and
// kind, its key, then its value and children, each on a 4-byte boundary.
std::vector<std::uint8_t> block(const std::string& key, const std::vector<std::uint8_t>& value,
                                std::uint32_t value_length, bool text,
                                const std::vector<std::vector<std::uint8_t>>& children) {
  std::vector<std::uint8_t> b(6);
  const std::vector<std::uint8_t> name = utf16(key);
  b.insert(b.end(), name.begin(), name.end());
  if (!value.empty()) {
    pad4(b);
    b.insert(b.end(), value.begin(), value.end());
  }
  for (const std::vector<std::uint8_t>& child : children) {
    pad4(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  put16(b, 0, static_cast<std::uint32_t>(b.size()));
  put16(b, 2, value_length);
  put16(b, 4, text ? 1 : 0);
  return b;
}

// The resource directories down to the one version resource: type 16,
// name 1, language 0x409, each a directory of one entry.
std::uint32_t version_directories(Section& s, const std::vector<std::uint8_t>& version) {
  const std::uint32_t root = s.reserve(3 * 24 + 16);
  const std::uint32_t name = root + 24, language = name + 24, data = language + 24;
  const struct {
    std::uint32_t at, id, offset;
  } levels[] = {{root, 16, 0x80000000u | (name - root)},
                {name, 1, 0x80000000u | (language - root)},
                {language, 0x409, data - root}};
  for (const auto& level : levels) {
    put16(s.bytes, level.at + 14 - Section_Rva, 1);
    s.set32(level.at + 16, level.id);
    s.set32(level.at + 20, level.offset);
  }
  pad4(s.bytes);
  const std::uint32_t blob = s.reserve(version.size());
  std::memcpy(&s.bytes[blob - Section_Rva], version.data(), version.size());
  s.set32(data, blob);
  s.set32(data + 4, static_cast<std::uint32_t>(version.size()));
  return root;
}

}  // namespace

std::vector<std::uint8_t> version_resource(
    const std::vector<std::pair<std::string, std::string>>& strings) {
  std::vector<std::uint8_t> fixed(52);
  put32(fixed, 0, 0xfeef04bd);
  put32(fixed, 4, 0x10000);
  std::vector<std::vector<std::uint8_t>> values;
  for (const auto& string : strings)
    values.push_back(block(string.first, utf16(string.second),
                           static_cast<std::uint32_t>(string.second.size() + 1), true, {}));
  const std::vector<std::uint8_t> table = block("040904B0", {}, 0, true, values);
  const std::vector<std::uint8_t> info = block("StringFileInfo", {}, 0, true, {table});
  return block("VS_VERSION_INFO", fixed, 52, false, {info});
}

Import by_name(const std::string& name) { return {name, 0}; }
Import by_ordinal(std::uint16_t ordinal) { return {"", ordinal}; }

std::vector<Import> ten_by_name() {
  std::vector<Import> ten;
  for (const char* name :
       {"_IPX_Broadcast_Packet95", "_IPX_Start_Listening95", "_IPX_Shut_Down95",
        "_IPX_Send_Packet95", "_IPX_Open_Socket95", "_IPX_Initialise",
        "_IPX_Get_Outstanding_Buffer95", "_IPX_Get_Local_Target95",
        "_IPX_Get_Connection_Number95", "_IPX_Close_Socket95"})
    ten.push_back(by_name(name));
  return ten;
}

std::vector<std::uint8_t> build(const Image& image) {
  Section s;
  std::vector<const Dll*> loaded, delayed;
  for (const Dll& dll : image.dlls) (dll.delayed ? delayed : loaded).push_back(&dll);
  const std::uint32_t imports = loaded.empty() ? 0 : s.reserve(20 * (loaded.size() + 1));
  const std::uint32_t delays = delayed.empty() ? 0 : s.reserve(32 * (delayed.size() + 1));
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const auto at = imports + 20 * static_cast<std::uint32_t>(i);
    const std::uint32_t table = thunks(s, loaded[i]->imports);
    s.set32(at, table);
    s.set32(at + 12, s.text(loaded[i]->name));
    s.set32(at + 16, thunks(s, loaded[i]->imports));
  }
  for (std::size_t i = 0; i < delayed.size(); ++i) {
    const auto at = delays + 32 * static_cast<std::uint32_t>(i);
    s.set32(at, 1);  // its fields are relative addresses
    s.set32(at + 4, s.text(delayed[i]->name));
    s.set32(at + 12, thunks(s, delayed[i]->imports));
    s.set32(at + 16, thunks(s, delayed[i]->imports));
  }
  std::uint32_t exports = 0;
  if (!image.exports.empty()) {
    const auto n = static_cast<std::uint32_t>(image.exports.size());
    exports = s.reserve(40);
    const std::uint32_t functions = s.reserve(4 * n), names = s.reserve(4 * n),
                        ordinals = s.reserve(2 * n);
    s.set32(exports + 12, s.text("stand-in.dll"));
    s.set32(exports + 16, 1);
    s.set32(exports + 20, n);
    s.set32(exports + 24, n);
    s.set32(exports + 28, functions);
    s.set32(exports + 32, names);
    s.set32(exports + 36, ordinals);
    for (std::uint32_t i = 0; i < n; ++i) {
      s.set32(functions + 4 * i, Section_Rva);
      s.set32(names + 4 * i, s.text(image.exports[i]));
      put16(s.bytes, ordinals + 2 * i - Section_Rva, i);
    }
  }
  const std::uint32_t resources =
      image.version.empty() ? 0 : version_directories(s, image.version);
  s.bytes.insert(s.bytes.end(), image.extra.begin(), image.extra.end());
  s.bytes.resize((s.bytes.size() + 0x1ff) & ~std::size_t{0x1ff});

  std::vector<std::uint8_t> b(Header_Size);
  put16(b, 0, 0x5a4d);
  put32(b, 0x3c, Pe_Offset);
  put32(b, Pe_Offset, 0x4550);
  put16(b, Pe_Offset + 4, 0x14c);
  put16(b, Pe_Offset + 6, 1);
  put16(b, Pe_Offset + 20, Optional_Size);
  put16(b, Pe_Offset + 22, image.exports.empty() ? 0x102 : 0x2102);
  put16(b, Optional_Offset, 0x10b);
  put32(b, Optional_Offset + 16, Section_Rva);
  put32(b, Optional_Offset + 28, Image_Base);
  put32(b, Optional_Offset + 32, 0x1000);
  put32(b, Optional_Offset + 36, 0x200);
  put32(b, Optional_Offset + 56, Section_Rva + static_cast<std::uint32_t>(s.bytes.size()));
  put32(b, Optional_Offset + 60, Header_Size);
  put32(b, Optional_Offset + 92, 16);
  const std::uint32_t dirs = Optional_Offset + 96;
  put32(b, dirs + 0, exports);
  put32(b, dirs + 4, exports ? 40 : 0);
  put32(b, dirs + 8, imports);
  put32(b, dirs + 12, imports ? 20 * static_cast<std::uint32_t>(loaded.size() + 1) : 0);
  put32(b, dirs + 16, resources);
  put32(b, dirs + 20, resources ? 3 * 24 + 16 : 0);
  put32(b, dirs + 8 * 13, delays);
  put32(b, dirs + 8 * 13 + 4, delays ? 32 * static_cast<std::uint32_t>(delayed.size() + 1) : 0);
  const std::uint32_t section = Optional_Offset + Optional_Size;
  std::memcpy(&b[section], image.section.data(), std::min<std::size_t>(8, image.section.size()));
  put32(b, section + 8, static_cast<std::uint32_t>(s.bytes.size()));
  put32(b, section + 12, Section_Rva);
  put32(b, section + 16, static_cast<std::uint32_t>(s.bytes.size()));
  put32(b, section + 20, Header_Size);
  put32(b, section + 36, image.executable ? 0x60000020 : 0xc0000040);
  b.insert(b.end(), s.bytes.begin(), s.bytes.end());
  return b;
}

}  // namespace pe_test
