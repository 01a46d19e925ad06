#pragma once

#include "engine/core/scene_object.h"
#include "engine/render/mesh.h"

namespace engine {

// A new active object in the active scene named after the shape ("Sphere", "Cube"...), with a
// MeshRenderer and the matching collider: box for cubes (and thin boxes under planes and quads,
// flush with their visible face), sphere for spheres, Y capsule for capsules and cylinders.
SceneObject& CreatePrimitive(PrimitiveType type, Node* parent = nullptr);

}  // namespace engine
