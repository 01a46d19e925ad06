#pragma once

// Direct overlap tests of the volumes a level is full of (spheres, capsules, boxes), for the
// trigger tests; only the physics sources include this. Inline: the trigger test runs them for
// every pair near a trigger on every step.

#include <btBulletDynamicsCommon.h>

namespace engine::physics_detail {

// A sphere or a capsule as the points within `radius` of the segment from `a` to `b`.
struct Round {
  btVector3 a, b;
  btScalar radius;
};

inline bool AsRound(const btCollisionShape* shape, const btTransform& t, Round& out) {
  if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    out.a = out.b = t.getOrigin();
    out.radius = static_cast<const btSphereShape*>(shape)->getRadius();
    return true;
  }
  if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
    const auto* capsule = static_cast<const btCapsuleShape*>(shape);
    const btVector3 half = t.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
    out.a = t.getOrigin() - half;
    out.b = t.getOrigin() + half;
    out.radius = capsule->getRadius();
    return true;
  }
  return false;
}

inline bool AsRound(const btCollisionObjectWrapper& w, Round& out) {
  return AsRound(w.getCollisionShape(), w.getWorldTransform(), out);
}

// The squared distance between two segments (the closest points of both, clamped to them).
inline btScalar SegmentDistance2(const btVector3& p1, const btVector3& q1, const btVector3& p2,
                                 const btVector3& q2) {
  const btVector3 d1 = q1 - p1;
  const btVector3 d2 = q2 - p2;
  const btVector3 r = p1 - p2;
  const btScalar a = d1.dot(d1);
  const btScalar e = d2.dot(d2);
  const btScalar f = d2.dot(r);
  const btScalar eps = SIMD_EPSILON;
  btScalar s = 0;
  btScalar t = 0;
  if (a <= eps && e <= eps) return r.length2();
  if (a <= eps) {
    t = btClamped(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= eps) {
      s = btClamped(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2);
      const btScalar denom = a * e - b * b;
      s = denom > eps * a * e ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = btClamped(-c / a, btScalar(0), btScalar(1));
      } else if (t > 1) {
        t = 1;
        s = btClamped((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  return ((p1 + d1 * s) - (p2 + d2 * t)).length2();
}

enum class Quick { Apart, Touching, Unknown };

// Whether two volumes touch, worked out directly for the pairs a level is full of (spheres and
// capsules with each other, a sphere and a box); anything else is left to Bullet's algorithms.
inline Quick QuickOverlap(const btCollisionObjectWrapper& x, const btCollisionObjectWrapper& y) {
  Round a, b;
  const bool roundX = AsRound(x, a);
  const bool roundY = AsRound(y, b);
  if (roundX && roundY) {
    const btScalar reach = a.radius + b.radius;
    return SegmentDistance2(a.a, a.b, b.a, b.b) <= reach * reach ? Quick::Touching : Quick::Apart;
  }
  const btCollisionObjectWrapper* box = nullptr;
  const Round* sphere = nullptr;
  if (roundX && a.a == a.b && y.getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    box = &y;
    sphere = &a;
  } else if (roundY && b.a == b.b && x.getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    box = &x;
    sphere = &b;
  }
  if (!box) return Quick::Unknown;
  const btVector3 half =
      static_cast<const btBoxShape*>(box->getCollisionShape())->getHalfExtentsWithMargin();
  const btVector3 local = box->getWorldTransform().invXform(sphere->a);
  btVector3 nearest = local;
  nearest.setMax(-half);
  nearest.setMin(half);
  return (local - nearest).length2() <= sphere->radius * sphere->radius ? Quick::Touching
                                                                        : Quick::Apart;
}

inline bool Overlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB,
                    const btVector3& maxB) {
  return minA.x() <= maxB.x() && minB.x() <= maxA.x() && minA.y() <= maxB.y() &&
         minB.y() <= maxA.y() && minA.z() <= maxB.z() && minB.z() <= maxA.z();
}

}  // namespace engine::physics_detail
