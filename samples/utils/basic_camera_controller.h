#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace Template::Scripts::Utils {

// Drag to pan: while the primary pointer is held and moving, the node slides on the horizontal
// plane against the drag at a steady `Speed`, whatever the drag's length.
class BasicCameraController final : public engine::Behaviour {
 public:
  float Speed = 1.0f;  // world units per second of scaled time

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Node> _tr;
  // Normalised (0..1 across the screen) on every frame, the first one included: mixing pixels in
  // here would turn a finger already down into one huge drag.
  engine::Vec2 _previousPos{0.0f};
};

}  // namespace Template::Scripts::Utils
