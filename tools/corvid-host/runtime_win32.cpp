// The tool's own process on Windows; its twin is runtime_posix.cpp. The
// console itself tells whether input is one, as the C runtime's _isatty
// cannot tell it from the NUL device; and Windows has no sleep command, so
// ping does a child's waiting, with _spawnl in place of system() so as not
// to wait for it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cstdio>
#include <string>

#include "runtime.h"

namespace host {

namespace {

// Under Wine the output goes to a Linux terminal or pipe, and a line pasted
// from it into a Linux shell must not end in a carriage return ("Cannot find
// device \"tap0\r\""); so there the C runtime writes \n as it is. Set before
// main writes anything.
const bool Output_In_Lines_Of_Linux = [] {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return false;
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

bool input_is_console() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// ping waits a second between its echoes.
bool start_child(int seconds) {
  char system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const std::string shell = std::string(system_folder) + "\\cmd.exe";
  const std::string command =
      "ping -n " + std::to_string(seconds + 1) + " 127.0.0.1 >nul";
  return _spawnl(_P_NOWAIT, shell.c_str(), "cmd", "/c", command.c_str(),
                 nullptr) != -1;
}

}  // namespace host
