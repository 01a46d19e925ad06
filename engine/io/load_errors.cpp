/*
 * Words the messages of a load: a refused value becomes its kind and a short excerpt, and the
 * collected errors become one text.
 */
#include "engine/io/load_errors.h"

#include <nlohmann/json.hpp>

#include "engine/io/json_text.h"

namespace engine::loader_detail {

using nlohmann::json;

namespace {

std::string Kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

}  // namespace

std::string Shown(const json& v) {
  // A null has only one value, so its kind says it all; otherwise this would read "null null".
  if (v.is_null()) return "null";
  return Kind(v) + " " + JsonExcerpt(v);
}

std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string text;
  // The newline goes in front, once there is text, so none trails and an empty list gives an empty
  // string.
  for (const auto& e : errors) text += (text.empty() ? "" : "\n") + e;
  return text;
}

}  // namespace engine::loader_detail
