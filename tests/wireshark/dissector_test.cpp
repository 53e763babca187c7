// The dissector on a capture taken on a namespace LAN: host 1 runs
// corvid-host, host 0 a raw peer that also sends what corvid never would.
// Every datagram is read back as tshark decodes it with the dissector, and
// what it marks as dropped is held against what host 1's library delivered.
// The README's filters and ways of loading it are then run on the capture.
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>

#include "lan_fixture.h"
#include "tshark.h"
#include "corvid.h"

namespace {

constexpr int Quiet_Ms = 300;

const std::vector<std::string> Fields = {
    "corvid.kind",     "corvid.data_length", "corvid.data",
    "corvid.instance", "corvid.trailing",    "corvid.dropped",
    "_ws.expert.message", "_ws.col.Info"};

// Long data as its start and a hash, so that a failure stays readable.
std::string summary(const std::string& hex) {
  constexpr std::size_t Shown_Digits = 16;
  if (hex.size() <= 2 * Shown_Digits) return hex;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : hex) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hex.substr(0, Shown_Digits) + "..(hash " + std::to_string(hash) + ")";
}

// A frame as the dissector should show it; an empty field is one it lacks.
struct Shown {
  std::string kind, data_length, data, instance, trailing, dropped, expert,
      info;

  std::string text() const {
    return "kind=" + kind + " length=" + data_length + " data=" + summary(data) +
           " instance=" + instance + " trailing=" + trailing +
           " dropped=" + dropped + " expert=" + expert + " info=" + info;
  }
};

std::string text_of(const std::vector<std::string>& row) {
  Shown s;
  std::string* at[] = {&s.kind,     &s.data_length, &s.data,   &s.instance,
                       &s.trailing, &s.dropped,     &s.expert, &s.info};
  for (std::size_t i = 0; i < row.size() && i < std::size(at); ++i)
    *at[i] = row[i];
  return s.text();
}

std::string lower(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::tolower(c));
  return hex;
}

Shown data_shown(int kind, const Bytes& data, bool dropped,
                 const std::string& expert = "") {
  const std::string info = (kind == 0 ? "Broadcast data, " : "Directed data, ") +
                           std::to_string(data.size()) + " bytes" +
                           (dropped ? " [dropped]" : "");
  return {std::to_string(kind), std::to_string(data.size()),
          lower(hex_of(data)), "", "", dropped ? "1" : "", expert, info};
}

// The identifier as Wireshark shows a 32-bit hex field: bytes 1..4, least
// significant first.
std::string instance_of(const Bytes& probe) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x", probe[4], probe[3],
                probe[2], probe[1]);
  return text;
}

const std::string Too_Short = "Fewer than 2 bytes: receivers drop it";
const std::string Too_Long = "Over 2018 bytes: receivers drop it";
const std::string Unknown_Kind = "Kind over 2: receivers drop it";
const std::string Probe_Short = "Probe not 5 bytes: ignored (shorter than 5)";
const std::string Probe_Long =
    "Probe not 5 bytes: longer than a probe, accepted (bytes 1..4 are the "
    "identifier)";
const std::string Foreign =
    "Identifier has bit 15 or 31 set: no corvid instance sends it";

// The dissector's README, beside it.
std::string readme() {
  const std::string dissector = DISSECTOR;
  std::ifstream file(dissector.substr(0, dissector.rfind('/') + 1) + "README.md");
  return {std::istreambuf_iterator<char>(file), {}};
}

