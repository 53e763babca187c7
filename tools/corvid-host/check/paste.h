// How the report's lines meet a player's console window and shell: text
// wrapped to fit the window, names quoted as one word of each shell, and a
// command too long for one line continued on the next as its shell reads
// it, so that the lines pasted together run it.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace host {

// The width of a console window; the first screen's lines are shorter by
// one, so that none wraps.
constexpr std::size_t Screen_Columns = 80;
constexpr std::size_t Longest_Line = Screen_Columns - 1;

// The shell that a fix's commands are pasted into, which says how a command
// too long for one line continues on the next.
enum class Shell { None, Posix, Command_Prompt, PowerShell };

// indent and text in lines shorter than Screen_Columns, broken at spaces;
// lines after the first indented by two more.
void write_wrapped(const std::string& text, std::ostream& out, const std::string& indent = "");
// The command indented by four, continued on lines indented by six where it
// is longer than a line, as shell allows.
void write_command(const std::string& command, Shell shell, std::ostream& out);

// A name as one word of sh: bare when plainly safe, else single-quoted.
std::string sh_word(const std::string& name);
// Whether a name can go into a command to paste at all: none with a
// control character, an invisible one or bytes that are no UTF-8, which the
// terminal would show otherwise than the shell reads them.
bool sh_pasteable(const std::string& name);
// Whether cmd can take the name in double quotes at all, and so quoted: none
// with one of cmd's own characters, a control or an invisible character.
bool cmd_quotable(const std::string& name);
std::string cmd_word(const std::string& name);
// A name in UTF-8 as one word of PowerShell, which expands nothing in single
// quotes: each of its quotes, ' and the typographic single ones, doubled.
std::string powershell_word(const std::string& name);
// Whether powershell_word can take the name: any in UTF-8; in a Windows
// console's code page only one in ASCII, since a byte past it may there be a
// typographic quote (U+2019 is 0x92 in code page 1252, 81 66 in 932).
bool powershell_quotable(const std::string& name, bool utf8);

}  // namespace host
