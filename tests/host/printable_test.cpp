// Text from outside as it reaches a terminal: which bytes stand as they are
// and which are shown as \xHH, on a terminal that reads UTF-8 and on a
// Windows console, which reads its code page.
#include <gtest/gtest.h>

#include <string>

#include "common/printable.h"

namespace {

// A terminal that reads UTF-8 takes an encoded C1 control as the control
// itself (U+009B is CSI, as ESC [ is), and one that is lax about malformed
// forms may take an overlong or a surrogate for what it would encode; so only
// well-formed characters that are no control pass.
TEST(Terminal_Text, PassesWellFormedCharactersAndEscapesControlsAndMalformedOnes) {
  const struct {
    const char* what;
    std::string text;
    std::string on_utf8;     // as a UTF-8 terminal gets it
    std::string on_console;  // as a code page's console gets it
  } cases[] = {
      {"ASCII and a line feed", "eth0 up\n", "eth0 up\n", "eth0 up\n"},
      {"ESC and C0 controls", "a\x1b[2J\r\t\x07", "a\\x1B[2J\\x0D\\x09\\x07",
       "a\\x1B[2J\\x0D\\x09\\x07"},
      {"DEL", "a\x7fz", "a\\x7Fz", "a\\x7Fz"},
      {"the lowest C1, U+0080", "\xc2\x80", "\\xC2\\x80", "\xc2\x80"},
      {"CSI, U+009B, erasing the line", "\xc2\x9bK", "\\xC2\\x9BK", "\xc2\x9bK"},
      {"the highest C1, U+009F", "\xc2\x9f", "\\xC2\\x9F", "\xc2\x9f"},
      {"a C1 byte alone", "\x9bK", "\\x9BK", "\x9bK"},
      {"no-break space, U+00A0, past C1", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"the lowest surrogate, U+D800", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\xed\xa0\x80"},
      {"the highest surrogate, U+DFFF", "\xed\xbf\xbf", "\\xED\\xBF\\xBF", "\xed\xbf\xbf"},
      {"U+D7FF and U+E000 beside the surrogates", "\xed\x9f\xbf\xee\x80\x80",
       "\xed\x9f\xbf\xee\x80\x80", "\xed\x9f\xbf\xee\x80\x80"},
      {"overlong '/' in two bytes", "\xc0\xaf", "\\xC0\\xAF", "\xc0\xaf"},
      {"overlong U+007F in two bytes", "\xc1\xbf", "\\xC1\\xBF", "\xc1\xbf"},
      {"overlong '/' in three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF", "\xe0\x80\xaf"},
      {"overlong U+07FF in three bytes", "\xe0\x9f\xbf", "\\xE0\\x9F\\xBF", "\xe0\x9f\xbf"},
      {"U+0800, the lowest in three bytes", "\xe0\xa0\x80", "\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"overlong U+FFFF in four bytes", "\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF",
       "\xf0\x8f\xbf\xbf"},
      {"U+10000, the lowest in four bytes", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80",
       "\xf0\x90\x80\x80"},
      {"U+10FFFF, the highest", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\xf4\x90\x80\x80"},
      {"a lead byte of none", "\xf5\x80\x80\x80", "\\xF5\\x80\\x80\\x80", "\xf5\x80\x80\x80"},
      {"a character cut short at the end", "a\xe2\x82", "a\\xE2\\x82", "a\xe2\x82"},
      {"a character cut short by ASCII", "\xe2\x82z", "\\xE2\\x82z", "\xe2\x82z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::terminal_text(c.text, true), c.on_utf8);
    EXPECT_EQ(host::terminal_text(c.text, false), c.on_console);
  }
}

}  // namespace
