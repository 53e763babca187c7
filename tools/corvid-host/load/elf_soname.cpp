// The file is whatever a player named: each piece is read only where the
// file holds it, within limits of its own, and a table that points
// elsewhere gives no name.
#include "load/elf_soname.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace host {

namespace {

constexpr std::size_t Most_Program_Headers = 256;
constexpr std::size_t Most_Dynamic_Entries = 4096;
constexpr std::size_t Longest_Soname = 255;

class Elf_File {
 public:
  explicit Elf_File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Elf_File() {
    if (fd_ >= 0) close(fd_);
  }
  Elf_File(const Elf_File&) = delete;
  Elf_File& operator=(const Elf_File&) = delete;

  // All size bytes at offset, or false.
  bool read(std::uint64_t offset, void* into, std::size_t size) const {
    constexpr std::uint64_t Largest = std::numeric_limits<off_t>::max();
    if (fd_ < 0 || size > Largest || offset > Largest - size) return false;
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = pread(fd_, static_cast<char*>(into) + done, size - done,
                              static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

struct Place {
  std::uint64_t offset;  // in the file
  std::uint64_t held;    // bytes the file holds from there for its segment
};

// Where in the file the loader takes an address from.
std::optional<Place> place_of(const std::vector<ElfW(Phdr)>& segments, std::uint64_t address) {
  for (const ElfW(Phdr) & s : segments) {
    if (s.p_type != PT_LOAD || address < s.p_vaddr || address - s.p_vaddr >= s.p_filesz)
      continue;
    const std::uint64_t into = address - s.p_vaddr;
    return Place{s.p_offset + into, s.p_filesz - into};
  }
  return std::nullopt;
}

bool of_this_build(const ElfW(Ehdr) & header) {
  constexpr unsigned char Class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char Order =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == Class && header.e_ident[EI_DATA] == Order &&
         header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum <= Most_Program_Headers;
}

}  // namespace

std::string elf_soname(const std::string& path) {
  const Elf_File file(path);
  ElfW(Ehdr) header;
  if (!file.read(0, &header, sizeof header) || !of_this_build(header)) return "";
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!file.read(header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr))))
    return "";
  const auto dynamic = std::find_if(segments.begin(), segments.end(), [](const ElfW(Phdr) & s) {
    return s.p_type == PT_DYNAMIC;
  });
  if (dynamic == segments.end()) return "";
  std::vector<ElfW(Dyn)> entries(
      std::min<std::uint64_t>(dynamic->p_filesz / sizeof(ElfW(Dyn)), Most_Dynamic_Entries));
  if (!file.read(dynamic->p_offset, entries.data(), entries.size() * sizeof(ElfW(Dyn))))
    return "";
  std::optional<std::uint64_t> soname, table, table_size;
  for (const ElfW(Dyn) & entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_SONAME) soname = entry.d_un.d_val;
    if (entry.d_tag == DT_STRTAB) table = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) table_size = entry.d_un.d_val;
  }
  if (!soname || !table || !table_size || *soname >= *table_size) return "";
  // The string table is named by its address once loaded.
  const std::optional<Place> strings = place_of(segments, *table);
  if (!strings || *soname >= strings->held) return "";
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(
      {*table_size - *soname, strings->held - *soname, Longest_Soname + 1}));
  std::string name(room, '\0');
  if (!file.read(strings->offset + *soname, name.data(), room)) return "";
  const std::size_t end = name.find('\0');
  if (end == std::string::npos) return "";
  name.resize(end);
  return name;
}

}  // namespace host
