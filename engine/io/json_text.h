#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace engine {

// Arrays and objects nested deeper than this are refused before a value is built: nothing we
// read needs a tenth of it, and code that walks values recursively (dump, copies, comparisons)
// stays far from the stack's end.
inline constexpr std::size_t kMaxJsonDepth = 256;
// The most bytes one JSON file may hold (a scene, a prefab, preferences, an asset).
inline constexpr std::size_t kMaxJsonFileBytes = 16u << 20;

// A JSON text that does not parse: where (line and column, 1-based) and what.
class JsonTextError : public std::runtime_error {
 public:
  JsonTextError(const std::string& file, std::size_t line, std::size_t column, std::string detail);
  std::size_t line;
  std::size_t column;
  std::string detail;
};

// Parses a whole JSON text read from `file` (the name only labels errors). Every way the text
// can fail is a JsonTextError whose message is "FILE:LINE:COLUMN: malformed JSON: DETAIL": bad
// syntax, a number too large to hold, nesting deeper than kMaxJsonDepth, a key that appears
// twice in one object, a NUL byte (anything after one would otherwise be ignored).
nlohmann::json ParseJsonText(const std::string& text, const std::string& file);

// A number that a float can hold: a double past the float range has no float to become (the
// conversion is undefined), so readers refuse such a number as they refuse a wrong type.
bool FitsFloat(const nlohmann::json& v);

// A value as compact JSON for a message, cut to at most `limit` characters ("..." at the end
// when cut) however large or deep the value is.
std::string JsonExcerpt(const nlohmann::json& value, std::size_t limit = 80);

// A JSON file that cannot be read: "FILE: REASON", with REASON alone in `reason`.
class FileReadError : public std::runtime_error {
 public:
  FileReadError(const std::string& file, std::string reason);
  std::string reason;
};

// Reads a whole file for one of the JSON readers. A missing file, a folder or anything else that
// is not a regular file, a bad name (too long, say), a file larger than `maxBytes` and a failed
// read are each a FileReadError; no std::filesystem error escapes.
std::string ReadTextFile(const std::filesystem::path& file,
                         std::size_t maxBytes = kMaxJsonFileBytes);

}  // namespace engine
