/*
 * Runs path and rotation tweens whose state is shared between the manager's list and the handles
 * given to callers. A new tween only records its settings; its first Animate captures the node's
 * starting pose, and each frame then turns elapsed time into eased progress and applies it. Ending
 * or killing a tween clears its alive flag, which handles read at once, while Animate sweeps dead
 * entries from the list after its loop.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/tween/path_mover.h"

namespace engine {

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
      // Two mirrored halves that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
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
  std::function<void()> onComplete;
  bool alive = true;
  bool started = false;

  // Path
  PathOptions options;
  std::vector<Vec3> waypoints;
  std::vector<float> lengths;  // cumulative arc length at each table sample
  // Rotate
  Vec3 euler{0.0f};
  // Captured in Start; each frame's rotation is computed from it, not from the previous frame, so
  // rounding does not build up.
  Quat startRotation = IdentityQuat();

  // The spline point at a global parameter u in [0, 1] over all segments.
  Vec3 PointAt(float u) const {
    const std::size_t n = waypoints.size();
    if (n == 0) return Vec3(0.0f);
    if (n == 1) return waypoints[0];
    const float scaled = std::clamp(u, 0.0f, 1.0f) * static_cast<float>(n - 1);
    // Capped so that u = 1 stays in the last segment: with 3 waypoints scaled is 2, seg becomes 1
    // and t = 1, which is the last waypoint.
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
    // waypoints, with p0 and p3 only shaping the bend.
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
  }

  // Needs at least one waypoint, or the unsigned subtraction wraps; callers return early below
  // two.
  int Samples() const {
    return std::max(options.resolution, 1) * static_cast<int>(waypoints.size() - 1);
  }

  // Leaves at least one waypoint, which Apply relies on when it takes the last. Entry i of the
  // table is the length travelled at u = i / samples: 3 waypoints at resolution 10 give 20 samples
  // and 21 entries.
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
    // With all points in one place there is no length to divide by, so the fraction serves
    // directly as the spline parameter.
    if (!(total > 0.0f)) return PointAt(fraction);
    const float target = std::clamp(fraction, 0.0f, 1.0f) * total;
    // Finds the table interval holding the target length and interpolates inside it. With lengths
    // 0, 2, 10 and a fraction of 0.6 the target is 6, hi is 2, local is (6 - 2) / 8 = 0.5 and u is
    // 1.5 / 2 = 0.75. A target of 0 finds entry 0, so the index is raised to 1 to keep hi - 1
    // valid.
    const auto it = std::lower_bound(lengths.begin(), lengths.end(), target);
    const std::size_t i =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - lengths.begin(), 1));
    const std::size_t hi = std::min(i, lengths.size() - 1);
    const float span = lengths[hi] - lengths[hi - 1];
    const float local = span > 0.0f ? (target - lengths[hi - 1]) / span : 0.0f;
    const float u = (static_cast<float>(hi - 1) + local) / static_cast<float>(Samples());
    return PointAt(u);
  }

  void Apply(float progress) {
    Node* n = node.Get();
    if (!n) return;
    if (kind == Kind::Path) {
      n->SetPosition(progress >= 1.0f ? waypoints.back() : PointAtLength(progress));
    } else {
      // Scaling the angles rather than blending two rotations keeps full turns: 720 degrees really
      // spins twice.
      n->SetRotation(Euler(euler * progress) * startRotation);
    }
  }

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

}  // namespace tween_detail

using tween_detail::TweenState;

bool Tween::IsActive() const {
  return state_ && state_->alive;
}

Tween& Tween::SetEase(Ease ease) {
  if (IsActive()) state_->ease = ease;
  return *this;
}

// Holds a single action; a second call replaces the first.
Tween& Tween::OnComplete(std::function<void()> action) {
  if (IsActive()) state_->onComplete = std::move(action);
  return *this;
}

void Tween::Kill(bool complete) {
  if (!IsActive()) return;
  TweenState& s = *state_;
  // Cleared before the action runs, so a Kill from inside it returns at once.
  s.alive = false;
  if (!complete) return;
  // A tween that has not updated yet still lacks its final waypoints or start rotation, and Apply
  // needs them.
  if (!s.started) s.Start();
  s.Apply(1.0f);
  if (s.onComplete) {
    // Moved to a local so that the action outlives its own run even if it replaces this handle and
    // frees the state.
    auto action = std::move(s.onComplete);
    action();
  }
}

std::vector<Vec3> Tween::PathGetDrawPoints(int subdivisionsPerSegment) const {
  std::vector<Vec3> out;
  if (!IsActive() || state_->kind != tween_detail::Kind::Path || !state_->started ||
      state_->waypoints.size() < 2 || subdivisionsPerSegment < 1) {
    return out;
  }
  // Counted per waypoint, not per segment: 3 waypoints with 10 subdivisions give 31 points.
  const std::size_t count =
      state_->waypoints.size() * static_cast<std::size_t>(subdivisionsPerSegment) + 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(state_->PointAt(static_cast<float>(i) / static_cast<float>(count - 1)));
  }
  return out;
}

std::vector<Vec3> Tween::PathWaypoints() const {
  if (!IsActive() || !state_->started) return {};
  return state_->waypoints;
}

Tween TweenManager::Add(std::shared_ptr<TweenState> state) {
  tweens_.push_back(state);
  return Tween(std::move(state));
}

std::size_t TweenManager::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->alive; }));
}

// Only flags the tweens; they stay in the list until Animate sweeps it, so calling this from a
// completion action does not shift entries under the loop.
int TweenManager::KillAll(const Node& node) {
  int n = 0;
  for (auto& s : tweens_) {
    if (s->alive && s->node.Get() == &node) {
      s->alive = false;
      ++n;
    }
  }
  return n;
}

void TweenManager::Animate(float scaledDelta, float) {
  // Tweens started by a completion action wait for the next frame.
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    TweenState& s = *tweens_[i];
    if (!s.alive) continue;
    if (!s.node) {  // its node is gone: the tween dies with it, silently
      s.alive = false;
      continue;
    }
    // Starting here rather than on creation means the path or rotation begins from wherever the
    // node is at the first update. That frame's delta already counts.
    if (!s.started) s.Start();
    s.elapsed += scaledDelta;
    // Frame deltas are floats; a sum a hair short of the duration still ends on that frame.
    const double raw = s.duration > 0.0f ? s.elapsed / s.duration : 1.0;
    const float t = raw >= 1.0 - 1e-5 ? 1.0f : static_cast<float>(raw);
    // The end bypasses the ease, so Apply gets exactly 1 and a path lands on its last waypoint
    // without rounding.
    s.Apply(t >= 1.0f ? 1.0f : Evaluate(s.ease, t));
    if (t >= 1.0f) {
      s.alive = false;
      if (s.onComplete) {
        auto action = std::move(s.onComplete);
        action();
      }
    }
  }
  std::erase_if(tweens_, [](const auto& s) { return !s->alive; });
}

void TweenManager::SceneUnloading(Scene&) {
  // Handles may still share these states, so they are flagged dead before the list lets go of
  // them. No completion action runs.
  for (auto& s : tweens_) s->alive = false;
  tweens_.clear();
}

Tween PathTween(Node& node, std::vector<Vec3> waypoints, float duration, PathOptions options) {
  auto s = std::make_shared<TweenState>();
  s->kind = tween_detail::Kind::Path;
  s->node = &node;
  s->duration = duration;
  s->options = options;
  s->waypoints = std::move(waypoints);
  return Engine::Current().Module<TweenManager>().Add(std::move(s));
}

Tween RotateTween(Node& node, const Vec3& eulerDegrees, float duration) {
  auto s = std::make_shared<TweenState>();
  s->kind = tween_detail::Kind::Rotate;
  s->node = &node;
  s->duration = duration;
  s->euler = eulerDegrees;
  return Engine::Current().Module<TweenManager>().Add(std::move(s));
}

// Restarts from the node's current position; a run in progress is dropped without firing
// onComplete.
void PathMover::Play() {
  tween_.Kill(false);
  PathOptions o;
  o.type = catmullRom ? PathType::CatmullRom : PathType::Linear;
  o.resolution = resolution;
  tween_ = PathTween(node(), waypoints, duration, o);
  // Captures a Ref instead of a bare pointer and checks it when the action runs, so onComplete is
  // skipped if the component can no longer be reached.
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
