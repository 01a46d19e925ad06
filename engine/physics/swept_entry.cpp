// Swept trigger entry: a small fast body can pass through a trigger between two tests, so the
// pairs apart at both are tested along the way their volumes moved.
#include "engine/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <utility>

#include "engine/physics/bullet_state.h"
#include "engine/physics/shape_tests.h"

namespace engine {

using physics_detail::AsRound;
using physics_detail::ColliderState;
using physics_detail::Overlap;
using physics_detail::Round;
using physics_detail::SegmentDistance2;

namespace {

// Whether two convex volumes moving from their `sweepFrom` to their `now` poses touched on
// the way.
bool MetDuringStep(const ColliderState& a, const ColliderState& b) {
  if (!a.shape->isConvex() || !b.shape->isConvex()) return false;
  // A sphere moving in a straight line past a round volume that stood still (or two spheres in
  // straight lines): the distance of the paths tells it exactly.
  Round ra, rb, wasA, wasB;
  if (AsRound(a.shape.get(), a.now, ra) && AsRound(b.shape.get(), b.now, rb) &&
      AsRound(a.shape.get(), a.sweepFrom, wasA) && AsRound(b.shape.get(), b.sweepFrom, wasB)) {
    const bool sphereA = ra.a == ra.b;
    const bool sphereB = rb.a == rb.b;
    const bool stillA = wasA.a == ra.a && wasA.b == ra.b;
    const bool stillB = wasB.a == rb.a && wasB.b == rb.b;
    const btScalar reach = ra.radius + rb.radius;
    if ((sphereA && stillB) || (sphereB && stillA)) {
      const Round& moving = sphereA && stillB ? ra : rb;
      const Round& from = sphereA && stillB ? wasA : wasB;
      const Round& other = sphereA && stillB ? rb : ra;
      return SegmentDistance2(from.a, moving.a, other.a, other.b) <= reach * reach;
    }
    if (sphereA && sphereB) {
      // Seen from B, A moves from one offset to the other in a straight line.
      const btVector3 zero(0, 0, 0);
      return SegmentDistance2(wasA.a - wasB.a, ra.a - rb.a, zero, zero) <= reach * reach;
    }
  }
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver depth;
  btContinuousConvexCollision cast(static_cast<const btConvexShape*>(a.shape.get()),
                                   static_cast<const btConvexShape*>(b.shape.get()), &simplex,
                                   &depth);
  btConvexCast::CastResult result;
  return cast.calcTimeOfImpact(a.sweepFrom, a.now, b.sweepFrom, b.now, result);
}

}  // namespace

void PhysicsWorld::SweepPair(ColliderState& s, ColliderState& o) {
  if (&o == &s) return;
  if (!o.inWorld && !o.body) return;
  // The rules of the overlap test: not within one body, a body on one side, layers meet.
  if (s.owner && o.owner == s.owner) return;
  if (!s.owner && !o.owner) return;
  if (!LayersCollide(s.layer, o.layer)) return;
  // Boxes apart first: most pairs end there, before the look-ups.
  if (!Overlap(s.sweptMin, s.sweptMax, o.sweptMin, o.sweptMax)) return;
  const std::uint64_t a = s.collider->id();
  const std::uint64_t b = o.collider->id();
  const std::pair<std::uint64_t, std::uint64_t> key(std::min(a, b), std::max(a, b));
  if (std::binary_search(newPairs_.begin(), newPairs_.end(), key) ||
      std::binary_search(pairs_.begin(), pairs_.end(), key)) {
    return;
  }
  if (MetDuringStep(s, o)) sweptPairs_.push_back(key);
}

void PhysicsWorld::DetectSweptTriggers() {
  // A test after each step alone lets a small fast body pass through a trigger between two
  // steps. Pairs that were apart at the last test and are apart now are swept: they met when
  // their volumes touched anywhere along the way.
  sweptPairs_.clear();
  // Something has to have moved: each mover against the other movers, and against what stood
  // still near the way it went.
  moving_.clear();
  for (ColliderState* c : changed_) {
    if (c->moved) moving_.push_back(c);
  }
  const auto isTrigger = [](const ColliderState& c) { return c.trigger && c.object && c.inWorld; };
  for (ColliderState* mp : moving_) {
    ColliderState& m = *mp;
    if (isTrigger(m)) {
      for (ColliderState* o : moving_) SweepPair(m, *o);
    }
    // What is not a trigger of its own meets only triggers that stand still.
    if (isTrigger(m)) {
      FindNear(m.sweptMin, m.sweptMax);
    } else {
      FindNearTriggers(m.sweptMin, m.sweptMax);
    }
    for (btCollisionObject* object : near_) {
      if (object->getUserIndex() == physics_detail::kColliderObject) {
        auto* o = static_cast<ColliderState*>(object->getUserPointer());
        if (!o || o->moved) continue;
        if (isTrigger(m)) SweepPair(m, *o);
        if (isTrigger(*o)) SweepPair(*o, m);
      } else if (object->getUserIndex() == physics_detail::kBodyObject && isTrigger(m)) {
        const auto* body = static_cast<const physics_detail::BodyState*>(object->getUserPointer());
        for (ColliderState* o : body->children) {
          if (!o->moved) SweepPair(m, *o);
        }
      }
    }
  }
  std::sort(sweptPairs_.begin(), sweptPairs_.end());
  sweptPairs_.erase(std::unique(sweptPairs_.begin(), sweptPairs_.end()), sweptPairs_.end());
}

}  // namespace engine
