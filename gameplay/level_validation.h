#pragma once

#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace Project::Scripts {

// Level mistakes a designer makes that load fine but spoil the catch: added to `validate`'s
// warnings for the scene file.
void ValidateLevel(engine::Scene& scene, const std::string& file,
                   std::vector<std::string>& warnings);

}  // namespace Project::Scripts
