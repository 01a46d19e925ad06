#pragma once

// What of the screen the character covers as it is drawn: the test a person makes by eye when
// the hand is "on" the ring.

#include <vector>

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

namespace app::bot {

// The character's drawn parts, read once and asked about many points of one picture.
class CharacterPicture {
 public:
  // The meshes of every character in the scene (the objects holding a Player), without the drag
  // handles and what they show: those are the finger's, not the body's.
  explicit CharacterPicture(const engine::Camera& camera);

  // Whether the camera's ray through this screen point meets a triangle of the character's
  // meshes in front of the camera.
  bool Covers(engine::Vec2 screenPoint) const;

 private:
  struct Part {
    const engine::Mesh* mesh;
    engine::Mat4 toLocal;
  };
  const engine::Camera& camera_;
  std::vector<Part> parts_;
};

}  // namespace app::bot
