#include "check/paste.h"

#include "common/printable.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace host {

namespace {

const std::string Command_Indent = "    ";
const std::string Continued_Indent = "      ";

// The length of a quote of PowerShell's at text[at]: 1 for ', 3 for one of
// U+2018 to U+201B in UTF-8 (E2 80 98 to E2 80 9B), 0 for none.
std::size_t powershell_quote_length(const std::string& text, std::size_t at) {
  if (text[at] == '\'') return 1;
  if (text.compare(at, 2, "\xE2\x80") != 0 || at + 2 >= text.size()) return 0;
  const auto last = static_cast<unsigned char>(text[at + 2]);
  return last >= 0x98 && last <= 0x9B ? 3 : 0;
}

// Words as the shell splits them: a space inside quotes, or after sh's
// backslash, splits none; cmd knows no single quotes.
std::vector<std::string> shell_words(const std::string& command, Shell shell) {
  std::vector<std::string> words(1);
  char quote = 0;
  bool escaped = false;
  for (char c : command) {
    if (c == ' ' && !quote && !escaped) {
      words.emplace_back();
      continue;
    }
    const bool quoting = c == '"' || (c == '\'' && shell != Shell::Command_Prompt);
    if (quoting && !escaped) quote = quote == c ? 0 : quote ? quote : c;
    escaped = shell == Shell::Posix && c == '\\' && quote != '\'' && !escaped;
    words.back() += c;
  }
  return words;
}

// What ends a line that the command continues on the next: the shell's
// escape of the line's end, or, in PowerShell, a pipe at its end.
std::string continuation(Shell shell, const std::string& last_word) {
  switch (shell) {
    case Shell::Posix: return " \\";
    case Shell::Command_Prompt: return " ^";
    case Shell::PowerShell: return last_word == "|" ? "" : " `";
    case Shell::None: break;
  }
  return "";
}

}  // namespace

// A name as one word of sh, whatever it holds: bare when plainly safe, else
// in single quotes, which end only at the next one. A root shell may be zsh,
// which takes a bare word that starts with = for a command's path.
std::string sh_word(const std::string& name) {
  const std::string safe = "._@%+=:,/-";
  const bool plain =
      !name.empty() && name[0] != '=' && std::all_of(name.begin(), name.end(), [&](char c) {
        return (std::isalnum(static_cast<unsigned char>(c)) &&
                static_cast<unsigned char>(c) < 0x80) ||
               safe.find(c) != std::string::npos;
      });
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// cmd expands % and ! even inside double quotes and ends them at a quote;
// its escapes do not hold inside quotes, so such a name has no safe spelling.
// Nor has one that the console shows otherwise than cmd reads it.
bool cmd_quotable(const std::string& name) {
  return name.find_first_of("\"%!^&|<>\n") == std::string::npos &&
         is_terminal_safe(name, false);
}

bool sh_pasteable(const std::string& name) {
  return name.find('\n') == std::string::npos && is_terminal_safe(name, true);
}

std::string cmd_word(const std::string& name) { return "\"" + name + "\""; }

// In single quotes PowerShell expands nothing, and a quote is doubled. It
// takes the typographic single quotes, U+2018 to U+201B, for its own quote
// too (about_Quoting_Rules, learn.microsoft.com/powershell/module/
// microsoft.powershell.core/about/about_quoting_rules): each of those ends
// the string as ' does, and is kept doubled likewise.
std::string powershell_word(const std::string& name) {
  std::string quoted = "'";
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t quote = powershell_quote_length(name, at);
    const std::size_t length = quote ? quote : 1;
    quoted.append(name, at, length);
    if (quote) quoted.append(name, at, length);
    at += length;
  }
  return quoted + "'";
}

bool powershell_quotable(const std::string& name, bool utf8) {
  return utf8 || std::all_of(name.begin(), name.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Greedy, but in PowerShell a line ends after a pipe where one fits.
void write_command(const std::string& command, Shell shell, std::ostream& out) {
  const std::vector<std::string> words = shell_words(command, shell);
  std::size_t first = 0;
  std::string indent = Command_Indent;
  while (first < words.size()) {
    std::size_t length = indent.size() + words[first].size(), end = first + 1, pipe = 0;
    for (; end < words.size(); ++end) {
      const bool last = end + 1 == words.size();
      const std::size_t marker = last ? 0 : continuation(shell, words[end]).size();
      if (shell != Shell::None && length + 1 + words[end].size() + marker > Longest_Line) break;
      length += 1 + words[end].size();
      if (words[end] == "|") pipe = end + 1;
    }
    if (shell == Shell::PowerShell && end < words.size() && pipe > first) end = pipe;
    std::string line = indent + words[first];
    for (std::size_t i = first + 1; i < end; ++i) line += " " + words[i];
    out << line << (end < words.size() ? continuation(shell, words[end - 1]) : "") << "\n";
    first = end;
    indent = Continued_Indent;
  }
}

void write_wrapped(const std::string& text, std::ostream& out, const std::string& indent) {
  std::string line = indent;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? space : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    if (line.size() > indent.size() && line.size() + 1 + word.size() > Longest_Line) {
      out << line << "\n";
      line = indent + "  " + word;
    } else {
      line += (line.size() > indent.size() ? " " : "") + word;
    }
  }
  out << line << "\n";
}

}  // namespace host
