#include "table.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace bench {

namespace {

std::string row_of(const std::vector<std::string>& cells) {
  std::string line = "|";
  for (const std::string& cell : cells) line += " " + cell + " |";
  return line + "\n";
}

}  // namespace

Table::Table(std::vector<std::string> columns) : columns_(std::move(columns)) {}

void Table::add(std::vector<std::string> row) {
  row.resize(columns_.size());
  rows_.push_back(std::move(row));
}

std::string Table::markdown() const {
  std::string text = row_of(columns_) + "|";
  for (std::size_t i = 0; i < columns_.size(); ++i) text += " --- |";
  text += "\n";
  for (const auto& row : rows_) text += row_of(row);
  return text;
}

void publish(const std::string& title, const Table& table, const std::string& path,
             const std::string& note) {
  std::string text = "### " + title + "\n\n" + table.markdown() + "\n";
  std::istringstream lines(note);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) text += line + "\n\n";
  std::cout << "\n" << text << std::flush;
  if (path.empty()) return;
  std::ofstream file(path, std::ios::app);
  file << text;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string take_option(int& argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  std::string value;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (i > 0 && argument.rfind(prefix, 0) == 0)
      value = argument.substr(prefix.size());
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return value;
}

}  // namespace bench
