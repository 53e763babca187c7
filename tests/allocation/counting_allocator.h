// Every allocation function of this test binary is replaced by one that
// counts while counting is switched on, then hands the work to the C
// library's own allocator. The binary exports them, so calls from the
// corvid library and from the system libraries it uses land here too.
#pragma once

namespace counting {

void start();
long stop();  // the count since start()

// Runs call with counting switched on; the number of allocation and release
// calls it made goes to made.
template <typename Call>
auto during(long& made, Call call) -> decltype(call()) {
  start();
  auto result = call();
  made = stop();
  return result;
}

}  // namespace counting
