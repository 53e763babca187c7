// A main() for test binaries that call the library in-process: the whole
// process moves into host 0 of a LAN of its own before any test runs, and
// the LAN is removed after the last.
#pragma once

#include "lan.h"

namespace lan {

int run_tests_inside_lan(int hosts, int argc, char** argv);

// The LAN the process lives in.
Lan& process_lan();

}  // namespace lan
