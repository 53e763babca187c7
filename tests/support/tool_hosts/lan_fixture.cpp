#include "lan_fixture.h"

const std::string Self_Node = "0000001F761F";
const std::string Broadcast_Node = "FFFFFFFFFFFF";

Bytes pattern(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

Bytes text(const std::string& characters) {
  return Bytes(characters.begin(), characters.end());
}

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Host_Process& Lan_Test::host(int i) {
  std::unique_ptr<Host_Process>& process = hosts_.at(i);
  if (!process)
    process = std::make_unique<Host_Process>(tool_command(
        platform_of(i), name(i), {built_library(platform_of(i))}));
  return *process;
}

void Lan_Test::restart(int i) {
  std::unique_ptr<Host_Process>& process = hosts_.at(i);
  if (!process) return;
  EXPECT_EQ(process->finish(10000), 0)
      << "host " << i << "'s tool did not exit cleanly:\n" << process->errors();
  process.reset();
}

void Lan_Test::TearDown() {
  for (int i = 0; i < lan_.hosts(); ++i) restart(i);
}

Answer Lan_Test::ask(int i, const std::string& command, int timeout_ms) {
  const std::string line = host(i).ask(command, timeout_ms);
  if (line.empty())
    ADD_FAILURE() << "host " << i << " did not answer '" << command << "'";
  return parse_answer(line);
}

Answer Lan_Test::poll(int i, int wait_ms) {
  return ask(i, "poll " + std::to_string(wait_ms), wait_ms + 5000);
}

void Lan_Test::expect(int i, const std::string& command,
                      const std::string& expected) {
  ASSERT_EQ(ask(i, command).line, expected) << "host " << i << ": " << command;
}

void Lan_Test::start(int i, int socket) {
  ASSERT_NO_FATAL_FAILURE(expect(i, "open " + std::to_string(socket), "open 0"));
  ASSERT_NO_FATAL_FAILURE(expect(i, "listen", "listen 1"));
}

// The host's own probes still leave, to the wire and again each second while
// it does not know its address; only their echoes, which come from its own
// address, are lost until let_own_probes_back. Probes of others get through.
void Lan_Test::start_without_probe(int i, int socket) {
  ASSERT_EQ(lan::run("ip netns exec " + name(i) +
                     " nft 'add table inet corvid_echo; "
                     "add chain inet corvid_echo input "
                     "{ type filter hook input priority 0; }; "
                     "add rule inet corvid_echo input ip saddr " +
                     lan_.address(i) + " udp dport 8054 @th,64,8 2 drop'"),
            0);
  start(i, socket);
}

void Lan_Test::let_own_probes_back(int i) {
  lan::run("ip netns exec " + name(i) +
           " nft delete table inet corvid_echo 2>/dev/null");
}

void Lan_Test::drop_default_route(int i) {
  ASSERT_EQ(lan::run("ip -n " + name(i) + " route del default"), 0);
}

void Lan_Test::restore_default_route(int i) {
  ASSERT_EQ(lan::run("ip -n " + name(i) + " route add default dev eth0"), 0);
}

std::string Lan_Test::node(int i) const { return hex_of(lan::node_of(address(i))); }
