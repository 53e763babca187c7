#include <unistd.h>

#include "console.h"

namespace host {

bool input_is_console() { return isatty(STDIN_FILENO) == 1; }

}  // namespace host
