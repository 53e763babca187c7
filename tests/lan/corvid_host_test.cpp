// corvid-host itself: its answers to bad input, its refusal of a library
// without every export, and of one that does not load, said in words.
#include <unistd.h>

#include <fstream>

#include "lan_fixture.h"

namespace {

class Corvid_Host_Test : public Lan_Test {
 protected:
  Corvid_Host_Test() : Lan_Test(1) {}
};

TEST_F(Corvid_Host_Test, AnswersBadCommandsWithAnErrorAndGoesOn) {
  const char* bad[] = {
      "bogus",
      "open",
      "open one",
      "open 1 2",
      "listen now",
      "target 0102",
      "target 0A0B0C0DEE",
      "target zz000000",
      "send 0A42000C761F",
      "send 0A42000C76 00",
      "send 0A42000C761F 0",
      "send 0A42000C761F 0G",
      "send 0A42000C761F \"open quote",
      "broadcast",
      "broadcast pattern:65536",
      "broadcast pattern:x",
      "poll -1",
      "poll 60001",
      "poll soon",
      "close 1 2",
  };
  for (const char* command : bad) {
    const Answer got = ask(0, command);
    EXPECT_EQ(got.command, "error") << command << " -> " << got.line;
    expect(0, "connection", "connection 0");
  }
  expect(0, "initialise", "initialise 1");
  expect(0, "shutdown", "shutdown 1");
}

// The tool's README shows what data that is not hex, and hex that lacks a
// digit, are answered: each command there, run as it stands, gets the answer
// below it.
TEST_F(Corvid_Host_Test, SaysWhatIsWrongWithDataAsItsReadmeShows) {
  const std::string readme =
      std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/")) +
      "/tools/corvid-host/README.md";
  std::ifstream in(readme);
  ASSERT_TRUE(in) << readme;
  std::vector<std::string> block;
  bool after = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "is not hex is told from hex that lacks a digit:") after = true;
    else if (after && line.rfind("    ", 0) == 0) block.push_back(line.substr(4));
    else if (after && !block.empty()) break;
  }
  ASSERT_EQ(block.size(), 4u) << "the README's example of bad data has moved";
  for (std::size_t i = 0; i + 1 < block.size(); i += 2)
    expect(0, block[i], block[i + 1]);
}

// In the system's words and with what to do, on Windows as on Linux: a path
// to no file, and a file that is no library.
TEST_F(Corvid_Host_Test, SaysInWordsWhyALibraryDoesNotLoad) {
  // LoadLibrary looks for NAME.dll when the name has no extension.
  char file[] = "/tmp/corvid-not-a-library-XXXXXX.dll";
  const int fd = mkstemps(file, 4);
  ASSERT_GE(fd, 0);
  close(fd);
  // Longer than any executable's header, so that it is read as one.
  std::ofstream(file) << std::string(4096, 'x');
  const bool wine = platform_of(0) == Platform::Wine;
  const struct {
    std::string library;
    std::string complaint;
  } cases[] = {
      {"/nonexistent/corvid.dll",
       wine ? "(error 126): no such file, or a DLL that it needs is missing\n"
            : "No such file or directory\n"},
      {file, wine ? "(error 193): it is not a 32-bit Windows DLL\n" : "invalid ELF header\n"},
  };
  const std::string advice = std::string("corvid-host: give the path of the corvid library ") +
                             "file itself, such as " +
                             (wine ? "C:\\path\\to\\corvid.dll\n" : "/path/to/libcorvid.so\n");
  for (const auto& c : cases) {
    Host_Process tool(tool_command(platform_of(0), name(0), {"--check", c.library}));
    EXPECT_EQ(tool.finish(10000), 3) << c.library;
    const std::string& said = tool.errors();
    EXPECT_NE(said.find("corvid-host: cannot load " + c.library + ": "), std::string::npos) << said;
    EXPECT_NE(said.find(c.complaint + advice), std::string::npos) << said;
    EXPECT_EQ(tool.output(), "");
  }
  unlink(file);
}

TEST_F(Corvid_Host_Test, RefusesLibraryThatLacksAnExport) {
  const struct {
    const char* library;
    const char* complaint;
  } cases[] = {
      {PARTIAL_LIBRARY, "lacks _IPX_Shut_Down95\n"},
      {"/nonexistent/libcorvid.so", "cannot load /nonexistent/libcorvid.so"},
  };
  for (const auto& c : cases) {
    Host_Process tool(tool_command(Platform::Linux, name(0), {c.library}));
    EXPECT_EQ(tool.finish(5000), 3) << c.library;
    EXPECT_NE(tool.errors().find(c.complaint), std::string::npos) << tool.errors();
    EXPECT_EQ(tool.output(), "");
  }
}

}  // namespace
