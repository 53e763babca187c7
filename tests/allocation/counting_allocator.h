// Every allocation function of this test binary is replaced by one that
// counts while counting is switched on, then hands the work to the C
// library's own allocator. The binary exports them, so calls from the
// corvid library and from the system libraries it uses land here too.
#pragma once

namespace counting {

// Why this binary counts nothing, or null when it counts. Under a sanitizer
// whose run-time library owns malloc and free, the build leaves the
// replacements out (see CMakeLists.txt).
#ifdef CORVID_ALLOCATOR_SANITIZER
inline constexpr const char* Not_Counting =
    "built with -fsanitize=" CORVID_ALLOCATOR_SANITIZER
    ", whose run-time library owns malloc and free: the counting allocator "
    "is left out of this build";
#else
inline constexpr const char* Not_Counting = nullptr;
#endif

void start();
long stop();  // the count since start()
void note();  // one allocation or release call, if counting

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
