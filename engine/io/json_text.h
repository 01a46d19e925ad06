#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace engine {

// A JSON text that does not parse: where (line and column, 1-based) and what.
class JsonTextError : public std::runtime_error {
 public:
  JsonTextError(const std::string& file, std::size_t line, std::size_t column, std::string detail);
  std::size_t line;
  std::size_t column;
  std::string detail;
};

// Parses a whole JSON text read from `file` (the name only labels errors). Every way the text
// can fail — bad syntax, a number too large to hold — is a JsonTextError whose message is
// "FILE:LINE:COLUMN: malformed JSON: DETAIL".
nlohmann::json ParseJsonText(const std::string& text, const std::string& file);

}  // namespace engine
