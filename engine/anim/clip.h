#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class SceneObject;
class Node;

// A stable 32-bit id of a name (FNV-1a), the same on every run and platform.
int StringToHash(std::string_view name);

// Writes an animated property of a scene object. Built in: "position", "rotation" (euler
// degrees), "scale" of the node, all local. Other modules add theirs (a UI rectangle's
// "anchoredPosition", say) with RegisterAnimProperty.
struct AnimProperty {
  int components = 3;
  std::function<void(SceneObject&, const float* values)> write;
  bool rotation = false;  // values are euler degrees, blended as a rotation
};
void RegisterAnimProperty(const std::string& name, AnimProperty property);
const AnimProperty* FindAnimProperty(const std::string& name);

struct Keyframe {
  float time = 0.0f;
  float values[4] = {0, 0, 0, 0};
};

// Keyframes of one property of one node, linearly interpolated (rotations by slerp).
struct Track {
  std::string path;  // relative to the animating object ("" for itself), or "/Root/Child"
  std::string property;
  const AnimProperty* writer = nullptr;
  std::vector<Keyframe> keys;
  // A rotation track's keys as quaternions, worked out once by Prepare (until then, and after
  // the keys change, every sample converts the keys it blends).
  std::vector<Quat> turns;
  // Per pair of neighbouring rotation keys, what a slerp between them works out from the two keys
  // alone (Prepare fills it with the quaternions): a sample then only blends.
  struct Arc {
    Quat to;  // the second key, or its negation when that is the shorter way
    float angle = 0.0f;
    float sinAngle = 0.0f;
    bool linear = false;  // keys so close that the blend is a plain mix
  };
  std::vector<Arc> arcs;
  void Prepare();
  // Samples at `time`, clamped to the first and last keys.
  void Sample(float time, float* out) const;
};

// Which object each track drives, resolved once per owner.
struct Binding {
  std::vector<Ref<SceneObject>> targets;  // per track; empty Ref when the path found nothing
};
void Bind(const std::vector<Track>& tracks, SceneObject& owner, Binding& binding);
// Writes every bound track at `time`; `skipRoot` leaves the owner's own position and rotation.
void Apply(const std::vector<Track>& tracks, const Binding& binding, float time,
           const SceneObject& owner, bool skipRoot);

}  // namespace engine
