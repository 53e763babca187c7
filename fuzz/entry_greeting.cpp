// libFuzzer entry for the check's greetings from other machines; a fault
// aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "greeting_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = fuzz::run_greeting_case(data, size);
  if (fault.empty()) return 0;
  std::fputs(fault.c_str(), stderr);
  std::abort();
}
