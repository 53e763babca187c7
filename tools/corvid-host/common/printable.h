// Text that came from outside (another machine, an adapter's name, a file's
// bytes) as it may reach a terminal: every byte that could move the cursor,
// clear the screen or start an escape sequence, and every character that
// draws nothing or reorders the line, shown as \xHH instead.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Printable ASCII as it stands, every other byte as \xHH.
std::string printable(std::string_view text);
// Line feeds and printable ASCII as they stand, and, where the terminal
// reads UTF-8, every well-formed character but the C1 controls and the
// invisible ones (the format characters, the default ignorable ones, the
// line and paragraph separators); every other byte as \xHH.
// Where it does not (a Windows console's code page), bytes past ASCII stand
// as they are, the console giving them no control meaning, but for the UTF-8
// of the invisible characters, which a console set to UTF-8 hides too.
std::string terminal_text(std::string_view text, bool utf8);
// Whether text would reach the terminal unchanged.
bool is_terminal_safe(std::string_view text, bool utf8);

}  // namespace host
