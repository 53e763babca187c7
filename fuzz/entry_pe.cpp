// libFuzzer entry for --which's reading of PE files; a fault aborts, so
// that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "pe_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = fuzz::run_pe_case(data, size);
  if (fault.empty()) return 0;
  std::fputs(fault.c_str(), stderr);
  std::abort();
}
