// corvid-host --which: the reports on folders of PE images built here, each
// a row with its whole text; and on the stand-in games of the Windows build
// (tests/windows/which), run as the user runs it, by Linux corvid-host and
// by corvid-host.exe under Wine.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "options.h"
#include "pe_builder.h"
#include "which/pe_image.h"
#include "which/which.h"

namespace {

using pe_test::by_name;
using pe_test::by_ordinal;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

host::Which_Folder folder_of(const Files& files) {
  host::Which_Folder folder;
  for (const auto& file : files) folder.files.push_back(file.first);
  folder.read = [&files](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
  return folder;
}

std::vector<std::uint8_t> image(std::vector<pe_test::Dll> dlls) {
  pe_test::Image image;
  image.dlls = std::move(dlls);
  return pe_test::build(image);
}

// Enough imports from the system to look like a program, not a packer's stub.
pe_test::Dll system_dll() {
  pe_test::Dll dll{"KERNEL32.dll", {}};
  for (const char* name : {"ExitProcess", "GetModuleHandleA", "GetProcAddress",
                           "LoadLibraryA", "Sleep", "GetTickCount", "CreateFileA", "ReadFile"})
    dll.imports.push_back(by_name(name));
  return dll;
}

pe_test::Dll ten_from(const std::string& name) { return {name, pe_test::ten_by_name()}; }

std::vector<std::uint8_t> exporting(std::vector<std::string> names) {
  pe_test::Image image;
  image.exports = std::move(names);
  return pe_test::build(image);
}

std::vector<std::string> the_ten() {
  std::vector<std::string> names;
  for (const pe_test::Import& import : pe_test::ten_by_name()) names.push_back(import.name);
  return names;
}

const char* const Kernel_Line = "  KERNEL32.dll: 8 calls, none of the IPX driver's\n";

// After a driver found with .dll twice in the folder.
const char* const Show_Extensions =
    "  in Explorer, show file name extensions first, so that the name typed is the whole "
    "name: on Windows 11, View, Show, File name extensions; on Windows 8 and 10, the View "
    "tab, File name extensions; on Windows 7, Organize, Folder and search options, View, "
    "untick \"Hide extensions for known file types\"; on XP, the same under Tools, Folder "
    "Options, View\n";

// Every report's last line, for its outcome: what the exit code means,
// 10 plainly no failure.
std::string last_line(host::Which_Outcome outcome) {
  switch (outcome) {
    case host::Which_Outcome::Found:
      return "exit code 10: the driver's DLL was found and is named above\n";
    case host::Which_Outcome::Not_Found:
      return "exit code 11: no DLL was found whose calls are the driver's\n";
    case host::Which_Outcome::Cannot_Tell:
      return "exit code 12: cannot tell: a file could not be read, or the program is packed or "
             "malformed\n";
  }
  return "";
}

using Strings = std::vector<std::pair<std::string, std::string>>;

// The version resource's strings of corvid.dll (cmake/version.rc.in).
const Strings Corvid_Strings = {
    {"CompanyName", "the corvid developers"},
    {"FileDescription", "IPX driver calls carried as UDP datagrams"},
    {"InternalName", "corvid"},
    {"OriginalFilename", "corvid.dll"},
    {"ProductName", "corvid"},
    {"ProductVersion", "0.1.0"}};

// A DLL that exports the ten and carries the version resource of corvid's
// file original (corvid.dll, or the tracer's corvid-trace.dll).
std::vector<std::uint8_t> corvids(const std::string& original) {
  Strings strings = Corvid_Strings;
  for (auto& string : strings)
    if (string.first == "OriginalFilename") string.second = original;
  pe_test::Image dll;
  dll.exports = the_ten();
  dll.version = pe_test::version_resource(strings);
  return pe_test::build(dll);
}

// Where a UTF-16 key's block begins in a version resource.
std::size_t block_of(const std::vector<std::uint8_t>& version, const std::string& key) {
  std::vector<std::uint8_t> units;
  for (const char c : key) units.insert(units.end(), {static_cast<std::uint8_t>(c), 0});
  const auto found = std::search(version.begin(), version.end(), units.begin(), units.end());
  return static_cast<std::size_t>(found - version.begin()) - 6;
}

TEST(Which, ReportsOnFolders) {
  std::vector<std::string> swapped = the_ten();
  std::swap(swapped[4], swapped[5]);
  pe_test::Image packed;
  packed.dlls = {{"KERNEL32.dll", {by_name("LoadLibraryA"), by_name("GetProcAddress")}}};
  packed.section = "UPX0";
  pe_test::Image random_code;
  random_code.dlls = {system_dll()};
  random_code.executable = true;
  std::mt19937 noise(7);
  for (int i = 0; i < 8192; ++i) random_code.extra.push_back(static_cast<std::uint8_t>(noise()));
  pe_test::Image loads;
  loads.dlls = {system_dll()};
  for (const char c : std::string("IPXWRAP.DLL\0\0\0", 14)) loads.extra.push_back(c);
  for (const char c : std::string("Other.dll")) loads.extra.insert(loads.extra.end(), {static_cast<std::uint8_t>(c), 0});
  loads.extra.insert(loads.extra.end(), {0, 0});
  for (const char c : std::string("absent.dll")) loads.extra.push_back(c);
  pe_test::Image other_product;
  other_product.exports = the_ten();
  other_product.version = pe_test::version_resource({{"InternalName", "corvid"},
                                                     {"OriginalFilename", "corvid.dll"},
                                                     {"ProductName", "IPX Wrapper"}});
  const std::string one_call = "  ipxwrap.dll: the driver's calls, 1 by name\n"
                               "the driver: ipxwrap.dll, imported by game.exe\n"
                               "  _IPX_Initialise, by name\n"
                               "sure: yes, its calls are imported by name\n";
  const pe_test::Dll initialise{"ipxwrap.dll", {by_name("_IPX_Initialise")}};
  const pe_test::Dll twice{"GAMEIPX.DLL", {by_name("_IPX_Initialise")}};
  const std::string tracer_installed = "installed: IPXWRAP.DLL in game.exe's folder is "
                                       "corvid-trace.dll (corvid 0.1.0), in place "
                                       "under the driver's name; nothing to replace\n";

  const struct {
    const char* what;
    Files files;
    host::Which_Outcome outcome;
    std::string text;
  } cases[] = {
      {"ordinals count beside names; others are flagged",
       {{"game.exe", image({system_dll(),
                            {"NETDRV.DLL",
                             {by_name("_IPX_Initialise"), by_ordinal(5), by_ordinal(12),
                              by_name("Frob")}}})}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  NETDRV.DLL: the driver's calls, 1 by name and 1 by ordinal; 2 that corvid.dll "
           "lacks\n"
           "the driver: NETDRV.DLL, imported by game.exe\n"
           "  by ordinal 5, which in corvid is _IPX_Open_Socket95\n"
           "  _IPX_Initialise, by name\n"
           "  by ordinal 12: not one of the IPX driver's ten ordinals, 1 to 10; corvid.dll lacks it, so "
           "the game may fail to load\n"
           "  Frob, by name: not one of the IPX driver's ten; corvid.dll lacks it, so the game may fail to "
           "load\n"
           "  NETDRV.DLL is not in the folder: the game finds it elsewhere, but Windows looks "
           "in the game's folder first\n"
           "sure: yes, its calls are imported by name\n"
           "replace NETDRV.DLL with corvid.dll, under that name: copy corvid.dll into "
           "game.exe's folder and rename the copy NETDRV.DLL; keep the original elsewhere\n"},
      {"corvid.dll under the driver's name: installed",
       {{"game.exe", image({system_dll(), {"IPXWRAP.DLL", {by_name("_IPX_Initialise")}}})},
        {"ipxwrap.dll", corvids("corvid.dll")}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  IPXWRAP.DLL: the driver's calls, 1 by name\n"
           "the driver: IPXWRAP.DLL, imported by game.exe\n"
           "  _IPX_Initialise, by name\n"
           "sure: yes, its calls are imported by name\n"
           "installed: ipxwrap.dll in game.exe's folder is corvid.dll (corvid 0.1.0), in place "
           "under the driver's name; nothing to replace\n"},
      {"the tracer under the driver's name, corvid.dll beside it",
       {{"game.exe", image({system_dll(), initialise})},
        {"IPXWRAP.DLL", corvids("CORVID-TRACE.DLL")},
        {"corvid.dll", corvids("corvid.dll")}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line + one_call + tracer_installed},
      {"the tracer under the driver's name, and no corvid.dll",
       {{"game.exe", image({system_dll(), initialise})},
        {"IPXWRAP.DLL", corvids("corvid-trace.dll")}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line + one_call + tracer_installed +
           "  warning: corvid.dll is not in the folder: the tracer passes each call on to it, "
           "so "
           "every call fails; copy corvid.dll there under its own name\n"},
      {"another product's DLL under the driver's name, corvid in its other strings",
       {{"game.exe", image({system_dll(), initialise})},
        {"ipxwrap.dll", pe_test::build(other_product)}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line + one_call +
           "replace ipxwrap.dll with corvid.dll, under that name: copy corvid.dll into "
           "game.exe's folder and rename the copy ipxwrap.dll; keep the original elsewhere\n"},
      {"corvid.dll under the driver's name with .dll twice: rename it",
       {{"game.exe", image({system_dll(), twice})}, {"GAMEIPX.DLL.dll", corvids("corvid.dll")}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  GAMEIPX.DLL: the driver's calls, 1 by name\n"
           "the driver: GAMEIPX.DLL, imported by game.exe\n"
           "  _IPX_Initialise, by name\n"
           "  GAMEIPX.DLL is not in the folder, but GAMEIPX.DLL.dll is: a name that ends in "
           ".dll twice, as Explorer leaves a rename typed while it hides file name extensions; "
           "it is corvid.dll (corvid 0.1.0)\n"
           "sure: yes, its calls are imported by name\n"
           "rename GAMEIPX.DLL.dll to GAMEIPX.DLL: it is corvid.dll, under a name the game "
           "does not load\n" +
           Show_Extensions},
      {"the game's driver with .dll twice, in another case: its ordinals unconfirmed",
       {{"game.exe", image({system_dll(), {"GAMEIPX.DLL", {by_ordinal(5)}}})},
        {"gameipx.dll.DLL", exporting(the_ten())}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  GAMEIPX.DLL: the driver's calls, 1 by ordinal\n"
           "the driver: GAMEIPX.DLL, imported by game.exe\n"
           "  by ordinal 5, which in corvid is _IPX_Open_Socket95\n"
           "  GAMEIPX.DLL is not in the folder, but gameipx.dll.DLL is: a name that ends in "
           ".dll twice, as Explorer leaves a rename typed while it hides file name extensions\n"
           "sure: fairly; ordinals alone are ambiguous, but GAMEIPX.DLL is named like an IPX "
           "driver and its ordinals are corvid's\n"
           "replace GAMEIPX.DLL with corvid.dll, under that name: copy corvid.dll into "
           "game.exe's folder and rename the copy GAMEIPX.DLL; keep the original elsewhere\n" +
           Show_Extensions},
      {"the driver's own name beside the name with .dll twice: its own counts",
       {{"game.exe", image({system_dll(), twice})},
        {"GAMEIPX.DLL", corvids("corvid.dll")},
        {"GAMEIPX.DLL.dll", exporting(the_ten())}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  GAMEIPX.DLL: the driver's calls, 1 by name\n"
           "the driver: GAMEIPX.DLL, imported by game.exe\n"
           "  _IPX_Initialise, by name\n"
           "sure: yes, its calls are imported by name\n"
           "installed: GAMEIPX.DLL in game.exe's folder is corvid.dll (corvid 0.1.0), in place "
           "under the driver's name; nothing to replace\n"},
      {"ordinals alone, from a DLL not named like a driver, are not the driver's",
       {{"game.exe", image({system_dll(), {"net.dll", {by_ordinal(1), by_ordinal(2)}}})}},
       host::Which_Outcome::Not_Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  net.dll: 2 calls, none of the IPX driver's\n"
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe\n"
           "no DLL named in its bytes is a file in its folder: its driver is not there\n"},
      {"ordinals past the ten, from a DLL named like a driver, are not the driver's",
       {{"game.exe", image({system_dll(), {"ipx.dll", {by_ordinal(3), by_ordinal(40)}}})}},
       host::Which_Outcome::Not_Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  ipx.dll: 2 calls, none of the IPX driver's\n"
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe\n"
           "no DLL named in its bytes is a file in its folder: its driver is not there\n"},
      {"ordinals that the folder's driver exports under corvid's names",
       {{"game.exe", image({system_dll(), {"IpxWrap.dll", {by_ordinal(5), by_ordinal(6)}}})},
        {"ipxwrap.dll", exporting(the_ten())}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  IpxWrap.dll: the driver's calls, 2 by ordinal\n"
           "the driver: IpxWrap.dll, imported by game.exe\n"
           "  by ordinal 5, which in corvid is _IPX_Open_Socket95\n"
           "  by ordinal 6, which in corvid is _IPX_Initialise\n"
           "sure: yes; IpxWrap.dll in the folder exports those ordinals under corvid's names\n"
           "replace IpxWrap.dll with corvid.dll, under that name: copy corvid.dll into "
           "game.exe's folder and rename the copy IpxWrap.dll; keep the original elsewhere\n"},
      {"ordinals that the folder's driver exports under other names",
       {{"game.exe", image({system_dll(), {"ipxwrap.dll", {by_ordinal(5)}}})},
        {"ipxwrap.dll", exporting(swapped)}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  ipxwrap.dll: the driver's calls, 1 by ordinal\n"
           "the driver: ipxwrap.dll, imported by game.exe\n"
           "  by ordinal 5, which in corvid is _IPX_Open_Socket95\n"
           "  warning: ipxwrap.dll in the folder exports ordinal 5 as _IPX_Initialise, not as "
           "corvid does: the game would reach another call\n"
           "sure: fairly; ordinals alone are ambiguous, but ipxwrap.dll is named like an IPX "
           "driver and its ordinals are corvid's\n"
           "replace ipxwrap.dll with corvid.dll, under that name: copy corvid.dll into "
           "game.exe's folder and rename the copy ipxwrap.dll; keep the original elsewhere\n"},
      {"a DLL of the folder is looked up whatever its case, and read",
       {{"game.exe", image({system_dll(), {"NET.DLL", {by_name("net_start")}, true}})},
        {"net.dll", image({system_dll(), {"drv.dll", {by_name("_IPX_Shut_Down95")}}})}},
       host::Which_Outcome::Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  NET.DLL (delay-loaded): 1 call, none of the IPX driver's; in the folder, read below\n"
           "net.dll, beside it, imported by game.exe, imports:\n" +
           Kernel_Line +
           "  drv.dll: the driver's calls, 1 by name\n"
           "the driver: drv.dll, imported by net.dll\n"
           "  _IPX_Shut_Down95, by name\n"
           "  drv.dll is not in the folder: the game finds it elsewhere, but Windows looks in "
           "the game's folder first\n"
           "sure: yes, its calls are imported by name\n"
           "replace drv.dll with corvid.dll, under that name: copy corvid.dll into game.exe's "
           "folder and rename the copy drv.dll; keep the original elsewhere\n"},
      {"names with a path are not looked up",
       {{"game.exe", image({{"sub/net.dll", {by_name("a")}},
                            {"..\\net.dll", {by_name("b")}},
                            {"C:net.dll", {by_name("c")}},
                            system_dll()})},
        {"net.dll", image({ten_from("ipx.dll")})}},
       host::Which_Outcome::Not_Found,
       "game.exe imports:\n"
       "  sub/net.dll: 1 call, none of the IPX driver's; a name with a path, not looked up\n"
       "  ..\\net.dll: 1 call, none of the IPX driver's; a name with a path, not looked up\n"
       "  C:net.dll: 1 call, none of the IPX driver's; a name with a path, not looked up\n" +
           std::string(Kernel_Line) +
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe\n"
           "DLLs named in its bytes that are files in its folder; it may load one while it "
           "runs:\n"
           "  net.dll: exports none of the IPX driver's ten calls\n"
           "not sure: a program that loads its driver while it runs names it only as text\n"},
      {"DLLs that import each other are read once each",
       {{"game.exe", image({system_dll(), {"a.dll", {by_name("x")}}})},
        {"a.dll", image({system_dll(), {"b.dll", {by_name("y")}}})},
        {"b.dll", image({system_dll(), {"A.DLL", {by_name("z")}}})}},
       host::Which_Outcome::Not_Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "  a.dll: 1 call, none of the IPX driver's; in the folder, read below\n"
           "a.dll, beside it, imported by game.exe, imports:\n" +
           Kernel_Line +
           "  b.dll: 1 call, none of the IPX driver's; in the folder, read below\n"
           "b.dll, beside it, imported by a.dll, imports:\n" +
           Kernel_Line +
           "  A.DLL: 1 call, none of the IPX driver's; in the folder\n"
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe or the "
           "DLLs of its folder it imports\n"
           "no DLL named in its bytes is a file in its folder: its driver is not there\n"},
      {"a packer's section and stub imports: cannot tell",
       {{"game.exe", pe_test::build(packed)}},
       host::Which_Outcome::Cannot_Tell,
       "game.exe imports:\n"
       "  KERNEL32.dll: 2 calls, none of the IPX driver's\n"
       "cannot tell: game.exe looks packed or protected (a section named UPX0 and an import "
       "table of 2 calls only): the DLLs it loads show only once it runs\n"},
      {"code as random as compressed data: cannot tell",
       {{"game.exe", pe_test::build(random_code)}},
       host::Which_Outcome::Cannot_Tell,
       std::string("game.exe imports:\n") + Kernel_Line +
           "cannot tell: game.exe looks packed or protected (code in .idata as random as "
           "compressed data (7.8 bits a byte)): the DLLs it loads show only once it runs\n"},
      {"DLL names held as text, single-byte or UTF-16, that are files of the folder",
       {{"game.exe", pe_test::build(loads)},
        {"ipxwrap.dll", exporting(the_ten())},
        {"other.dll", exporting({"nothing"})}},
       host::Which_Outcome::Not_Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe\n"
           "DLLs named in its bytes that are files in its folder; it may load one while it "
           "runs:\n"
           "  ipxwrap.dll: exports 10 of the IPX driver's ten calls\n"
           "  other.dll: exports none of the IPX driver's ten calls\n"
           "not sure: a program that loads its driver while it runs names it only as text\n"
           "likely: replace ipxwrap.dll with corvid.dll, under that name; it is the one that "
           "exports the calls\n"},
      {"corvid.dll held as text, the one that exports the calls: likely installed",
       {{"game.exe", pe_test::build(loads)},
        {"ipxwrap.dll", corvids("corvid.dll")},
        {"other.dll", exporting({"nothing"})}},
       host::Which_Outcome::Not_Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe\n"
           "DLLs named in its bytes that are files in its folder; it may load one while it "
           "runs:\n"
           "  ipxwrap.dll: exports 10 of the IPX driver's ten calls; it is corvid.dll (corvid 0.1.0)\n"
           "  other.dll: exports none of the IPX driver's ten calls\n"
           "not sure: a program that loads its driver while it runs names it only as text\n"
           "likely installed: ipxwrap.dll, the one that exports the calls, is corvid.dll, in "
           "place under that name\n"},
      {"two DLLs held as text that both export the calls: neither is likely",
       {{"game.exe", pe_test::build(loads)},
        {"ipxwrap.dll", exporting(the_ten())},
        {"other.dll", exporting(the_ten())}},
       host::Which_Outcome::Not_Found,
       std::string("game.exe imports:\n") + Kernel_Line +
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by game.exe\n"
           "DLLs named in its bytes that are files in its folder; it may load one while it "
           "runs:\n"
           "  ipxwrap.dll: exports 10 of the IPX driver's ten calls\n"
           "  other.dll: exports 10 of the IPX driver's ten calls\n"
           "not sure: a program that loads its driver while it runs names it only as text\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    const host::Which_Folder folder = folder_of(c.files);
    EXPECT_EQ(host::write_which("game.exe", folder, out), c.outcome) << c.what;
    EXPECT_EQ(out.str(), c.text + last_line(c.outcome)) << c.what;
  }
}

// A chain of the game's DLLs, each importing the next and the last the
// driver: followed as deep as the bound, and no deeper.
TEST(Which, FollowsDllsToABoundedDepth) {
  for (const unsigned length : {host::Which_Deepest, host::Which_Deepest + 1}) {
    Files files;
    files["game.exe"] = image({system_dll(), {"d1.dll", {by_name("f")}}});
    for (unsigned i = 1; i <= length; ++i)
      files["d" + std::to_string(i) + ".dll"] =
          i == length ? image({ten_from("ipxdrv.dll")})
                      : image({system_dll(), {"d" + std::to_string(i + 1) + ".dll", {by_name("f")}}});
    std::ostringstream out;
    const host::Which_Folder folder = folder_of(files);
    const host::Which_Outcome outcome = host::write_which("game.exe", folder, out);
    if (length <= host::Which_Deepest) {
      EXPECT_EQ(outcome, host::Which_Outcome::Found) << out.str();
      EXPECT_NE(out.str().find("the driver: ipxdrv.dll, imported by d" +
                               std::to_string(length) + ".dll\n"),
                std::string::npos)
          << out.str();
    } else {
      EXPECT_EQ(outcome, host::Which_Outcome::Not_Found) << out.str();
      EXPECT_NE(out.str().find("  d" + std::to_string(length) +
                               ".dll: 1 call, none of the IPX driver's; in the folder, not read: too deep\n"),
                std::string::npos)
          << out.str();
    }
  }
}

// A file cut anywhere is read without fault, and a cut in its headers or
// tables is told, never taken for a program without imports.
TEST(Which, TruncatedImagesCannotBeTold) {
  const std::vector<std::uint8_t> whole = image({system_dll(), ten_from("ipxdrv.dll")});
  const struct {
    std::size_t size;
    std::string text;
  } cases[] = {
      {0, "cannot tell: game.exe: not a Windows program: no MZ header\n"},
      {0x40, "cannot tell: game.exe: not a Windows program: an MZ header but no PE header\n"},
      {0xb0, "cannot tell: game.exe: malformed headers: the optional header is cut short\n"},
      {0x150, "cannot tell: game.exe: malformed headers: the section table runs past the end "
              "of the file\n"},
      {0x210, "cannot tell: game.exe: the import table runs past the end of the file\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    const Files files{{"game.exe", std::vector<std::uint8_t>(whole.begin(), whole.begin() + c.size)}};
    EXPECT_EQ(host::write_which("game.exe", folder_of(files), out), host::Which_Outcome::Cannot_Tell)
        << c.size;
    EXPECT_EQ(out.str(), c.text + last_line(host::Which_Outcome::Cannot_Tell))
        << "cut at " << c.size;
  }
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const host::Pe_Image cut = host::read_pe_image(whole.data(), size);
    EXPECT_FALSE(cut.problem.empty() && cut.dlls.size() == 2 && cut.dlls[1].imports.size() != 10)
        << "cut at " << size << " read as whole";
  }
}

// A data directory is read only below the count that the optional header
// gives: the delay-load table, entry 13, is none with 13 directories, and
// read with 14.
TEST(Which, ReadsADirectoryOnlyBelowTheCountOfDirectories) {
  pe_test::Image delayed;
  delayed.dlls = {{"KERNEL32.dll", {by_name("Sleep")}}, {"later.dll", {by_name("x")}, true}};
  const std::vector<std::uint8_t> whole = pe_test::build(delayed);
  const std::uint32_t optional =
      (whole[0x3c] | whole[0x3d] << 8 | whole[0x3e] << 16 | std::uint32_t{whole[0x3f]} << 24) + 24;
  for (const std::uint8_t count : {13, 14}) {
    std::vector<std::uint8_t> file = whole;
    file[optional + 92] = count;
    const host::Pe_Image image = host::read_pe_image(file.data(), file.size());
    EXPECT_TRUE(image.problem.empty()) << image.problem;
    const bool read = std::any_of(image.dlls.begin(), image.dlls.end(),
                                  [](const host::Pe_Imported_Dll& dll) { return dll.delayed; });
    EXPECT_EQ(read, count == 14) << int(count) << " directories";
  }
}

// A name that the file's end cuts off is not read on past it, whatever the
// memory beyond holds: here a NUL just past the end, which would end it.
TEST(Which, ReadsNoNamePastTheEndOfTheFile) {
  const std::vector<std::uint8_t> whole = image({system_dll(), ten_from("ipxdrv.dll")});
  const host::Pe_Image all = host::read_pe_image(whole.data(), whole.size());
  ASSERT_TRUE(all.problem.empty()) << all.problem;
  std::set<std::string> names;
  for (const host::Pe_Imported_Dll& dll : all.dlls) {
    names.insert(dll.name);
    for (const host::Pe_Import& import : dll.imports) names.insert(import.name);
  }
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + size);
    cut.resize(size + host::Pe_Longest_Name + 1, 0);
    const host::Pe_Image read = host::read_pe_image(cut.data(), size);
    for (const host::Pe_Imported_Dll& dll : read.dlls) {
      EXPECT_EQ(names.count(dll.name), 1u) << "cut at " << size << ": " << dll.name;
      for (const host::Pe_Import& import : dll.imports)
        EXPECT_EQ(names.count(import.name), 1u) << "cut at " << size << ": " << import.name;
    }
  }
}

// The version resource's product and file name, each read from its own
// block and no further; a resource that cannot be read is none, and never
// makes the file malformed, since the loader does not read it.
TEST(Which, ReadsTheVersionResource) {
  std::vector<std::uint8_t> value_past_block =
      pe_test::version_resource({{"ProductVersion", "0.1.0"},
                                 {"OriginalFilename", "corvid.dll"},
                                 {"ProductName", "corvid"}});
  const std::size_t product = block_of(value_past_block, "ProductName");
  value_past_block[product] -= 4;  // its length now ends before its value's NUL
  std::vector<std::uint8_t> other_root = pe_test::version_resource(Corvid_Strings);
  other_root[block_of(other_root, "VS_VERSION_INFO") + 6] = 'W';
  std::vector<std::uint8_t> root_too_long = pe_test::version_resource(Corvid_Strings);
  root_too_long[0] += 4;
  const struct {
    const char* what;
    std::vector<std::uint8_t> version;
    host::Pe_Version read;
  } cases[] = {
      {"corvid.dll's",
       pe_test::version_resource(Corvid_Strings),
       {"corvid", "0.1.0", "corvid.dll"}},
      {"another product's, corvid in another string",
       pe_test::version_resource({{"InternalName", "corvid"},
                                  {"ProductName", "IPX Wrapper"},
                                  {"OriginalFilename", "ipxwrap.dll"}}),
       {"IPX Wrapper", "", "ipxwrap.dll"}},
      {"a value that runs past its block", value_past_block, {"", "0.1.0", "corvid.dll"}},
      {"a root of another name", other_root, {}},
      {"a root longer than the resource", root_too_long, {}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    pe_test::Image dll;
    dll.dlls = {system_dll()};
    dll.exports = the_ten();
    dll.version = c.version;
    const std::vector<std::uint8_t> file = pe_test::build(dll);
    const host::Pe_Image image = host::read_pe_image(file.data(), file.size());
    EXPECT_EQ(image.problem, "") << c.what;
    EXPECT_EQ(image.exports.size(), 10u) << c.what;
    EXPECT_EQ(image.version.product_name, c.read.product_name) << c.what;
    EXPECT_EQ(image.version.product_version, c.read.product_version) << c.what;
    EXPECT_EQ(image.version.original_filename, c.read.original_filename) << c.what;
  }
}

// A version resource that the file's end cuts off is not read on past it:
// a product named corvid-fork is read whole or not at all, never as corvid,
// whatever lies past the end (here NULs, which would end the string there).
TEST(Which, ReadsNoVersionStringPastTheEndOfTheFile) {
  pe_test::Image fork;
  fork.dlls = {system_dll()};
  fork.version = pe_test::version_resource({{"ProductName", "corvid-fork"}});
  const std::vector<std::uint8_t> whole = pe_test::build(fork);
  ASSERT_EQ(host::read_pe_image(whole.data(), whole.size()).version.product_name,
            "corvid-fork");
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + size);
    cut.resize(size + 2 * host::Pe_Longest_Name + 2, 0);
    const std::string read = host::read_pe_image(cut.data(), size).version.product_name;
    EXPECT_TRUE(read.empty() || read == "corvid-fork") << "cut at " << size << ": " << read;
  }
}

bool parse(std::vector<std::string> words, host::Options& options, std::string& error) {
  words.insert(words.begin(), "corvid-host");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  return host::parse_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(Which, OptionAndHelp) {
  host::Options options;
  std::string error;
  ASSERT_TRUE(parse({"--which", "game.exe"}, options, error)) << error;
  EXPECT_EQ(options.which, "game.exe");
  EXPECT_TRUE(options.library.empty() && !options.check);
  const struct {
    std::vector<std::string> words;
    const char* error;
  } refused[] = {
      {{"--which"}, "--which needs the path of a program's .exe"},
      {{"--which", "game.exe", "--check"}, "--which goes alone with its program"},
      {{"lib.dll", "--which", "game.exe"}, "--which goes alone with its program"},
  };
  for (const auto& c : refused) {
    host::Options o;
    std::string e;
    EXPECT_FALSE(parse(c.words, o, e)) << c.error;
    EXPECT_EQ(e, c.error);
  }
  std::ostringstream out;
  host::write_help(out);
  for (const char* part : {"\n       corvid-host --which PROGRAM\n", "\n  --which PROGRAM\n",
                           "\n  10 --which named the driver's DLL\n",
                           "\n  11 --which found no DLL whose calls are the driver's\n",
                           "\n  12 --which could not read the program, or cannot tell"})
    EXPECT_NE(out.str().find(part), std::string::npos) << "no " << part << " in\n" << out.str();
}

TEST(Which, LonePathsNamedByTheirEnding) {
  EXPECT_TRUE(host::names_a_program("C:\\Games\\GAME.EXE"));
  EXPECT_TRUE(host::names_a_program("game.exe"));
  EXPECT_FALSE(host::names_a_program("game.exe.txt"));
  EXPECT_TRUE(host::names_a_dll("IPXWRAP.DLL"));
  EXPECT_FALSE(host::names_a_dll("libcorvid.so"));
}

}  // namespace
