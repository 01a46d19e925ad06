#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"

// How a load says what went wrong; shared by the loader's files, not part of its API.
namespace engine::loader_detail {

// A value as a message shows it: its kind and an excerpt ("an integer 3", "null").
std::string Shown(const nlohmann::json& v);

// A load's errors, one a line, for the SceneLoadError's message.
std::string JoinErrors(const std::vector<std::string>& errors);

// Anything but a SceneLoadError escaping a load (a component's constructor, the file system) is
// still a load error of the file, so callers need to catch only the one kind.
template <class F>
decltype(auto) GuardLoad(const std::string& file, F&& build) {
  try {
    return build();
  } catch (const SceneLoadError&) {
    throw;
  } catch (const std::exception& e) {
    const std::string message = file + ": " + e.what();
    throw SceneLoadError(message, {message});
  }
}

}  // namespace engine::loader_detail