// What a shell command prints on stdout, and its exit status.
std::pair<int, std::string> output_of(const std::string& command) {
  std::string text;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return {-1, text};
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
    text.append(chunk, n);
  const int status = pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Dissector_Test : public Lan_Test {
 protected:
  Dissector_Test() : Lan_Test(2) {}

  void SetUp() override {
    char dir[] = "/tmp/corvid-dissector-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
    capture_file_ = dir_ + "/lan.pcap";
  }
  void TearDown() override {
    capture_.reset();
    lan::run("rm -rf '" + dir_ + "'");
  }

  // tcpdump on host 0's eth0, which every datagram between the hosts
  // crosses, writing each frame as it comes rather than in batches. No
  // capture filter: one on the UDP port would drop the later fragments of a
  // large datagram.
  void start_capture() {
    capture_ = std::make_unique<Host_Process>(std::vector<std::string>{
        "ip", "netns", "exec", name(0), "sh", "-c",
        "exec tcpdump --immediate-mode -U -Z root -i eth0 -w '" + capture_file_ + "' 2>&1"});
    const std::optional<std::string> line = capture_->read_line(5000);
    ASSERT_TRUE(line && line->find("listening on") != std::string::npos)
        << "tcpdump did not start: " << line.value_or("(nothing)");
  }
  // After a pause for the last frames to be written, a polite signal.
  void stop_capture() { capture_->finish(Quiet_Ms); }

  Decoded decoded() { return decode(capture_file_, "corvid", Fields); }

  // The README's lines, each checked to be there as written and run on this
  // capture: the filters select what it says they do, and the dissector
  // loads the ways it gives, from its own folder and from the plugins folder.
  void check_readme(const std::vector<Shown>& frames) {
    const std::string doc = readme();
    const auto documented = [&](const std::string& line) {
      return doc.find(line) != std::string::npos;
    };
    const struct {
      std::string filter;
      std::function<bool(const Shown&)> selects;
    } filters[] = {
        {"corvid.dropped", [](const Shown& s) { return s.dropped == "1"; }},
        {"corvid && !corvid.dropped", [](const Shown& s) { return s.dropped.empty(); }},
        {"corvid.kind == 2", [](const Shown& s) { return s.kind == "2"; }},
        {"corvid.data contains \"hello\"",
         [](const Shown& s) { return s.data == lower(hex_of(text("hello"))); }},
    };
    for (const auto& f : filters) {
      SCOPED_TRACE(f.filter);
      EXPECT_TRUE(documented("`" + f.filter + "`")) << "not in the README";
      std::vector<std::string> wanted;
      for (const Shown& s : frames)
        if (f.selects(s)) wanted.push_back(s.info);
      const Decoded got = decode(capture_file_, f.filter, {"_ws.col.Info"});
      ASSERT_EQ(got.status, 0) << got.errors;
      std::vector<std::string> infos;
      for (const auto& row : got.rows) infos.push_back(row.empty() ? "" : row[0]);
      EXPECT_EQ(infos, wanted);
    }

    lan::run("cp '" DISSECTOR "' '" + dir_ + "/corvid.lua' && editcap -F pcapng '" +
             capture_file_ + "' '" + dir_ + "/capture.pcapng'");
    const std::string plugins = dir_ + "/.local/lib/wireshark/plugins";
    lan::run("mkdir -p '" + plugins + "' && cp '" DISSECTOR "' '" + plugins + "'");
    const struct {
      const char* how;
      std::string documented, run;
    } loads[] = {
        {"named on the command line",
         "tshark -X lua_script:corvid.lua -r capture.pcapng -Y corvid",
         "tshark -X lua_script:corvid.lua -r capture.pcapng -Y corvid"},
        // tshark stands in for Wireshark, which needs a display.
        {"from the plugins folder", "`~/.local/lib/wireshark/plugins/`",
         "HOME='" + dir_ + "' tshark -r capture.pcapng -Y corvid"},
    };
    for (const auto& l : loads) {
      SCOPED_TRACE(l.how);
      EXPECT_TRUE(documented(l.documented)) << "not in the README: " << l.documented;
      const auto [status, out] = output_of("cd '" + dir_ + "' && " + l.run);
      ASSERT_EQ(status, 0) << out;
      const std::vector<std::string> lines = lines_of(out);
      ASSERT_EQ(lines.size(), frames.size()) << out;
      for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_NE(lines[i].find(" CORVID "), std::string::npos) << lines[i];
    }
    EXPECT_TRUE(documented("(`tshark -v` lists `with Lua`)"));
    EXPECT_NE(output_of("tshark -v").second.find("with Lua"), std::string::npos);
  }

  std::string dir_, capture_file_;
  std::unique_ptr<Host_Process> capture_;
};

TEST_F(Dissector_Test, DecodesEveryKindAndMarksWhatReceiversDrop) {
  lan::Peer peer(name(0), 0, CORVID_PORT);
  ASSERT_TRUE(peer.ok());
  ASSERT_NO_FATAL_FAILURE(start_capture());
  std::vector<Shown> expected;

  // What corvid itself sends, each caught by the peer before the next.
  ASSERT_NO_FATAL_FAILURE(start(1));
  const std::optional<lan::Datagram> probe = peer.receive();
  ASSERT_TRUE(probe && probe->bytes.size() == 5 && probe->bytes[0] == 2);
  const std::string instance = instance_of(probe->bytes);
  expected.push_back({"2", "", "", instance, "", "", "",
                      "Address probe, instance " + instance});
  const struct {
    const char* what;
    std::string command;
    Shown shown;
  } sent[] = {
      {"broadcast", "broadcast \"hello\"", data_shown(0, text("hello"), false)},
      // corvid sends up to 2047 bytes of data, but receives only 2017.
      {"largest received", "send " + node(0) + " pattern:2017",
       data_shown(1, pattern(2017), false)},
      {"largest sent", "send " + node(0) + " pattern:2047",
       data_shown(1, pattern(2047), true, Too_Long)},
  };
  for (const auto& s : sent) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(ask(1, s.command).result, "1");
    ASSERT_TRUE(peer.receive());
    expected.push_back(s.shown);
  }
  // Host 1 hears its own broadcast too; nothing else may wait for a poll.
  EXPECT_EQ(poll(1, Quiet_Ms)["data"], hex_of(text("hello")));
  EXPECT_FALSE(poll(1, Quiet_Ms).delivered());

  // What a raw peer sends to host 1, which polls for each.
  const Bytes id = {0x78, 0x56, 0x34, 0x12};
  const struct {
    const char* what;
    bool broadcast;
    Bytes bytes;
    Shown shown;
  } raw[] = {
      {"directed", false, datagram(1, text("abc")),
       data_shown(1, text("abc"), false)},
      {"broadcast to all", true, datagram(0, text("all")),
       data_shown(0, text("all"), false)},
      {"kind alone", false, {0},
       {"0", "", "", "", "", "1", Too_Short, "Kind byte alone [dropped]"}},
      {"longest taken", false, datagram(0, pattern(2017)),
       data_shown(0, pattern(2017), false)},
      {"one byte too long", false, datagram(0, pattern(2018)),
       data_shown(0, pattern(2018), true, Too_Long)},
      {"unknown kind", false, {7, 'x'},
       {"7", "", "", "", "", "1", Unknown_Kind, "Unknown kind 7 [dropped]"}},
      {"probe", false, datagram(2, id),
       {"2", "", "", "0x12345678", "", "", "", "Address probe, instance 0x12345678"}},
      {"short probe", false, {2, 1, 2, 3},
       {"2", "", "", "", "", "1", Probe_Short, "Address probe, 4 bytes [dropped]"}},
      {"long probe", false, concat(datagram(2, id), {5, 6}),
       {"2", "", "", "0x12345678", "0506", "", Probe_Long,
        "Address probe, instance 0x12345678, 7 bytes"}},
      {"foreign identifier", false, {2, 0x01, 0x80, 0x02, 0x03},
       {"2", "", "", "0x03028001", "", "", Foreign,
        "Address probe, instance 0x03028001"}},
  };
  for (const auto& r : raw) {
    SCOPED_TRACE(r.what);
    peer.send_to(r.broadcast ? lan::ipv4("255.255.255.255") : address(1), CORVID_PORT,
                 r.bytes);
    const bool delivered = poll(1, Quiet_Ms).delivered();
    // Probes are never delivered; only data says what the library took.
    if (r.bytes.size() < 2 || r.bytes[0] != 2) {
      EXPECT_EQ(delivered, r.shown.dropped.empty())
          << "the dissector and the library disagree";
    }
    expected.push_back(r.shown);
  }
  stop_capture();

  const Decoded got = decoded();
  ASSERT_EQ(got.status, 0) << got.errors;
  ASSERT_EQ(got.rows.size(), expected.size()) << got.errors;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(text_of(got.rows[i]), expected[i].text()) << "frame " << i;
  check_readme(expected);
}

}  // namespace
