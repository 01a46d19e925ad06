#pragma once

// What the engine's own sources share; nothing outside engine/core includes this.

#include <string>

#include "engine/core/engine.h"

namespace engine {

// Names a failing callback in the log: which one, on which object.
inline std::string Describe(const Component& c, const char* what) {
  return std::string(what) + " of a component on '" + c.sceneObject().Path() + "'";
}

template <class F>
void Engine::ForEachModule(const char* where, F&& fn) {
  ++moduleWalks_;
  for (EngineModule* m : orderedModules_) Guard(where, [&] { fn(*m); });
  if (--moduleWalks_ == 0 && !joiningModules_.empty()) JoinModules();
}

}  // namespace engine
