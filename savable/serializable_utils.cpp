/*
 * Formats the vector and quaternion records as bracketed text through one shared helper.
 */
#include "savable/serializable_utils.h"

#include <charconv>
#include <initializer_list>

namespace Template::Scripts::Utils {

namespace {

std::string Join(std::initializer_list<float> values) {
  std::string out = "[";
  bool first = true;
  for (float v : values) {
    if (!first) out += ", ";
    first = false;
    char buffer[32];
    // to_chars writes no terminating null, so the text ends at result.ptr; the shortest form of a
    // float fits well within 32 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
  }
  out += "]";
  return out;
}

}  // namespace

std::string SerializableUtils::SerializableVector3::ToString() const {
  return Join({x, y, z});
}

std::string SerializableUtils::SerializableQuaternion::ToString() const {
  return Join({x, y, z, w});
}

}  // namespace Template::Scripts::Utils
