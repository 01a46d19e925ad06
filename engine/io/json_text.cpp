#include "engine/io/json_text.h"

#include "engine/core/text_position.h"

namespace engine {

JsonTextError::JsonTextError(const std::string& file, std::size_t line, std::size_t column,
                             std::string detail)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                         ": malformed JSON: " + detail),
      line(line),
      column(column),
      detail(std::move(detail)) {}

namespace {

// nlohmann's messages start with "[json.exception.NAME.ID] "; the rest reads well on its own.
std::string Detail(const nlohmann::json::exception& e) {
  std::string text = e.what();
  if (const auto syntax = text.find("syntax error"); syntax != std::string::npos) {
    return text.substr(syntax);
  }
  if (const auto close = text.find("] "); close != std::string::npos) return text.substr(close + 2);
  return text;
}

}  // namespace

nlohmann::json ParseJsonText(const std::string& text, const std::string& file) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's byte points just past the offending character.
    const TextPosition at = PositionOfByte(text, e.byte > 0 ? e.byte - 1 : 0);
    throw JsonTextError(file, at.line, at.column, Detail(e));
  } catch (const nlohmann::json::exception& e) {
    // A literal the parser read but cannot hold (a number overflow) names the literal, not
    // where it is: find it in the text.
    std::string detail = Detail(e);
    TextPosition at;
    const auto open = detail.find('\'');
    const auto close = detail.rfind('\'');
    if (open != std::string::npos && close > open + 1) {
      const auto found = text.find(detail.substr(open + 1, close - open - 1));
      if (found != std::string::npos) at = PositionOfByte(text, found);
    }
    throw JsonTextError(file, at.line, at.column, std::move(detail));
  }
}

}  // namespace engine
