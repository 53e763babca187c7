// Whose a library is, by the mark that corvid's own files carry beside the
// ten calls, which another driver's calls share: on Windows the version
// resource's ProductName, corvid (cmake/version.rc.in); on Linux the
// SONAME, libcorvid.so (libcorvid-trace.so for the tracer, which passes
// the calls on to it). A file without a version resource or a SONAME says
// nothing either way. One reading per platform: library_mark_linux.cpp,
// library_mark_win32.cpp; what a name says is decided here once, for
// --which's reading of a file's bytes too.
#pragma once

#include <string>

namespace host {

enum class Library_Maker { Corvid, Other, Unmarked };

struct Library_Mark {
  Library_Maker maker = Library_Maker::Unmarked;
  std::string name;  // the product or SONAME it names; empty when unmarked
};

// The ProductName that corvid's Windows files carry, and corvid's SONAME.
inline constexpr char Corvid_Product_Name[] = "corvid";
inline constexpr char Corvid_Soname[] = "libcorvid.so";

// What a Windows file's ProductName says of it ("" when it has none).
Library_Mark mark_of_product(const std::string& product_name);
// What a Linux library's SONAME says of it ("" when it has none).
Library_Mark mark_of_soname(const std::string& soname);

// The mark of the file that library, from library_open, was loaded from.
Library_Mark library_mark(void* library);

}  // namespace host
