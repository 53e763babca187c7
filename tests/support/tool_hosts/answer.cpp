#include "answer.h"

#include <sstream>

std::string Answer::operator[](const std::string& key) const {
  const auto field = fields.find(key);
  return field == fields.end() ? "(none)" : field->second;
}

Answer parse_answer(const std::string& line) {
  Answer answer;
  answer.line = line;
  std::istringstream words(line);
  words >> answer.command >> answer.result;
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos)
      answer.fields[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return answer;
}
