/*
 * Wraps a path tween in a component whose settings are plain fields. Play hands them to a new
 * tween, so later edits to the fields take effect only at the next Play.
 */
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/tween/tween.h"

namespace engine {

template <>
struct EnumNames<Ease> {
  static constexpr const char* kTypeName = "Ease";
  // Must stay in the order of the Ease enumerators, from Linear to OutSine.
  static constexpr const char* kNames[] = {"Linear",     "InQuad",  "OutQuad",
                                           "InOutQuad",  "InCubic", "OutCubic",
                                           "InOutCubic", "InSine",  "OutSine"};
};

// Scene-file access to a path tween: moves its node through `waypoints` (world positions).
class PathMover final : public Component {
 public:
  std::vector<Vec3> waypoints;
  float duration = 1.0f;
  Ease ease = Ease::OutQuad;
  bool catmullRom = true;
  int resolution = 10;
  bool playOnEnable = false;
  SceneEvent onComplete;

  void Play();
  void Kill() { tween_.Kill(false); }
  const Tween& tween() const { return tween_; }

 protected:
  void OnEnable() override {
    if (playOnEnable) Play();
  }
  // Stops the tween without running its completion action, so onComplete does not fire during
  // destruction.
  void OnDestroy() override { tween_.Kill(false); }

 private:
  Tween tween_;
};

}  // namespace engine
