// corvid-host itself: its answers to bad input, its refusal of a library
// without every export, and its check of the LAN.
#include "lan_fixture.h"

namespace {

class Tool_Test : public Lan_Test {
 protected:
  Tool_Test() : Lan_Test(1) {}
};

TEST_F(Tool_Test, AnswersBadCommandsWithAnErrorAndGoesOn) {
  // Several entries miss a valid form by length alone: a network takes 8 hex digits, so 0102 has
  // too few and 0A0B0C0DEE too many, and the node 0A42000C76 is one byte short of six.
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
    // The same process must still answer after the error, and 0 shows that no rejected command,
    // such as "open 1 2", left a socket open.
    expect(0, "connection", "connection 0");
  }
  expect(0, "initialise", "initialise 1");
  expect(0, "shutdown", "shutdown 1");
}

TEST_F(Tool_Test, RefusesLibraryThatLacksAnExport) {
  const struct {
    const char* library;
    // Matched as a substring of the error output; the newline in the first pins the end of its
    // line, while the second leaves room for a reason after the path.
    const char* complaint;
  } cases[] = {
      {PARTIAL_LIBRARY, "lacks _IPX_Shut_Down95\n"},
      {"/nonexistent/libcorvid.so", "cannot load /nonexistent/libcorvid.so"},
  };
  for (const auto& c : cases) {
    Host_Process tool(tool_command(Platform::Linux, name(0), {c.library}));
    EXPECT_EQ(tool.finish(5000), 3) << c.library;
    EXPECT_NE(tool.errors().find(c.complaint), std::string::npos) << tool.errors();
    // Nothing on standard output means the tool gave up before answering any command.
    EXPECT_EQ(tool.output(), "");
  }
}

}  // namespace
