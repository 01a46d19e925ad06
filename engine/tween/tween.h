#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/inline_function.h"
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
struct TweenPool;
}  // namespace tween_detail

// What a tween runs when it ends: captures up to 64 bytes are kept in the tween's own record.
using TweenAction = InlineFunction<void(), 64>;

// A handle to a running tween. It reads as inactive once the tween completed or was killed,
// and every call on an inactive handle does nothing. The tween itself is a record the tween
// manager keeps and reuses: a handle owns nothing, so copying one never allocates, and a handle
// kept past its tween (or past the manager) still reads as inactive.
class Tween {
 public:
  Tween() = default;

  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }

  Tween& SetEase(Ease ease);
  // Runs once when the tween reaches its end (or is killed with `complete`).
  Tween& OnComplete(TweenAction action);
  // Stops the tween; with `complete` it first jumps to the end and runs its completion action.
  void Kill(bool complete = false);

  // Points along a path tween's spline, `waypoints × subdivisionsPerSegment + 1` of them, evenly
  // spaced in the spline parameter from start to end. Empty until the tween has first updated
  // (that is when its path is finalised), once it is no longer active, and for tweens without a
  // path.
  std::vector<Vec3> PathGetDrawPoints(int subdivisionsPerSegment = 10) const;
  // The same points written into `out` (emptied first), in the room it already has.
  void PathGetDrawPoints(std::vector<Vec3>& out, int subdivisionsPerSegment = 10) const;
  // The finalised waypoints (the start position first when it was prepended); empty like the
  // draw points.
  std::vector<Vec3> PathWaypoints() const;

 private:
  friend class TweenManager;
  Tween(std::shared_ptr<tween_detail::TweenPool> pool, std::uint32_t index,
        std::uint32_t generation)
      : pool_(std::move(pool)), index_(index), generation_(generation) {}
  // The tween's record while it is still running, else null.
  tween_detail::TweenState* Live() const;

  std::shared_ptr<tween_detail::TweenPool> pool_;
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;
};

struct PathOptions {
  PathType type = PathType::CatmullRom;
  // Samples per segment for the length table that gives the tween its constant speed.
  int resolution = 10;
};

// Moves the node's world position through `waypoints` over `duration` seconds of scaled time, at
// constant speed along the path (before easing). The node's position when the tween first updates
// is prepended when it differs from the first waypoint. Default ease: OutQuad.
// The waypoints are copied into the tween's record (room made when the manager was made).
Tween PathTween(Node& node, std::span<const Vec3> waypoints, float duration,
                PathOptions options = {});
Tween PathTween(Node& node, std::initializer_list<Vec3> waypoints, float duration,
                PathOptions options = {});
// Adds `eulerDegrees` to the node's rotation about the world axes over `duration` seconds.
Tween RotateTween(Node& node, const Vec3& eulerDegrees, float duration);

// Runs every tween in scaled time; killed with their node. Tween records come from a pool the
// manager keeps: an ended tween's record (with the room of its path) serves the next one.
class TweenManager final : public EngineModule {
 public:
  // Records made with the manager, before any play, and the path each has room for.
  static constexpr std::size_t kInitialTweens = 8;
  static constexpr std::size_t kInitialWaypoints = 16;
  static constexpr std::size_t kInitialSamples = 256;

  explicit TweenManager(Engine& engine);
  ~TweenManager() override;
  int order() const override { return 100; }
  void Animate(float scaledDelta, float unscaledDelta) override;
  void SceneUnloading(Scene& scene) override;

  // Makes sure `tweens` more can start without allocating, each with room for a path of
  // `waypoints` points and `samples` length samples (the path's resolution × its segments).
  void Reserve(std::size_t tweens, std::size_t waypoints = kInitialWaypoints,
               std::size_t samples = kInitialSamples);
  std::size_t activeCount() const;
  // Kills every tween on a node, without completion.
  int KillAll(const Node& node);

 private:
  friend Tween PathTween(Node&, std::span<const Vec3>, float, PathOptions);
  friend Tween RotateTween(Node&, const Vec3&, float);
  // A fresh record, running from the next Animate; the handle names it.
  Tween Start(Node& node, tween_detail::TweenState*& state);
  void Release(std::uint32_t index);

  std::shared_ptr<tween_detail::TweenPool> pool_;
};

// Registers the tween components with the type registry; safe to call more than once.
void RegisterTweenTypes();

}  // namespace engine
