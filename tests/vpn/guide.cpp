#include "guide.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A block is a run of lines indented by four spaces or more, as Markdown
// shows code; a blank line ends it, as in the docs' own checks.
std::vector<std::string> blocks_of(const std::string& text) {
  std::vector<std::string> blocks;
  std::string block;
  std::size_t cut = 0;
  for (const std::string& line : lines_of(text)) {
    if (line.compare(0, 4, "    ") != 0) {
      if (!block.empty()) blocks.push_back(block);
      block.clear();
      continue;
    }
    if (block.empty()) cut = line.find_first_not_of(' ');
    block += (line.size() > cut ? line.substr(cut) : "") + "\n";
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c));
    if (!space)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  return out;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

Guide::Guide(const std::string& name) : where_("docs/" + name) {
  std::ifstream in(std::string(CORVID_SOURCE_DIR) + "/docs/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + where_);
  text_ = text.str();
}

void Guide::lacks(const std::string& what) const {
  throw std::runtime_error(where_ + " no longer has " + what);
}

Guide Guide::section(const std::string& heading) const {
  const std::string start = "\n## " + heading + "\n";
  const std::size_t at = ("\n" + text_).find(start);
  if (at == std::string::npos) lacks("the heading '## " + heading + "'");
  const std::size_t body = at + start.size() - 1;
  const std::size_t end = text_.find("\n## ", body);
  return Guide(where_ + ", '" + heading + "'",
               text_.substr(body, end == std::string::npos ? end : end + 1 - body));
}

Guide Guide::after(const std::string& text) const {
  const std::size_t at = text_.find(text);
  if (at == std::string::npos) lacks("'" + text + "'");
  return Guide(where_ + " after '" + text + "'", text_.substr(at + text.size()));
}

std::string Guide::block(const std::string& key) const {
  for (const std::string& block : blocks_of(text_))
    if (block.find(key) != std::string::npos) return block;
  lacks("a block with '" + key + "'");
}

std::string Guide::command(const std::string& line) const {
  for (const std::string& block : blocks_of(text_))
    for (const std::string& got : lines_of(block))
      if (got == line) return line;
  lacks("the line '" + line + "'");
}

void Guide::says(const std::string& text) const {
  if (squeezed(text_).find(squeezed(text)) == std::string::npos) lacks("'" + text + "'");
}

std::vector<std::string> Guide::headings() const {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text_))
    if (line.compare(0, 3, "## ") == 0) found.push_back(line.substr(3));
  return found;
}

std::string with_word(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    const std::size_t end = at + from.size();
    if ((at > 0 && is_word_char(text[at - 1])) ||
        (end < text.size() && is_word_char(text[end]))) {
      at = end;
      continue;
    }
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}
