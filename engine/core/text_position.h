#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Where a byte of a text file sits, for error messages a person can follow to the spot.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

inline TextPosition PositionOfByte(std::string_view text, std::size_t byte) {
  TextPosition p;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

}  // namespace engine
