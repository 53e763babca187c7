// The words a call's line shows its data in: the hex of the first bytes, and
// beside it the text of those that are mostly printable.
#include <gtest/gtest.h>

#include <string>

#include "corvid.h"
#include "describe.h"

namespace {

std::string text_of(const trace::Line& line) {
  return std::string(line.text, line.size);
}

TEST(Trace_Describe, DataShowsItsTextBesideTheHexWhereMostlyPrintable) {
  const struct {
    const char* what;
    std::string data;
    std::string shown;
  } cases[] = {
      {"text", "hello", "length=5 data=68656C6C6F \"hello\""},
      {"binary", std::string("\x00\x01\x02\x03", 4), "length=4 data=00010203"},
      {"half printable, the rest as dots", std::string("ab\x00\xFF", 4),
       "length=4 data=616200FF \"ab..\""},
      {"less than half printable", std::string("a\x00\x01", 3),
       "length=3 data=610001"},
      {"a quote as a dot", "say \"hi\"",
       "length=8 data=7361792022686922 \"say .hi.\""},
      {"cut after 16 bytes, as the hex", "a name longer than sixteen",
       "length=26 data=61206E616D65206C6F6E676572207468.. \"a name longer th\""},
      {"no data", "", "length=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace::Line line;
    trace::describe_data(line, c.data.data(), static_cast<int>(c.data.size()));
    EXPECT_EQ(text_of(line), c.shown);
  }
}

// A delivered packet's data shows its text as a sent one's does.
TEST(Trace_Describe, DeliveredDataShowsItsTextToo) {
  unsigned char buffer[CORVID_BUFFER_SIZE] = {};
  const std::string data = "ping";
  buffer[CORVID_LENGTH_AT + 1] = static_cast<unsigned char>(CORVID_HEADER_SIZE + data.size());
  data.copy(reinterpret_cast<char*>(buffer + CORVID_HEADER_SIZE), data.size());
  trace::Line line;
  trace::describe_packet(line, buffer);
  const std::string text = text_of(line);
  const std::string end = "data_length=4 data=70696E67 \"ping\"";
  ASSERT_GE(text.size(), end.size()) << text;
  EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

}  // namespace
