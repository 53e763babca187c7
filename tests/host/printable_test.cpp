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
// well-formed characters that are no control pass. A character that draws
// nothing (U+200B) or reorders the line (U+202E) hides what a name holds,
// also on a console set to UTF-8, where the Windows build's names are UTF-8.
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
      {"the soft hyphen, U+00AD, between U+00AC and U+00AE", "\xc2\xac\xc2\xad\xc2\xae",
       "\xc2\xac\\xC2\\xAD\xc2\xae", "\xc2\xac\\xC2\\xAD\xc2\xae"},
      {"a zero-width space, U+200B, after eth0", "eth0\xe2\x80\x8b", "eth0\\xE2\\x80\\x8B",
       "eth0\\xE2\\x80\\x8B"},
      {"U+200B to U+200F between U+200A and U+2010",
       "\xe2\x80\x8a\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\x90",
       "\xe2\x80\x8a\\xE2\\x80\\x8B\\xE2\\x80\\x8F\xe2\x80\x90",
       "\xe2\x80\x8a\\xE2\\x80\\x8B\\xE2\\x80\\x8F\xe2\x80\x90"},
      {"the right-to-left override, U+202E, reversing what follows", "a\xe2\x80\xaez",
       "a\\xE2\\x80\\xAEz", "a\\xE2\\x80\\xAEz"},
      {"the separators and embeddings, U+2028 to U+202E, between U+2027 and U+202F",
       "\xe2\x80\xa7\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xae\xe2\x80\xaf",
       "\xe2\x80\xa7\\xE2\\x80\\xA8\\xE2\\x80\\xA9\\xE2\\x80\\xAE\xe2\x80\xaf",
       "\xe2\x80\xa7\\xE2\\x80\\xA8\\xE2\\x80\\xA9\\xE2\\x80\\xAE\xe2\x80\xaf"},
      {"U+2060 to U+206F, joiners, isolates and shaping, between U+205F and U+2070",
       "\xe2\x81\x9f\xe2\x81\xa0\xe2\x81\xa6\xe2\x81\xaf\xe2\x81\xb0",
       "\xe2\x81\x9f\\xE2\\x81\\xA0\\xE2\\x81\\xA6\\xE2\\x81\\xAF\xe2\x81\xb0",
       "\xe2\x81\x9f\\xE2\\x81\\xA0\\xE2\\x81\\xA6\\xE2\\x81\\xAF\xe2\x81\xb0"},
      {"the Arabic letter mark, U+061C, and number signs, U+0600 to U+0605",
       "\xd8\x9c\xd8\x80\xd8\x85", "\\xD8\\x9C\\xD8\\x80\\xD8\\x85",
       "\\xD8\\x9C\\xD8\\x80\\xD8\\x85"},
      {"the Mongolian vowel separator, U+180E, and a Hangul filler, U+3164",
       "\xe1\xa0\x8e\xe3\x85\xa4", "\\xE1\\xA0\\x8E\\xE3\\x85\\xA4",
       "\\xE1\\xA0\\x8E\\xE3\\x85\\xA4"},
      {"a variation selector, U+FE0F, and the byte order mark, U+FEFF",
       "a\xef\xb8\x8f\xef\xbb\xbf", "a\\xEF\\xB8\\x8F\\xEF\\xBB\\xBF",
       "a\\xEF\\xB8\\x8F\\xEF\\xBB\\xBF"},
      {"the annotation marks, U+FFF9 to U+FFFB, before U+FFFC",
       "\xef\xbf\xb9\xef\xbf\xbb\xef\xbf\xbc", "\\xEF\\xBF\\xB9\\xEF\\xBF\\xBB\xef\xbf\xbc",
       "\\xEF\\xBF\\xB9\\xEF\\xBF\\xBB\xef\xbf\xbc"},
      {"hieroglyph format controls to U+1343F (Unicode 15.0), before U+13440",
       "\xf0\x93\x90\xb0\xf0\x93\x90\xbf\xf0\x93\x91\x80",
       "\\xF0\\x93\\x90\\xB0\\xF0\\x93\\x90\\xBF\xf0\x93\x91\x80",
       "\\xF0\\x93\\x90\\xB0\\xF0\\x93\\x90\\xBF\xf0\x93\x91\x80"},
      {"the tags, U+E0001 to U+E007F, and their block to U+E0FFF, before U+E1000",
       "\xf3\xa0\x80\x81\xf3\xa0\x81\xbf\xf3\xa0\xbf\xbf\xf3\xa1\x80\x80",
       "\\xF3\\xA0\\x80\\x81\\xF3\\xA0\\x81\\xBF\\xF3\\xA0\\xBF\\xBF\xf3\xa1\x80\x80",
       "\\xF3\\xA0\\x80\\x81\\xF3\\xA0\\x81\\xBF\\xF3\\xA0\\xBF\\xBF\xf3\xa1\x80\x80"},
      {"U+200B after an e acute of code page 1252", "\xe9\xe2\x80\x8b", "\\xE9\\xE2\\x80\\x8B",
       "\xe9\\xE2\\x80\\x8B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::terminal_text(c.text, true), c.on_utf8);
    EXPECT_EQ(host::terminal_text(c.text, false), c.on_console);
  }
}

}  // namespace
