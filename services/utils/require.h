#pragma once

#include <stdexcept>
#include <string>

namespace Template::Scripts::Utils {

// The object a field must hold, or a clear error when the scene did not provide it: a missing
// service is a scene mistake that the engine logs, never a null dereference.
template <class Field>
auto& Require(const Field& field, const char* what) {
  if (!field) throw std::logic_error(std::string(what) + " is missing");
  return *field;
}

}  // namespace Template::Scripts::Utils
