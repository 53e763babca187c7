// corvid-host's command line, as a table: what each means, and the reason
// given for one that means nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "options.h"

namespace {

bool parse(std::vector<std::string> words, host::Options& options, std::string& error) {
  words.insert(words.begin(), "corvid-host");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  return host::parse_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += " " + word;
  return line;
}

TEST(Options, TakesWhatItKnows) {
  const struct {
    std::vector<std::string> words;
    bool check;
    long long seconds;
    bool start_on_input;
    std::string library;
    int expected = 0;
    long long answer_for = 0;
  } cases[] = {
      {{}, false, 30, false, ""},
      {{"lib.so"}, false, 30, false, "lib.so"},
      {{"--check"}, true, 30, false, ""},
      {{"--check", "--seconds", "1"}, true, 1, false, ""},
      {{"--check", "--seconds", "3600"}, true, 3600, false, ""},
      {{"--seconds", "0x10", "--check"}, true, 16, false, ""},
      {{"--check", "--start-on-input", "x.dll"}, true, 30, true, "x.dll"},
      {{"--check", "--expect", "1"}, true, 30, false, "", 1},
      {{"--expect", "239", "--check", "--seconds", "60"}, true, 60, false, "", 239},
      {{"--check", "--answer-after", "90"}, true, 30, false, "", 0, 90},
  };
  for (const auto& c : cases) {
    host::Options options;
    std::string error;
    ASSERT_TRUE(parse(c.words, options, error)) << joined(c.words) << ": " << error;
    EXPECT_EQ(options.check, c.check) << joined(c.words);
    EXPECT_EQ(options.limit.count(), c.seconds) << joined(c.words);
    EXPECT_EQ(options.start_on_input, c.start_on_input) << joined(c.words);
    EXPECT_EQ(options.library, c.library) << joined(c.words);
    EXPECT_EQ(options.expected, c.expected) << joined(c.words);
    EXPECT_EQ(options.answer_for.count(), c.answer_for) << joined(c.words);
    EXPECT_FALSE(options.help || options.version) << joined(c.words);
  }
}

TEST(Options, HelpAndVersion) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"-h"}, {"/?"}, {"--check", "--help"}}) {
    host::Options options;
    std::string error;
    EXPECT_TRUE(parse(words, options, error) && options.help) << joined(words);
  }
  host::Options options;
  std::string error;
  EXPECT_TRUE(parse({"--version"}, options, error) && options.version);
}

// Both modes, the commands and every exit code.
TEST(Options, HelpTellsTheModesTheCommandsAndTheExitCodes) {
  std::ostringstream out;
  host::write_help(out);
  const std::string help = out.str();
  for (const char* part :
       {"usage: corvid-host [--check [--seconds N] [--expect N] [--answer-after N]\n"
      "                   [--start-on-input]] [LIBRARY]\n",
        "\n  --check ", "\n  --seconds N ", "\n  --expect N ", "first of 1, 6, 4 and 5",
        "up to 30 s", "\n  --answer-after N\n", "From a console, 120 s.",
        "\n  --start-on-input\n",
        "open N, listen, target NNNNNNNN, send NODE DATA,",
        "\n  0  the check heard every other machine both ways",
        "\n  1  own address not learnt", "\n  2  usage\n",
        "\n  3  the library did not load", "\n  4  a machine heard one way only, or a warning\n",
        "\n  5  no other machine heard\n",
        "\n  6  with --expect N: fewer than N other machines heard both ways\n"})
    EXPECT_NE(help.find(part), std::string::npos) << "no " << part << " in\n" << help;
}

TEST(Options, RefusesACommandLineThatMeansNothing) {
  const struct {
    std::vector<std::string> words;
    std::string reason;
  } cases[] = {
      {{"--check", "--seconds", "0"},
       "--seconds needs a whole number of seconds from 1 to 3600, not 0"},
      {{"--check", "--seconds", "3601"},
       "--seconds needs a whole number of seconds from 1 to 3600, not 3601"},
      {{"--check", "--seconds", "ten"},
       "--seconds needs a whole number of seconds from 1 to 3600, not ten"},
      {{"--check", "--seconds"}, "--seconds needs a number of seconds"},
      {{"--seconds", "5"}, "--seconds goes with --check"},
      {{"--check", "--expect", "0"},
       "--expect needs a number of other machines from 1 to 239, not 0"},
      {{"--check", "--expect", "240"},
       "--expect needs a number of other machines from 1 to 239, not 240"},
      {{"--check", "--expect", "-1"},
       "--expect needs a number of other machines from 1 to 239, not -1"},
      {{"--check", "--expect", "two"},
       "--expect needs a number of other machines from 1 to 239, not two"},
      {{"--check", "--expect"}, "--expect needs a number of machines"},
      {{"--expect", "2"}, "--expect goes with --check"},
      {{"--check", "--answer-after", "0"},
       "--answer-after needs a whole number of seconds from 1 to 3600, not 0"},
      {{"--check", "--answer-after"}, "--answer-after needs a number of seconds"},
      {{"--answer-after", "10"}, "--answer-after goes with --check"},
      {{"--start-on-input"}, "--start-on-input goes with --check"},
      {{"--version", "--check"}, "--version goes alone"},
      {{"--chek"}, "unknown option --chek"},
      {{"one.so", "two.so"}, "one library only, not one.so and two.so"},
  };
  for (const auto& c : cases) {
    host::Options options;
    std::string error;
    EXPECT_FALSE(parse(c.words, options, error)) << joined(c.words);
    EXPECT_EQ(error, c.reason) << joined(c.words);
  }
}

}  // namespace
