// corvid-host run as a child inside a namespace, spoken to line by line:
// the testbed's runner (tests/support/child_process.h), started with a
// command line from tool_command in platform.h.
#pragma once

#include "child_process.h"

using Host_Process = lan::Child_Process;
