#include "engine/io/json_text.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/core/text_position.h"

namespace engine {

bool FitsFloat(const nlohmann::json& v) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::abs(d) <= static_cast<double>(std::numeric_limits<float>::max());
}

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

// What the parser does not refuse on its own, found in one pass over the structure: too deep a
// nesting or a NUL byte (the parser takes a NUL for the end of the text), whichever comes
// first, and the first key repeated within one object.
struct StructureScan {
  std::size_t stopAt = std::string::npos;  // the byte of the first '[' or '{' too deep, or a NUL
  bool nul = false;
  std::size_t duplicateAt = std::string::npos;
  std::string duplicateKey;
};

std::string KeyText(std::string_view quoted) {
  try {
    return nlohmann::json::parse(quoted).get<std::string>();
  } catch (const nlohmann::json::exception&) {
    return std::string(quoted);  // the parser reports the bad escape itself
  }
}

StructureScan ScanStructure(std::string_view text) {
  struct Level {
    bool object;
    bool expectKey;
    std::size_t firstKey;  // this object's keys are keys[firstKey..]
    // Looked up by hash once an object has many keys; until then a look along them is quicker.
    std::unique_ptr<std::unordered_set<std::string_view>> many;
  };
  constexpr std::size_t kFewKeys = 16;
  StructureScan scan;
  std::vector<Level> levels;
  // The keys of every open object, innermost last, as views of the text; a key with escapes is
  // a view of its decoded form, kept in `decoded`.
  std::vector<std::string_view> keys;
  std::deque<std::string> decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\0':
        scan.stopAt = i;
        scan.nul = true;
        return scan;
      case '{':
      case '[':
        if (levels.size() >= kMaxJsonDepth) {
          scan.stopAt = i;
          return scan;
        }
        levels.push_back({c == '{', c == '{', keys.size(), nullptr});
        break;
      case '}':
      case ']':
        if (!levels.empty()) {
          keys.resize(levels.back().firstKey);
          levels.pop_back();
        }
        break;
      case ',':
        if (!levels.empty() && levels.back().object) levels.back().expectKey = true;
        break;
      case '"': {
        const std::size_t start = i;
        bool escaped = false;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\0') {
            scan.stopAt = i;
            scan.nul = true;
            return scan;
          }
          if (text[i] == '\\') {
            escaped = true;
            ++i;
          }
        }
        if (i >= text.size()) return scan;  // an open string: the parser says where
        Level* level = levels.empty() ? nullptr : &levels.back();
        if (!level || !level->object || !level->expectKey) break;
        level->expectKey = false;
        std::string_view key = text.substr(start + 1, i - start - 1);
        if (escaped) key = decoded.emplace_back(KeyText(text.substr(start, i + 1 - start)));
        bool repeated = false;
        if (level->many) {
          repeated = !level->many->insert(key).second;
        } else {
          for (std::size_t k = level->firstKey; k < keys.size() && !repeated; ++k) {
            repeated = keys[k] == key;
          }
          if (!repeated && keys.size() - level->firstKey >= kFewKeys) {
            level->many = std::make_unique<std::unordered_set<std::string_view>>(
                keys.begin() + static_cast<std::ptrdiff_t>(level->firstKey), keys.end());
            level->many->insert(key);
          }
        }
        if (!repeated) {
          keys.push_back(key);
        } else if (scan.duplicateAt == std::string::npos) {
          scan.duplicateAt = start;
          scan.duplicateKey = std::string(key);
        }
        break;
      }
      default:
        break;
    }
  }
  return scan;
}

}  // namespace

nlohmann::json ParseJsonText(const std::string& text, const std::string& file) {
  const StructureScan scan = ScanStructure(text);
  if (scan.stopAt != std::string::npos) {
    const TextPosition at = PositionOfByte(text, scan.stopAt);
    throw JsonTextError(file, at.line, at.column,
                        scan.nul ? "unexpected NUL byte"
                                 : "arrays and objects nest deeper than " +
                                       std::to_string(kMaxJsonDepth) + " levels");
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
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
  if (scan.duplicateAt != std::string::npos) {
    const TextPosition at = PositionOfByte(text, scan.duplicateAt);
    throw JsonTextError(
        file, at.line, at.column,
        "the key " + JsonExcerpt(scan.duplicateKey) + " appears twice in one object");
  }
  return doc;
}

namespace {

// Appends to `out` until it holds more than `limit` characters; the caller cuts.
void AppendExcerpt(const nlohmann::json& v, std::size_t limit, std::size_t depth,
                   std::string& out) {
  if (out.size() > limit) return;
  if (v.is_object() || v.is_array()) {
    if (depth > 16) {
      out += "...";
      return;
    }
    out += v.is_object() ? '{' : '[';
    bool first = true;
    for (auto it = v.begin(); it != v.end() && out.size() <= limit; ++it) {
      if (!first) out += ',';
      first = false;
      if (v.is_object()) {
        AppendExcerpt(it.key(), limit, depth + 1, out);
        out += ':';
      }
      AppendExcerpt(*it, limit, depth + 1, out);
    }
    out += v.is_object() ? '}' : ']';
    return;
  }
  if (v.is_string() && v.get_ref<const std::string&>().size() > limit) {
    // Only the part that can show; a character cut in two is replaced, not an error.
    const nlohmann::json head = v.get_ref<const std::string&>().substr(0, limit + 1);
    out += head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string JsonExcerpt(const nlohmann::json& value, std::size_t limit) {
  std::string out;
  AppendExcerpt(value, limit, 0, out);
  if (out.size() > limit) {
    out.resize(limit > 3 ? limit - 3 : 0);
    out += "...";
  }
  return out;
}

FileReadError::FileReadError(const std::string& file, std::string reason)
    : std::runtime_error(file + ": " + reason), reason(std::move(reason)) {}

std::string ReadTextFile(const std::filesystem::path& file, std::size_t maxBytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) {
    throw FileReadError(file.string(), ec && ec != std::errc::no_such_file_or_directory
                                           ? "cannot read the file: " + ec.message()
                                           : "cannot read the file: no such file");
  }
  if (fs::is_directory(status))
    throw FileReadError(file.string(), "cannot read the file: it is a folder");
  if (!fs::is_regular_file(status))
    throw FileReadError(file.string(), "cannot read the file: it is not a regular file");
  const std::string tooLarge = "cannot read the file: it is larger than " +
                               std::to_string(maxBytes >> 20) + " MB, the most one file may hold";
  if (const auto size = fs::file_size(file, ec); !ec && size > maxBytes) {
    throw FileReadError(file.string(), tooLarge);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw FileReadError(file.string(),
                        std::string("cannot read the file: ") + std::strerror(errno));
  // Read in pieces up to one byte past the limit: the size may have changed since it was asked.
  std::string text;
  char piece[1 << 16];
  while (text.size() <= maxBytes && in.read(piece, sizeof piece).gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw FileReadError(file.string(), "cannot read the file");
  if (text.size() > maxBytes) throw FileReadError(file.string(), tooLarge);
  return text;
}

}  // namespace engine
