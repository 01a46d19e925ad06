#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace engine {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine
};
enum class PathType { Linear, CatmullRom };

// Progress 0..1 through an ease.
float Evaluate(Ease ease, float t);

namespace tween_detail {
struct TweenState;
}

// A handle to a running tween. It reads as inactive once the tween completed or was killed,
// and every call on an inactive handle does nothing.
class Tween {
 public:
  Tween() = default;

  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }

  Tween& SetEase(Ease ease);
  // Runs once when the tween reaches its end (or is killed with `complete`).
  Tween& OnComplete(std::function<void()> action);
  // Stops the tween; with `complete` it first jumps to the end and runs its completion action.
  void Kill(bool complete = false);

  // Points along a path tween's spline, `waypoints × subdivisionsPerSegment + 1` of them, evenly
  // spaced in the spline parameter from start to end. Empty until the tween has first updated
  // (that is when its path is finalised), once it is no longer active, and for tweens without a
  // path.
  std::vector<Vec3> PathGetDrawPoints(int subdivisionsPerSegment = 10) const;
  // The finalised waypoints (the start position first when it was prepended); empty like the
  // draw points.
  std::vector<Vec3> PathWaypoints() const;

 private:
  friend class TweenManager;
  explicit Tween(std::shared_ptr<tween_detail::TweenState> s) : state_(std::move(s)) {}
  std::shared_ptr<tween_detail::TweenState> state_;
};

struct PathOptions {
  PathType type = PathType::CatmullRom;
  // Samples per segment for the length table that gives the tween its constant speed.
  int resolution = 10;
};

// Moves the node's world position through `waypoints` over `duration` seconds of scaled time, at
// constant speed along the path (before easing). The node's position when the tween first updates
// is prepended when it differs from the first waypoint. Default ease: OutQuad.
Tween PathTween(Node& node, std::vector<Vec3> waypoints, float duration, PathOptions options = {});
// Adds `eulerDegrees` to the node's rotation about the world axes over `duration` seconds.
Tween RotateTween(Node& node, const Vec3& eulerDegrees, float duration);

// Runs every tween in scaled time; killed with their node.
class TweenManager final : public EngineModule {
 public:
  explicit TweenManager(Engine& engine) {}
  int order() const override { return 100; }
  void Animate(float scaledDelta, float unscaledDelta) override;
  void SceneUnloading(Scene& scene) override;

  Tween Add(std::shared_ptr<tween_detail::TweenState> state);
  std::size_t activeCount() const;
  // Kills every tween on a node, without completion.
  int KillAll(const Node& node);

 private:
  std::vector<std::shared_ptr<tween_detail::TweenState>> tweens_;
};

// Registers the tween components with the type registry; safe to call more than once.
void RegisterTweenTypes();

}  // namespace engine
