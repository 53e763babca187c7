// Many open, listen and close cycles in one process: each bind of the
// transport port succeeds again at once, and no descriptor or memory is left
// behind by a cycle.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "corvid.h"
#include "inside_lan.h"

namespace {

constexpr long Cycles = 100000;
// Cycles run before the first measurement, so that whatever the C library
// and the kernel set up once is already counted.
constexpr long Warm_Up = 100;
// Far below Cycles times the smallest heap block (32 bytes), so that one
// leaked allocation per cycle cannot pass.
constexpr long Rss_Growth_Bound = 256 * 1024;

long open_descriptors() {
  long count = 0;
  DIR* listing = opendir("/proc/self/fd");
  if (!listing) return -1;
  while (dirent* entry = readdir(listing)) count += entry->d_name[0] != '.';
  closedir(listing);
  return count;
}

long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// One cycle; false names the first call that did not answer as it should.
bool cycle(long i, std::string& failure) {
  const char* failed = nullptr;
  if (corvid_open_socket(0x4545) != 0) failed = "open";
  else if (corvid_start_listening() != 1) failed = "listen";
  else if (corvid_close_socket(0x4545) != 1) failed = "close";
  if (failed) failure = std::string(failed) + " failed in cycle " + std::to_string(i);
  corvid_close_socket(0x4545);
  return failed == nullptr;
}

TEST(Cycles, OpenListenCloseLeavesNothingBehind) {
  ASSERT_TRUE(lan::in_test_namespace()) << "refusing to send from the root namespace";
  std::string failure;
  for (long i = 0; i < Warm_Up; ++i) ASSERT_TRUE(cycle(i, failure)) << failure;
  const long descriptors_before = open_descriptors();
  const long resident_before = resident_bytes();

  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < Cycles; ++i) ASSERT_TRUE(cycle(i, failure)) << failure;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  const long descriptors_after = open_descriptors();
  const long resident_after = resident_bytes();
  std::printf("%ld cycles in %.2f s (%.1f us each); descriptors %ld -> %ld; "
              "resident %ld KiB -> %ld KiB (%+ld KiB)\n",
              Cycles, took.count(), 1e6 * took.count() / Cycles,
              descriptors_before, descriptors_after, resident_before / 1024,
              resident_after / 1024, (resident_after - resident_before) / 1024);
  EXPECT_EQ(descriptors_after, descriptors_before);
  EXPECT_LT(resident_after - resident_before, Rss_Growth_Bound);
}

}  // namespace
