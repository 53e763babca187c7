// Every fuzz input kept in the tree, replayed as an ordinary test: the seed
// corpora, and each input a fuzzer once failed on (fuzz/regressions/). The
// cases run the library's core on the fake socket layer, no network.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "call_case.h"
#include "greeting_case.h"
#include "pe_case.h"
#include "receive_case.h"

namespace {

using Case_Runner = std::string (*)(const std::uint8_t*, std::size_t);

std::vector<std::string> files_in(const std::string& directory) {
  std::vector<std::string> files;
  if (DIR* listing = opendir(directory.c_str())) {
    while (dirent* entry = readdir(listing))
      if (entry->d_name[0] != '.') files.push_back(directory + "/" + entry->d_name);
    closedir(listing);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replays every input of the target; returns how many there were.
std::size_t replay(const std::string& target, Case_Runner run) {
  std::size_t count = 0;
  for (const char* root : {FUZZ_CORPUS, FUZZ_REGRESSIONS})
    for (const std::string& file : files_in(std::string(root) + "/" + target)) {
      const std::vector<std::uint8_t> input = contents(file);
      const std::string fault = run(input.data(), input.size());
      EXPECT_TRUE(fault.empty()) << file << ":\n" << fault;
      ++count;
    }
  return count;
}

TEST(Fuzz_Replay, ReceiveInputs) {
  EXPECT_GT(replay("receive", fuzz::run_receive_case), 0u) << "no seed corpus found";
}

TEST(Fuzz_Replay, CallSequenceInputs) {
  EXPECT_GT(replay("calls", fuzz::run_call_case), 0u) << "no seed corpus found";
}

TEST(Fuzz_Replay, GreetingInputs) {
  EXPECT_GT(replay("greeting", fuzz::run_greeting_case), 0u) << "no seed corpus found";
}

TEST(Fuzz_Replay, PeFileInputs) {
  EXPECT_GT(replay("pe", fuzz::run_pe_case), 0u) << "no seed corpus found";
}

}  // namespace
