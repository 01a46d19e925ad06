#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/material.h"

namespace engine {
class Scene;
}

namespace Template::Effects::Shaders {

// What both rounding drivers share: the centre node, the material they feed, and one error in
// the log (not one per frame) when either is missing.
class RoundMeshBase : public engine::Behaviour {
 public:
  engine::Ref<engine::Node> Center;
  engine::MaterialPtr Material;
  float Power = 0.0f;

 protected:
  // The material and centre, or null after reporting what is missing (once).
  engine::Material* Target();

 private:
  bool reported_ = false;
};

// Feeds the rounding shader the centre, a bend direction and the strength, every frame.
class RoundMesh final : public RoundMeshBase {
 public:
  engine::Vec3 Direction{0.0f};

 protected:
  void Update() override;
};

// The variant that bends only beyond a distance from the centre.
class RoundMeshV2 final : public RoundMeshBase {
 public:
  float Offset = 0.0f;

 protected:
  void Update() override;
};

// For the scene validator: a warning per rounding driver without its centre or material.
void ValidateRoundMeshes(engine::Scene& scene, const std::string& file,
                         std::vector<std::string>& warnings);

}  // namespace Template::Effects::Shaders
