// Taking received packets from the library, which never waits by itself.
#pragma once

#include <chrono>

#include "load/exports.h"
#include "common/packet.h"

namespace host {

// Calls the library until it returns other than 0 (1: buffer holds a packet)
// or wait has passed; it is called at least once. Its last result.
int poll_for(const Exports& exports, Buffer& buffer,
              std::chrono::milliseconds wait);

}  // namespace host
