// A Windows error code in the system's words, for the tool's own messages.
#pragma once

#include <windows.h>

#include <string>

namespace host {

// The system's sentence without its final full stop, then the code:
// "The specified module could not be found (error 126)". In the header, so
// that each program that takes one of the tool's Windows files gets it.
inline std::string win32_message(DWORD code) {
  char* text = nullptr;
  // Without its inserts, a message such as 193's keeps "%1" where the file's
  // name would go; the tool's own message names the file already.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length = FormatMessageA(flags, nullptr, code, 0,
                                      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = length && text ? std::string(text, length) : "";
  LocalFree(text);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' ||
                            words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  const std::size_t insert = words.find("%1");
  if (insert != std::string::npos) words.replace(insert, 2, insert == 0 ? "The file" : "the file");
  const std::string number = "error " + std::to_string(code);
  return words.empty() ? number : words + " (" + number + ")";
}

}  // namespace host
