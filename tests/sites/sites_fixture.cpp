/*
 * Drives one tool process per host, each in its host's namespace, and parses the lines it answers
 * with. A process starts at the first command for its host and is kept in hosts_, so start_all
 * must come before a test sends or polls. check_all goes round these processes and builds fresh
 * commands for run_checks.
 */
#include "sites_fixture.h"

#include "platform.h"

namespace {

std::vector<std::string> tool(int i, const std::string& ns,
                              std::vector<std::string> arguments) {
  arguments.push_back(built_library(platform_of(i)));
  return tool_command(platform_of(i), ns, arguments);
}

}  // namespace

Sites_Test::Sites_Test(Joining joining, int hosts_per_site)
    : sites_(joining, hosts_per_site), hosts_(sites_.hosts()) {}

Host_Process& Sites_Test::host(int i) {
  std::unique_ptr<Host_Process>& process = hosts_.at(i);
  if (!process)
    process = std::make_unique<Host_Process>(tool(i, sites_.host(i), {}));
  return *process;
}

Answer Sites_Test::ask(int i, const std::string& command, int timeout_ms) {
  const std::string line = host(i).ask(command, timeout_ms);
  // The failure is not fatal: the empty line is parsed all the same and the caller carries on with
  // that Answer.
  if (line.empty())
    ADD_FAILURE() << "host " << i << " did not answer '" << command << "'";
  return parse_answer(line);
}

Answer Sites_Test::poll(int i, int wait_ms) {
  // The extra 5000 ms keeps the tool's own wait from using up the time for its answer: a 1000 ms
  // poll may take 6000 ms.
  return ask(i, "poll " + std::to_string(wait_ms), wait_ms + 5000);
}

void Sites_Test::start_all() {
  for (int i = 0; i < sites_.hosts(); ++i) {
    ASSERT_EQ(ask(i, "open 0x4545").line, "open 0") << "host " << i;
    ASSERT_EQ(ask(i, "listen").line, "listen 1") << "host " << i;
  }
}

std::vector<Check_Report> Sites_Test::check_all(int seconds) {
  const std::vector<std::string> check = {"--check", "--seconds",
                                          std::to_string(seconds)};
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < sites_.hosts(); ++i) commands.push_back(tool(i, sites_.host(i), check));
  return run_checks(commands, seconds);
}

std::string Sites_Test::node(int i) const {
  return hex_of(lan::node_of(sites_.address_bits(i)));
}
