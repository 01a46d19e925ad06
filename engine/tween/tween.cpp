/*
 * Moves nodes along waypoint paths and turns them by Euler angles over a set duration. PathTween
 * and RotateTween take a record from the manager's pool, fill it in and return a handle; Animate
 * then advances the running records and runs the completion actions of those that finish. A handle
 * reaches its record by index and generation, so it goes dead once the record is released. Ending
 * a tween only clears its alive flag: the record returns to the free list at the end of Animate or
 * on a scene unload.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/tween/path_mover.h"

namespace engine {

// Time is clamped first, so no curve overshoots. The in-out curves are two mirrored halves meeting
// at 0.5: InOutCubic gives 4 * 0.125 = 0.5 at t = 0.5 and 1 - 4 * 0.25^3 = 0.9375 at t = 0.75. A
// value with no case is treated as linear.
float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = 1.0f - t;
      return 1.0f - 4.0f * u * u * u;
    }
    case Ease::InSine:
      return 1.0f - std::cos(t * 1.5707964f);
    case Ease::OutSine:
      return std::sin(t * 1.5707964f);
  }
  return t;
}

namespace tween_detail {

enum class Kind { Path, Rotate };

struct TweenState {
  Kind kind = Kind::Path;
  Ref<Node> node;
  float duration = 0.0f;
  double elapsed = 0.0;
  Ease ease = Ease::OutQuad;
  TweenAction onComplete;
  bool alive = true;
  bool started = false;
  // Counts the record's uses: a handle made for an earlier use names an older generation.
  std::uint32_t generation = 0;

  // Path
  PathOptions options;
  std::vector<Vec3> waypoints;
  std::vector<float> lengths;  // cumulative arc length at each table sample
  // Rotate
  Vec3 euler{0.0f};
  Quat startRotation = IdentityQuat();

  // The spline point at a global parameter u in [0, 1] over all segments.
  Vec3 PointAt(float u) const {
    const std::size_t n = waypoints.size();
    if (n == 0) return Vec3(0.0f);
    if (n == 1) return waypoints[0];
    const float scaled = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(n - 1);
    // With three waypoints, u = 1 scales to 2, one past the last segment; the cap picks segment 1
    // with t = 1, which is the final waypoint.
    const std::size_t seg = std::min(static_cast<std::size_t>(scaled), n - 2);
    const float t = scaled - static_cast<float>(seg);
    const Vec3& p1 = waypoints[seg];
    const Vec3& p2 = waypoints[seg + 1];
    if (options.type == PathType::Linear) return p1 + (p2 - p1) * t;
    // Open ends continue the first and last segments straight on.
    const Vec3 p0 = seg > 0 ? waypoints[seg - 1] : p1 * 2.0f - p2;
    const Vec3 p3 = seg + 2 < n ? waypoints[seg + 2] : p2 * 2.0f - p1;
    const float t2 = t * t;
    const float t3 = t2 * t;
    // Uniform Catmull-Rom: t = 0 gives p1 and t = 1 gives p2, so the curve passes through the
    // waypoints, and the tangent at p1 is half of p2 - p0.
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
  }

  // Needs at least two waypoints, which callers check first. PointAtLength must get the same count
  // Finalise used, so the waypoints and resolution have to stay unchanged once lengths is built.
  int Samples() const {
    return std::max(options.resolution, 1) * static_cast<int>(waypoints.size() - 1);
  }

  // Puts the node's position in front unless the first waypoint is already there, then measures
  // the path as straight chords between samples. Three waypoints at resolution 10 give 20 chords
  // and 21 entries, the first being 0.
  void Finalise(const Vec3& start) {
    if (waypoints.empty() || glm::distance(start, waypoints.front()) > 1e-5f) {
      waypoints.insert(waypoints.begin(), start);
    }
    lengths.clear();
    if (waypoints.size() < 2) return;
    const int samples = Samples();
    lengths.reserve(static_cast<std::size_t>(samples) + 1);
    lengths.push_back(0.0f);
    Vec3 prev = waypoints.front();
    for (int i = 1; i <= samples; ++i) {
      const Vec3 p = PointAt(static_cast<float>(i) / static_cast<float>(samples));
      lengths.push_back(lengths.back() + glm::distance(prev, p));
      prev = p;
    }
  }

  // The point a fraction of the path's length along it: constant speed.
  Vec3 PointAtLength(float fraction) const {
    if (waypoints.size() < 2) return waypoints.empty() ? Vec3(0.0f) : waypoints[0];
    const float total = lengths.back();
    // When the waypoints coincide there is no length to divide up; the negated test also sends a
    // NaN total this way.
    if (!(total > 0.0f)) return PointAt(fraction);
    const float target = std::clamp(fraction, 0.0f, 1.0f) * total;
    const auto it = std::lower_bound(lengths.begin(), lengths.end(), target);
    // A target of 0 finds entry 0, which has no predecessor to interpolate from, so the index
    // starts at 1.
    const std::size_t i =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - lengths.begin(), 1));
    const std::size_t hi = std::min(i, lengths.size() - 1);
    const float span = lengths[hi] - lengths[hi - 1];
    const float local = span > 0.0f ? (target - lengths[hi - 1]) / span : 0.0f;
    // Turns the length back into a spline parameter. With lengths {0, 1, 4} and fraction 0.5, the
    // target 2 lies a third of the way into the second interval, so u = (1 + 1/3) / 2, about
    // 0.667.
    const float u = (static_cast<float>(hi - 1) + local) / static_cast<float>(Samples());
    return PointAt(u);
  }

  void Apply(float progress) {
    Node* n = node.Get();
    if (!n) return;
    if (kind == Kind::Path) {
      // The end is set from the waypoint itself, so no rounding in the table or spline shows in
      // the final position.
      n->SetPosition(progress >= 1.0f ? waypoints.back() : PointAtLength(progress));
    } else {
      // The angles are scaled before they become a quaternion, so a 360 degree turn passes through
      // 180 halfway; blending between start and end rotations would not move at all.
      n->SetRotation(Euler(euler * progress) * startRotation);
    }
  }

  // The starting pose is read when the tween first runs, not when it is created, so moves made in
  // between are respected.
  void Start() {
    started = true;
    Node* n = node.Get();
    if (!n) return;
    if (kind == Kind::Path) {
      Finalise(n->position());
    } else {
      startRotation = n->rotation();
    }
  }
};

// Records at fixed addresses (a completion may start a tween while the manager walks them),
// the free ones, and the running ones in the order they started. Handles share the pool, so
// one kept past the manager still reads its record as ended.
struct TweenPool {
  std::vector<std::unique_ptr<TweenState>> records;
  std::vector<std::uint32_t> free;
  std::vector<std::uint32_t> running;
};

}  // namespace tween_detail

using tween_detail::TweenState;

TweenState* Tween::Live() const {
  if (!pool_ || index_ >= pool_->records.size()) return nullptr;
  TweenState& s = *pool_->records[index_];
  return s.generation == generation_ && s.alive ? &s : nullptr;
}

bool Tween::IsActive() const {
  return Live() != nullptr;
}

Tween& Tween::SetEase(Ease ease) {
  if (TweenState* s = Live()) s->ease = ease;
  return *this;
}

Tween& Tween::OnComplete(TweenAction action) {
  if (TweenState* s = Live()) s->onComplete = std::move(action);
  return *this;
}

// Without `complete` the node stays where it is and the action is not run. The record stays in the
// running list until Animate sweeps it.
void Tween::Kill(bool complete) {
  TweenState* live = Live();
  if (!live) return;
  TweenState& s = *live;
  s.alive = false;
  if (!complete) return;
  // A tween not yet animated has no start pose, and its waypoints may be empty; Apply needs both
  // filled in.
  if (!s.started) s.Start();
  s.Apply(1.0f);
  if (s.onComplete) {
    // The action is moved to a local first, so it survives if the record's own copy is cleared
    // while it runs.
    auto action = std::move(s.onComplete);
    action();
  }
}

std::vector<Vec3> Tween::PathGetDrawPoints(int subdivisionsPerSegment) const {
  std::vector<Vec3> out;
  PathGetDrawPoints(out, subdivisionsPerSegment);
  return out;
}

void Tween::PathGetDrawPoints(std::vector<Vec3>& out, int subdivisionsPerSegment) const {
  out.clear();
  const TweenState* s = Live();
  if (!s || s->kind != tween_detail::Kind::Path || !s->started || s->waypoints.size() < 2 ||
      subdivisionsPerSegment < 1) {
    return;
  }
  // Points are evenly spaced in the spline parameter, not in length. Four waypoints at 10
  // subdivisions give 41 points, both ends included.
  const std::size_t count =
      s->waypoints.size() * static_cast<std::size_t>(subdivisionsPerSegment) + 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(s->PointAt(static_cast<float>(i) / static_cast<float>(count - 1)));
  }
}

std::vector<Vec3> Tween::PathWaypoints() const {
  const TweenState* s = Live();
  if (!s || !s->started) return {};
  return s->waypoints;
}

TweenManager::TweenManager(Engine&) : pool_(std::make_shared<tween_detail::TweenPool>()) {
  Reserve(kInitialTweens);
}

TweenManager::~TweenManager() {
  // Handles outlive the manager as ended tweens.
  for (const std::uint32_t i : pool_->running) pool_->records[i]->alive = false;
}

// Free records count towards the request and get their vectors enlarged; only the shortfall is
// created. With 5 free and 8 asked for, 3 are added.
void TweenManager::Reserve(std::size_t tweens, std::size_t waypoints, std::size_t samples) {
  tween_detail::TweenPool& pool = *pool_;
  for (const std::uint32_t i : pool.free) {
    if (tweens == 0) break;
    TweenState& s = *pool.records[i];
    s.waypoints.reserve(waypoints + 1);  // the start may be put before them
    s.lengths.reserve(samples + 1);
    --tweens;
  }
  pool.records.reserve(pool.records.size() + tweens);
  // Both index lists can hold every record, so starting and releasing tweens does not grow them.
  pool.free.reserve(pool.records.capacity());
  pool.running.reserve(pool.records.capacity());
  for (; tweens > 0; --tweens) {
    auto s = std::make_unique<TweenState>();
    s->alive = false;
    s->waypoints.reserve(waypoints + 1);
    s->lengths.reserve(samples + 1);
    pool.free.push_back(static_cast<std::uint32_t>(pool.records.size()));
    pool.records.push_back(std::move(s));
  }
}

Tween TweenManager::Start(Node& node, TweenState*& state) {
  tween_detail::TweenPool& pool = *pool_;
  // Doubles the pool: with 64 records all in use, 64 more are added.
  if (pool.free.empty()) Reserve(std::max<std::size_t>(pool.records.size(), 1));
  const std::uint32_t index = pool.free.back();
  pool.free.pop_back();
  TweenState& s = *pool.records[index];
  // A fresh tween in a used record: everything but the room and the generation starts over.
  s.kind = tween_detail::Kind::Path;
  s.node = &node;
  s.duration = 0.0f;
  s.elapsed = 0.0;
  s.ease = Ease::OutQuad;
  s.onComplete = nullptr;
  s.alive = true;
  s.started = false;
  s.options = PathOptions{};
  s.waypoints.clear();
  s.lengths.clear();
  s.euler = Vec3(0.0f);
  s.startRotation = IdentityQuat();
  pool.running.push_back(index);
  state = &s;
  return Tween(pool_, index, s.generation);
}

// The caller must take the index out of the running list itself. Raising the generation is what
// cuts off old handles once the record is reused.
void TweenManager::Release(std::uint32_t index) {
  TweenState& s = *pool_->records[index];
  s.alive = false;
  ++s.generation;
  s.node.Reset();
  s.onComplete = nullptr;  // its captures go now, not when the record is next used
  pool_->free.push_back(index);
}

// The running list can still hold ended tweens waiting for the sweep, so its size would be too
// high.
std::size_t TweenManager::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(pool_->running.begin(), pool_->running.end(),
                    [&](std::uint32_t i) { return pool_->records[i]->alive; }));
}

int TweenManager::KillAll(const Node& node) {
  int n = 0;
  for (const std::uint32_t i : pool_->running) {
    TweenState& s = *pool_->records[i];
    if (s.alive && s.node.Get() == &node) {
      s.alive = false;
      ++n;
    }
  }
  return n;
}

void TweenManager::Animate(float scaledDelta, float) {
  tween_detail::TweenPool& pool = *pool_;
  // Tweens started by a completion action wait for the next frame.
  const std::size_t count = pool.running.size();
  // Walks by index because an action may start a tween and make the running list reallocate.
  for (std::size_t i = 0; i < count; ++i) {
    TweenState& s = *pool.records[pool.running[i]];
    if (!s.alive) continue;
    if (!s.node) {  // its node is gone: the tween dies with it, silently
      s.alive = false;
      continue;
    }
    if (!s.started) s.Start();
    s.elapsed += scaledDelta;
    // Frame deltas are floats; a sum a hair short of the duration still ends on that frame.
    const double raw = s.duration > 0.0f ? s.elapsed / s.duration : 1.0;
    const float t = raw >= 1.0 - 1e-5 ? 1.0f : static_cast<float>(raw);
    s.Apply(t >= 1.0f ? 1.0f : Evaluate(s.ease, t));
    if (t >= 1.0f) {
      // Cleared before the action runs, so a handle used inside it already reads as ended and
      // killing it does nothing.
      s.alive = false;
      if (s.onComplete) {
        auto action = std::move(s.onComplete);
        action();
      }
    }
  }
  // Ended records go back to the pool; the running keep their order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pool.running.size(); ++i) {
    const std::uint32_t index = pool.running[i];
    if (pool.records[index]->alive) {
      pool.running[kept++] = index;
    } else {
      Release(index);
    }
  }
  pool.running.resize(kept);
}

// Drops all running tweens, whichever node they drive, without running their completion actions.
void TweenManager::SceneUnloading(Scene&) {
  for (const std::uint32_t i : pool_->running) Release(i);
  pool_->running.clear();
}

Tween PathTween(Node& node, std::span<const Vec3> waypoints, float duration, PathOptions options) {
  TweenState* s = nullptr;
  Tween tween = Engine::Current().Module<TweenManager>().Start(node, s);
  s->kind = tween_detail::Kind::Path;
  s->duration = duration;
  s->options = options;
  // Copies the points, so the caller's span need only last for this call.
  s->waypoints.assign(waypoints.begin(), waypoints.end());
  return tween;
}

Tween PathTween(Node& node, std::initializer_list<Vec3> waypoints, float duration,
                PathOptions options) {
  return PathTween(node, std::span<const Vec3>(waypoints.begin(), waypoints.size()), duration,
                   options);
}

Tween RotateTween(Node& node, const Vec3& eulerDegrees, float duration) {
  TweenState* s = nullptr;
  Tween tween = Engine::Current().Module<TweenManager>().Start(node, s);
  s->kind = tween_detail::Kind::Rotate;
  s->duration = duration;
  s->euler = eulerDegrees;
  return tween;
}

// Restarting drops an unfinished run without invoking onComplete. Called from onComplete itself,
// it starts a new run that first moves on the next frame.
void PathMover::Play() {
  tween_.Kill(false);
  PathOptions o;
  o.type = catmullRom ? PathType::CatmullRom : PathType::Linear;
  o.resolution = resolution;
  tween_ = PathTween(node(), waypoints, duration, o);
  tween_.SetEase(ease).OnComplete([life = Ref<PathMover>(this)] {
    if (PathMover* self = life.Get()) self->onComplete.Invoke();
  });
}

void RegisterTweenTypes() {
  TypeRegistry::Instance()
      .Register<PathMover>("PathMover")
      .Field("waypoints", &PathMover::waypoints)
      .Field("duration", &PathMover::duration)
      .Field("ease", &PathMover::ease)
      .Field("catmullRom", &PathMover::catmullRom)
      .Field("resolution", &PathMover::resolution)
      .Field("playOnEnable", &PathMover::playOnEnable)
      .Field("onComplete", &PathMover::onComplete)
      .Action("Play", &PathMover::Play)
      .Action("Kill", &PathMover::Kill);
}

}  // namespace engine
