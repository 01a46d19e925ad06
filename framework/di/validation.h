#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace Template::Scripts::DI {

// Scene validation: warns about every `In` field that nothing the scene's container offers can
// fill, and every `Get` / `GetChild` field that finds nothing, so a level designer sees a missing
// service before playing. The game tolerates all of these, hence warnings.
void ValidateInjection(engine::Scene& scene, const std::string& file,
                       std::vector<std::string>& warnings);

}  // namespace Template::Scripts::DI
