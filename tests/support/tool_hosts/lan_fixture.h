// Hosts on a namespace LAN, each a corvid-host child loading the built
// library, spoken to with the tool's commands.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "answer.h"
#include "host_process.h"
#include "lan.h"
#include "platform.h"

using Bytes = std::vector<unsigned char>;

extern const std::string Self_Node;       // 0000001F761F
extern const std::string Broadcast_Node;  // FFFFFFFFFFFF

// Upper-case hex without separators, as the tool writes it.
inline std::string hex_of(const Bytes& bytes) { return lan::hex(bytes, ""); }
Bytes pattern(std::size_t count);  // 00 01 .. FF 00 .., as pattern:N
Bytes text(const std::string& characters);
Bytes concat(Bytes head, const Bytes& tail);

class Lan_Test : public ::testing::Test {
 protected:
  explicit Lan_Test(int hosts = 3) : lan_(hosts), hosts_(hosts) {}

  // Host i's tool, started on first use.
  Host_Process& host(int i);
  // Ends host i's tool, which must exit cleanly; the next use loads the
  // library afresh.
  void restart(int i);
  // Every tool still running must exit cleanly too: a crash at unload or an
  // error at exit fails the test.
  void TearDown() override;
  Answer ask(int i, const std::string& command, int timeout_ms = 5000);
  // Polls with a wait; the answer names the first packet delivered.
  Answer poll(int i, int wait_ms = 1000);
  // Asserts that command is answered with exactly expected.
  void expect(int i, const std::string& command, const std::string& expected);

  // Opens a socket and listens; the probe goes out.
  void start(int i, int socket = 0x4545);
  // The same with the echoes of host i's probes dropped on their way in, so
  // that it does not learn its own address until let_own_probes_back(i).
  void start_without_probe(int i, int socket = 0x4545);
  void let_own_probes_back(int i);
  void drop_default_route(int i);
  void restore_default_route(int i);

  std::string node(int i) const;  // host i's address bytes, then 76 1F
  std::uint32_t address(int i) const { return lan_.address_bits(i); }
  const std::string& name(int i) const { return lan_.host(i); }

  // Declared before the hosts, so that they end before the LAN goes.
  lan::Lan lan_;
  std::vector<std::unique_ptr<Host_Process>> hosts_;
};

// What a LAN test's peer sends to a host: the kind, then the data.
inline Bytes datagram(unsigned char kind, const Bytes& data) {
  return lan::with_kind(kind, data);
}
