// The tool's own process on Windows; its twin is runtime_posix.cpp. The
// console itself tells whether input is one, as the C runtime's _isatty
// cannot tell it from the NUL device; a line awaited is read on a thread of
// its own, since neither a console nor a pipe (under Wine least of all)
// tells reliably that one waits; and Windows has no sleep command, so ping
// does a child's waiting, with _spawnl in place of system() so as not to
// wait for it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/runtime.h"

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

HANDLE reader = nullptr;
volatile LONG arrived = 0;
// A console is asked for its keys instead: Wine's hands no line to a thread
// that reads while another writes.
bool console_watched = false;
bool console_line = false;

unsigned __stdcall read_line(void*) {
  std::string line;
  std::getline(std::cin, line);
  InterlockedExchange(&arrived, 1);
  return 0;
}

// Takes every key waiting, without waiting for one. Wine's console reads
// the terminal only for a wait on its handle, so a wait of none comes first.
bool enter_pressed() {
  const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
  WaitForSingleObject(console, 0);
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(console, &waiting) && waiting > 0) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(console, &record, 1, &read) || read == 0) break;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (record.EventType == KEY_EVENT && key.bKeyDown &&
        (key.wVirtualKeyCode == VK_RETURN || key.uChar.AsciiChar == '\r'))
      return true;
  }
  return false;
}

}  // namespace

void watch_for_a_line() {
  arrived = 0;
  console_line = false;
  console_watched = input_is_console();
  if (!console_watched)
    reader = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, read_line, nullptr, 0, nullptr));
}

bool line_arrived() {
  if (console_watched) return console_line = console_line || enter_pressed();
  return InterlockedCompareExchange(&arrived, 0, 0) != 0;
}

// The line watched for has come already, or it is the next one.
void next_line() {
  if (console_watched) {
    console_watched = false;
    if (console_line) {
      read_line(nullptr);
      return;
    }
    while (!enter_pressed()) WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), INFINITE);
    return;
  }
  const bool watched = reader != nullptr;
  const bool came = watched && line_arrived();
  if (watched) {
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    reader = nullptr;
  }
  if (!watched || came) read_line(nullptr);
}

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
