// Whose a library is, by the mark corvid's own carry: what a product name
// or SONAME says, and the SONAME read from Linux library files, the built
// ones and copies whose tables point elsewhere or are cut short. (The
// version resource of a Windows DLL is read by the system: the wine: LAN
// tests show it read.)
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "load/elf_soname.h"
#include "load/library_mark.h"

namespace {

using host::Library_Maker;

TEST(Library_Mark, SaysWhoseANameIs) {
  const struct {
    const char* name;
    bool soname;
    Library_Maker maker;
  } cases[] = {
      {"corvid", false, Library_Maker::Corvid},
      {"Corvid", false, Library_Maker::Other},
      {"corvid-fork", false, Library_Maker::Other},
      {"libcorvid.so", false, Library_Maker::Other},
      {"", false, Library_Maker::Unmarked},
      {"libcorvid.so", true, Library_Maker::Corvid},
      {"libcorvid-trace.so", true, Library_Maker::Corvid},
      {"libcorvid.so.1", true, Library_Maker::Other},
      {"corvid", true, Library_Maker::Other},
      {"", true, Library_Maker::Unmarked},
  };
  for (const auto& c : cases) {
    const host::Library_Mark mark =
        c.soname ? host::mark_of_soname(c.name) : host::mark_of_product(c.name);
    EXPECT_EQ(mark.maker, c.maker) << c.name << (c.soname ? " as a SONAME" : " as a product");
    EXPECT_EQ(mark.name, c.name);
  }
}

using Bytes = std::vector<unsigned char>;

Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file of its own for each test, removed after it.
class Library_Mark_File : public ::testing::Test {
 protected:
  Library_Mark_File() {
    char name[] = "/tmp/corvid-soname-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~Library_Mark_File() override { unlink(path_.c_str()); }

  std::string written(const Bytes& bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path_;
  }

  std::string path_;
};

TEST_F(Library_Mark_File, ReadsTheSonameOfEachBuiltLibrary) {
  const struct {
    std::string path;
    std::string soname;
  } cases[] = {
      {CORVID_LIBRARY, "libcorvid.so"},   {CORVID_TRACE_LIBRARY, "libcorvid-trace.so"},
      {FOREIGN_LIBRARY, "libgameipx.so"}, {UNMARKED_LIBRARY, ""},
      {"/nonexistent/libcorvid.so", ""},  {written(Bytes(4096, 'x')), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::elf_soname(c.path), c.soname) << c.path;
}

// Where a copy of libcorvid.so holds its headers and dynamic entries.
struct Layout {
  ElfW(Ehdr) header;
  std::vector<ElfW(Phdr)> segments;
  std::size_t dynamic_at = 0;  // the dynamic segment's offset
  std::size_t entries = 0;
};

Layout layout_of(const Bytes& file) {
  Layout l;
  std::memcpy(&l.header, file.data(), sizeof l.header);
  l.segments.resize(l.header.e_phnum);
  std::memcpy(l.segments.data(), file.data() + l.header.e_phoff,
              l.segments.size() * sizeof(ElfW(Phdr)));
  for (const ElfW(Phdr) & s : l.segments)
    if (s.p_type == PT_DYNAMIC) {
      l.dynamic_at = s.p_offset;
      l.entries = s.p_filesz / sizeof(ElfW(Dyn));
    }
  return l;
}

ElfW(Dyn) * entry(Bytes& file, const Layout& l, ElfW(Sxword) tag) {
  for (std::size_t i = 0; i < l.entries; ++i) {
    auto* e = reinterpret_cast<ElfW(Dyn)*>(file.data() + l.dynamic_at) + i;
    if (e->d_tag == tag) return e;
  }
  ADD_FAILURE() << "no dynamic entry " << tag;
  static ElfW(Dyn) none;
  return &none;
}

ElfW(Phdr) * segment(Bytes& file, const Layout& l, std::size_t i) {
  return reinterpret_cast<ElfW(Phdr)*>(file.data() + l.header.e_phoff) + i;
}

// The string table's segment.
std::size_t segment_of_strings(Bytes& file, const Layout& l) {
  const auto table = entry(file, l, DT_STRTAB)->d_un.d_ptr;
  for (std::size_t i = 0; i < l.segments.size(); ++i) {
    const ElfW(Phdr)& s = l.segments[i];
    if (s.p_type == PT_LOAD && table >= s.p_vaddr && table < s.p_vaddr + s.p_filesz) return i;
  }
  ADD_FAILURE() << "no segment holds the string table";
  return 0;
}

// A player may name any file: a SONAME is read only where the file's own
// tables hold it, found by the address the string table has once loaded,
// and a name that its table does not end is none.
TEST_F(Library_Mark_File, ReadsNoSonameThatItsTablesDoNotHold) {
  const Bytes original = contents(CORVID_LIBRARY);
  ASSERT_GT(original.size(), sizeof(ElfW(Ehdr)));
  const Layout l = layout_of(original);
  ASSERT_NE(l.dynamic_at, 0u);
  const struct {
    const char* what;
    void (*patch)(Bytes&, const Layout&);
    std::string soname;
  } cases[] = {
      {"as built", [](Bytes&, const Layout&) {}, "libcorvid.so"},
      {"its segments loaded elsewhere than their offsets",
       [](Bytes& f, const Layout& l) {
         constexpr ElfW(Addr) Shift = 0x100000;
         segment(f, l, segment_of_strings(f, l))->p_vaddr += Shift;
         entry(f, l, DT_STRTAB)->d_un.d_ptr += Shift;
       },
       "libcorvid.so"},
      {"a table that ends inside the name",
       [](Bytes& f, const Layout& l) {
         entry(f, l, DT_STRSZ)->d_un.d_val = entry(f, l, DT_SONAME)->d_un.d_val + 4;
       },
       ""},
      {"a table that ends before the name",
       [](Bytes& f, const Layout& l) {
         entry(f, l, DT_STRSZ)->d_un.d_val = entry(f, l, DT_SONAME)->d_un.d_val - 1;
       },
       ""},
      {"a string table in no segment",
       [](Bytes& f, const Layout& l) {
         entry(f, l, DT_STRTAB)->d_un.d_ptr = ~ElfW(Addr){0} - 8;
       },
       ""},
      {"a dynamic segment past the end of the file",
       [](Bytes& f, const Layout& l) {
         for (std::size_t i = 0; i < l.segments.size(); ++i)
           if (l.segments[i].p_type == PT_DYNAMIC) segment(f, l, i)->p_offset = f.size();
       },
       ""},
  };
  for (const auto& c : cases) {
    Bytes copy = original;
    c.patch(copy, l);
    EXPECT_EQ(host::elf_soname(written(copy)), c.soname) << c.what;
  }
  // Cut short anywhere: the whole name while the file holds every table it
  // is read from, and none once it is cut into one.
  const std::string cut = written(original);
  bool lost = false;
  for (std::size_t size = original.size();;
       size -= std::min<std::size_t>(size, size > 16384 ? 509 : 1)) {
    ASSERT_EQ(truncate(cut.c_str(), static_cast<off_t>(size)), 0);
    const std::string name = host::elf_soname(cut);
    if (name.empty())
      lost = true;
    else
      ASSERT_TRUE(!lost && name == "libcorvid.so") << name << ", cut to " << size << " bytes";
    if (size == 0) break;
  }
  EXPECT_TRUE(lost);
}

}  // namespace
