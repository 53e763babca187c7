#include <windows.h>

#include "console.h"

namespace host {

// GetConsoleMode rather than _isatty, which also takes the NUL device for a
// console.
bool input_is_console() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace host
