// Starting a child program on Windows, for the spawn command that shows a
// host's children do not keep corvid's socket; its twin is child_posix.cpp.
// Windows has no sleep command, so ping does the waiting, and _spawnl in
// place of system() returns without waiting for it.
#include <windows.h>

#include <process.h>

#include <string>

#include "child.h"

namespace host {

// Windows has no sleep command; ping waits a second between its echoes.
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
