#include "common/polling.h"

#include <thread>

namespace host {

namespace {

// Short enough to add no noticeable delay, long enough not to spin a core.
constexpr std::chrono::milliseconds Poll_Interval{1};

}  // namespace

int poll_for(const Exports& exports, Buffer& buffer,
             std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int result = exports.get_outstanding_buffer(buffer.data());
    if (result != 0) return result;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(Poll_Interval);
  }
}

}  // namespace host
