// corvid-host --which on the stand-in games of the Windows build
// (tests/windows/which), each copied into a folder of its own with the
// files it needs beside it, run as a user runs it: each row's whole output
// and exit code, by Linux corvid-host, and one by corvid-host.exe under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Games = WHICH_GAMES;
// What corvid.dll's version resource says.
const std::string Version = CORVID_VERSION;

struct Outcome {
  int status;
  std::string out;
};

Outcome run(const std::string& command) {
  Outcome result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The counts of the C runtime's own imports follow the toolchain, not --which.
std::string without_runtime_counts(const std::string& text) {
  const std::string unix_lines = std::regex_replace(text, std::regex("\r\n"), "\n");
  return std::regex_replace(unix_lines, std::regex("(KERNEL32|msvcrt)\\.dll: [0-9]+ calls"),
                            "$1.dll: N calls");
}

// A folder holding copies: each pair is a file's name there and its source.
class Folder {
 public:
  explicit Folder(const std::vector<std::pair<std::string, std::string>>& files) {
    char name[] = "/tmp/corvid-which-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
    for (const auto& file : files) fs::copy_file(file.second, path_ + "/" + file.first);
  }
  ~Folder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string Runtime = "  KERNEL32.dll: N calls, none of the IPX driver's\n  msvcrt.dll: N calls, none of the IPX driver's\n";

// Corvid's names for ordinals 1 to 10.
const char* const Ten_By_Ordinal[] = {
    "_IPX_Broadcast_Packet95", "_IPX_Start_Listening95", "_IPX_Shut_Down95",
    "_IPX_Send_Packet95", "_IPX_Open_Socket95", "_IPX_Initialise",
    "_IPX_Get_Outstanding_Buffer95", "_IPX_Get_Local_Target95",
    "_IPX_Get_Connection_Number95", "_IPX_Close_Socket95"};

std::string ten_lines() {
  std::string lines;
  for (const char* name : Ten_By_Ordinal) lines += std::string("  ") + name + ", by name\n";
  return lines;
}

std::string replace_line(const std::string& game) {
  return "replace ipxwrap.dll with corvid.dll, under that name: copy corvid.dll into " + game +
         "'s folder and rename the copy ipxwrap.dll; keep the original elsewhere\n";
}

const char* const Elsewhere =
    "  ipxwrap.dll is not in the folder: the game finds it elsewhere, but Windows looks in "
    "the game's folder first\n";

const char* const Show_Extensions =
    "  in Explorer, show file name extensions first, so that the name typed is the whole "
    "name: on Windows 11, View, Show, File name extensions; on Windows 8 and 10, the View "
    "tab, File name extensions; on Windows 7, Organize, Folder and search options, View, "
    "untick \"Hide extensions for known file types\"; on XP, the same under Tools, Folder "
    "Options, View\n";

// The rows that corvid-host.exe runs too, under Wine.
const char* const Through_Net = "through the game's own network DLL";
const char* const Twice = "delay-loaded, corvid.dll under the driver's name with .dll twice";

struct Game_Case {
  const char* what;
  std::string game;
  std::vector<std::pair<std::string, std::string>> beside;
  int status;
  std::string text;
};

std::vector<Game_Case> game_cases() {
  const std::string by_name_lines =
      ten_lines() +
      "  _IPX_Set_Timeout95, by name: not one of the IPX driver's ten; corvid.dll lacks it, so the game "
      "may fail to load\n";
  std::string ordinal_lines;
  for (int i = 0; i < 10; ++i)
    ordinal_lines += "  by ordinal " + std::to_string(i + 1) + ", which in corvid is " +
                     Ten_By_Ordinal[i] + "\n";
  const std::string dll = CORVID_DLL;
  return {
      {"by name, with a call corvid lacks", "which-by-name.exe", {}, 10,
       "which-by-name.exe imports:\n" + Runtime +
           "  ipxwrap.dll: the driver's calls, 10 by name; 1 that corvid.dll lacks\n"
           "the driver: ipxwrap.dll, imported by which-by-name.exe\n" +
           by_name_lines + Elsewhere + "sure: yes, its calls are imported by name\n" +
           replace_line("which-by-name.exe")},
      // corvid.dll's exports tell nothing of the ordinals of the driver it
      // replaced.
      {"by ordinal, corvid.dll under the driver's name: installed",
       "which-by-ordinal.exe", {{"IPXWRAP.DLL", dll}}, 10,
       "which-by-ordinal.exe imports:\n" + Runtime +
           "  ipxwrap.dll: the driver's calls, 10 by ordinal\n"
           "the driver: ipxwrap.dll, imported by which-by-ordinal.exe\n" +
           ordinal_lines +
           "sure: fairly; ordinals alone are ambiguous, but ipxwrap.dll is named like an IPX "
           "driver and its ordinals are corvid's\n"
           "installed: IPXWRAP.DLL in which-by-ordinal.exe's folder is corvid.dll (corvid " +
           Version + "), in place under the driver's name; nothing to replace\n"},
      {"by ordinal, no driver in the folder", "which-by-ordinal.exe", {}, 10,
       "which-by-ordinal.exe imports:\n" + Runtime +
           "  ipxwrap.dll: the driver's calls, 10 by ordinal\n"
           "the driver: ipxwrap.dll, imported by which-by-ordinal.exe\n" +
           ordinal_lines + Elsewhere +
           "sure: fairly; ordinals alone are ambiguous, but ipxwrap.dll is named like an IPX "
           "driver and its ordinals are corvid's\n" +
           replace_line("which-by-ordinal.exe")},
      {"delay-loaded", "which-delayed.exe", {}, 10,
       "which-delayed.exe imports:\n" + Runtime +
           "  ipxwrap.dll (delay-loaded): the driver's calls, 10 by name\n"
           "the driver: ipxwrap.dll, imported by which-delayed.exe\n" +
           ten_lines() + Elsewhere + "sure: yes, its calls are imported by name\n" +
           replace_line("which-delayed.exe")},
      {Twice, "which-delayed.exe", {{"ipxwrap.dll.dll", dll}}, 10,
       "which-delayed.exe imports:\n" + Runtime +
           "  ipxwrap.dll (delay-loaded): the driver's calls, 10 by name\n"
           "the driver: ipxwrap.dll, imported by which-delayed.exe\n" +
           ten_lines() +
           "  ipxwrap.dll is not in the folder, but ipxwrap.dll.dll is: a name that ends in "
           ".dll twice, as Explorer leaves a rename typed while it hides file name extensions; "
           "it is corvid.dll (corvid " + Version + ")\n"
           "sure: yes, its calls are imported by name\n"
           "rename ipxwrap.dll.dll to ipxwrap.dll: it is corvid.dll, under a name the game "
           "does not load\n" +
           Show_Extensions},
      {Through_Net, "which-through-net.exe",
       {{"GameNet.dll", Games + "/GameNet.dll"}}, 10,
       "which-through-net.exe imports:\n" + Runtime +
           "  GameNet.dll: 1 call, none of the IPX driver's; in the folder, read below\n"
           "GameNet.dll, beside it, imported by which-through-net.exe, imports:\n" + Runtime +
           "  ipxwrap.dll: the driver's calls, 10 by name\n"
           "the driver: ipxwrap.dll, imported by GameNet.dll\n" +
           ten_lines() + Elsewhere + "sure: yes, its calls are imported by name\n" +
           replace_line("which-through-net.exe")},
      {"loaded while it runs by a name held as text", "which-loads.exe",
       {{"ipxwrap.dll", dll}}, 11,
       "which-loads.exe imports:\n" + Runtime +
           "none of the IPX driver's ten calls is imported, at load or delay-loaded, by which-loads.exe\n"
           "DLLs named in its bytes that are files in its folder; it may load one while it "
           "runs:\n"
           "  ipxwrap.dll: exports 10 of the IPX driver's ten calls; it is corvid.dll (corvid " + Version +
           ")\n"
           "not sure: a program that loads its driver while it runs names it only as text\n"
           "likely installed: ipxwrap.dll, the one that exports the calls, is corvid.dll, in "
           "place under that name\n"},
  };
}

// Every report's last line, for its exit code.
std::string last_line(int status) {
  switch (status) {
    case 10: return "exit code 10: the driver's DLL was found and is named above\n";
    case 11: return "exit code 11: no DLL was found whose calls are the driver's\n";
    case 12:
      return "exit code 12: cannot tell: a file could not be read, or the program is packed or "
             "malformed\n";
  }
  return "";
}

// A file's first bytes only, or bytes that are no program.
std::string write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(Which_Games, ReportsOnEachStandIn) {
  for (const Game_Case& c : game_cases()) {
    auto files = c.beside;
    files.emplace_back(c.game, Games + "/" + c.game);
    const Folder folder(files);
    const Outcome result = run(std::string(CORVID_HOST) + " --which " + folder.path() + "/" + c.game);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(without_runtime_counts(result.out), c.text + last_line(c.status)) << c.what;
  }
}

// Files cut short, bytes that are no program and a path that is no file:
// each cannot be told, and the last line says what 12 means.
TEST(Which_Games, TruncatedAndGarbageFilesCannotBeTold) {
  std::ifstream in(Games + "/which-by-name.exe", std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Folder folder({});
  const struct {
    std::string file;
    std::string text;
  } cases[] = {
      {write_file(folder.path() + "/cut.exe", whole.substr(0, 0x300)),
       "cannot tell: cut.exe: malformed headers: the section table runs past the end of the "
       "file\n"},
      {write_file(folder.path() + "/cut-imports.exe", whole.substr(0, whole.find("_IPX_Initialise"))),
       "cannot tell: cut-imports.exe: an imported DLL's name lies outside the file\n"},
      {write_file(folder.path() + "/noise.exe", std::string(4096, '\x5a')),
       "cannot tell: noise.exe: not a Windows program: no MZ header\n"},
      {folder.path() + "/absent.exe",
       "cannot tell: " + folder.path() + "/absent.exe is not a file\n"},
  };
  for (const auto& c : cases) {
    const Outcome result = run(std::string(CORVID_HOST) + " --which " + c.file);
    EXPECT_EQ(result.status, 12) << c.file;
    EXPECT_EQ(result.out, c.text + last_line(12)) << c.file;
  }
}

// A lone .exe, as Windows passes a file dropped on corvid-host.exe, is
// --which on it, piped or not; from a console it then waits for Enter.
// A lone .dll from a console is a check with it: here one that does not
// load, so that nothing is sent. Piped, a lone .dll is command mode.
TEST(Which_Games, LonePaths) {
  const Folder folder({{"which-by-name.exe", Games + "/which-by-name.exe"},
                       {"nothing.dll", Games + "/GameNet.dll"}});
  const std::string host = CORVID_HOST, game = folder.path() + "/which-by-name.exe";
  const Outcome asked = run(host + " --which " + game);
  const Outcome piped = run(host + " " + game + " </dev/null");
  EXPECT_EQ(piped.status, 10);
  EXPECT_EQ(piped.out, asked.out);
  const Outcome console = run("echo | script -qec '" + host + " " + game + "' /dev/null");
  EXPECT_EQ(console.status, 10);
  // The terminal echoes the Enter typed ahead.
  EXPECT_EQ(without_runtime_counts(console.out),
            "\n" + without_runtime_counts(asked.out) + "Press Enter to close.\n");

  const std::string dll = folder.path() + "/nothing.dll";
  const Outcome checks = run("echo | script -qec '" + host + " " + dll + " 2>&1' /dev/null");
  EXPECT_EQ(checks.status, 3) << checks.out;
  EXPECT_NE(checks.out.find("Press Enter to close."), std::string::npos) << checks.out;
  const Outcome commands = run("echo connection | " + host + " " + dll + " 2>&1");
  EXPECT_EQ(commands.status, 3) << commands.out;
  EXPECT_EQ(commands.out.find("Press Enter to close."), std::string::npos) << commands.out;
}

// corvid-host.exe reads the same bytes the same way, and finds the files
// of the folder through Windows' calls: a DLL beside the game, and one
// under the driver's name with .dll twice.
TEST(Which_Games_Wine, ReadsTheGamesFolder) {
  const char* const prefix = std::getenv("CORVID_WINE_TEMPLATE");
  if (!prefix) GTEST_SKIP() << "run as wine:Which_Games_Wine.*";
  std::size_t rows = 0;
  for (const Game_Case& c : game_cases()) {
    if (c.what != std::string(Through_Net) && c.what != std::string(Twice)) continue;
    ++rows;
    auto files = c.beside;
    files.emplace_back(c.game, Games + "/" + c.game);
    const Folder folder(files);
    const std::string script =
        std::string(". ") + WINE_PREFIX_SH + "; p=$(wine_prefix_copy " + prefix +
        "); WINEPREFIX=$p WINEDEBUG=-all wine " + CORVID_HOST_EXE + " --which " +
        folder.path() + "/" + c.game + " </dev/null; s=$?; wine_prefix_remove $p; exit $s";
    const Outcome result = run("bash -c '" + script + "'");
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(without_runtime_counts(result.out), c.text + last_line(c.status)) << c.what;
  }
  EXPECT_EQ(rows, 2u) << "the rows named for Wine are not all in the table";
}

}  // namespace
