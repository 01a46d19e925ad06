#pragma once

// Bullet-side state of the physics world; only the physics sources include this.

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/physics/colliders.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/still_tree.h"

namespace engine::physics_detail {

inline btVector3 ToBt(const Vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const Quat& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Vec3 FromBt(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
inline Quat FromBt(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}

inline btTransform PoseOf(const Vec3& p, const Quat& q) {
  return btTransform(ToBt(q), ToBt(p));
}

enum UserKind : int { kColliderObject = 1, kBodyObject = 2 };

struct BodyState;

struct ColliderState;

// What the world has to look at again: colliders whose node may have moved since the last sync
// (or trigger test), each listed once. What stands still is in neither list and costs nothing.
struct Queues {
  std::vector<ColliderState*> sync;
  std::vector<ColliderState*> test;
};

struct ColliderState final : NodeWatcher {
  Collider* collider = nullptr;
  Queues* queues = nullptr;
  bool queuedSync = false;
  bool queuedTest = false;
  void WorldMayHaveMoved() override { Queue(); }
  void Queue() {
    if (!queuedSync) {
      queuedSync = true;
      queues->sync.push_back(this);
    }
    if (!queuedTest) {
      queuedTest = true;
      queues->test.push_back(this);
    }
  }
  std::unique_ptr<btCollisionShape> shape;
  // What `shape` was made from: the same fields and scale take it again instead of a new one.
  std::array<float, 4> shapeParams{};
  Vec3 shapeScale{-1.0f};
  // A collider without a body (or a trigger) has an object of its own.
  std::unique_ptr<btCollisionObject> object;
  BodyState* body = nullptr;   // set when the collider is the body's compound child
  BodyState* owner = nullptr;  // the simulated body it belongs to, trigger or not
  bool inWorld = false;
  bool trigger = false;
  // A trigger with an object of its own in the world has a leaf among the world's triggers.
  btDbvtNode* triggerLeaf = nullptr;
  std::array<float, 4> params{};
  Vec3 scale{0.0f};
  Vec3 center{0.0f};
  Vec3 lastPosition{0.0f};
  Quat lastRotation = IdentityQuat();
  int layer = -1;
  // The node's world version at the last sync (see Node::worldVersion).
  std::uint64_t syncedWorld = ~std::uint64_t{0};

  // Trigger entry is continuous for colliders of rigid bodies: between two trigger tests a
  // collider is swept from the pose of the last test (`sweepFrom`) to the pose of this one.
  btTransform sweepFrom = btTransform::getIdentity();
  btTransform now = btTransform::getIdentity();
  bool sweepKnown = false;  // false until the collider has been through one test
  bool moved = false;       // a body's collider that moved since the last test
  std::uint64_t testedWorld = ~std::uint64_t{0};  // the node's world version at the last test
  // Not moved or changed since the last test: against another such collider, that test's answer
  // still holds.
  bool still = false;
  btVector3 sweptMin{0, 0, 0};
  btVector3 sweptMax{0, 0, 0};
  // The pose when time stopped, if it moved between the last test and then (`frozenAt` is that
  // freeze's number); otherwise it was `now`. What moves while time stands still is placed, not
  // swept.
  Vec3 frozenPosition{0.0f};
  Quat frozenRotation = IdentityQuat();
  std::uint64_t frozenAt = 0;
  std::uint64_t visitedAt = 0;  // the number of the last trigger test that looked at it

  // Back to a newly made state for the next collider to enable with it; the shape (when
  // `keepShape`) and the Bullet object are kept, the object made anew in place, so it starts as
  // a new one would.
  void Renew(bool keepShape) {
    std::unique_ptr<btCollisionShape> keptShape;
    std::array<float, 4> keptParams{};
    Vec3 keptScale{-1.0f};
    if (keepShape) {
      keptShape = std::move(shape);
      keptParams = shapeParams;
      keptScale = shapeScale;
    }
    std::unique_ptr<btCollisionObject> keptObject = std::move(object);
    this->~ColliderState();
    new (this) ColliderState();
    shape = std::move(keptShape);
    shapeParams = keptParams;
    shapeScale = keptScale;
    if (keptObject) {
      keptObject->~btCollisionObject();
      new (keptObject.get()) btCollisionObject();
      keptObject->setUserIndex(kColliderObject);
      keptObject->setUserPointer(this);
      object = std::move(keptObject);
    }
  }
};

// A body's shape: its parts, with room for them made before they join.
struct BodyShape final : btCompoundShape {
  BodyShape() : btCompoundShape(false) {}
  void Reserve(int parts) { m_children.reserve(parts); }
};

struct BodyState {
  RigidBody* rb = nullptr;
  std::unique_ptr<BodyShape> compound;
  std::unique_ptr<btEmptyShape> empty;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderState*> children;
  bool inWorld = false;
  bool kinematic = false;
  bool gravity = true;
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.0f;
  int layer = -1;
  int depth = 0;
  bool shapeDirty = true;
  Vec3 lastPosition{0.0f};
  Quat lastRotation = IdentityQuat();
  std::uint64_t syncedWorld = ~std::uint64_t{0};  // the node's world version at the last sync
};

struct JointState {
  Joint* joint = nullptr;
  std::unique_ptr<btTypedConstraint> constraint;
  BodyState* a = nullptr;
  BodyState* b = nullptr;
};

// The colliders under a node, enabled or not.
std::size_t CountColliders(const Node& n);

// The collider a Bullet shape (a body's compound child) or object (a collider of its own) is.
inline ColliderState* StateOfShape(const btCollisionObject* object, const btCollisionShape* shape) {
  if (shape && shape->getUserPointer()) return static_cast<ColliderState*>(shape->getUserPointer());
  if (object && object->getUserIndex() == kColliderObject) {
    return static_cast<ColliderState*>(object->getUserPointer());
  }
  return nullptr;
}

// Bullet never pairs triggers in the broadphase (their overlaps are found by contact tests after
// each step), never pairs two bodies that cannot move, and honours the layer matrix.
struct PairFilter final : btOverlapFilterCallback {
  const PhysicsWorld* world = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (a->hasContactResponse() == false || b->hasContactResponse() == false) return false;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    return world->LayersCollide(a->getUserIndex2(), b->getUserIndex2());
  }
};

// Bullet's island bookkeeping walks every object of the world at each step, though a static
// collider never joins an island: here only the bodies are walked, in the world's own order, so
// the islands and their numbers come out as Bullet's own. A static collider keeps the tags it was
// made with, which the solver reads as Bullet's walk would leave them (no island, no solver body).
class BodyIslands final : public btSimulationIslandManager {
 public:
  explicit BodyIslands(btAlignedObjectArray<btRigidBody*>& bodies) : bodies_(bodies) {
    ordered_.reserve(64);
  }
  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
    ordered_.clear();
    for (int i = 0; i < bodies_.size(); ++i) ordered_.push_back(bodies_[i]);
    std::sort(ordered_.begin(), ordered_.end(), [](const btRigidBody* a, const btRigidBody* b) {
      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
    int index = 0;
    for (btRigidBody* body : ordered_) {
      if (!body->isStaticOrKinematicObject()) body->setIslandTag(index++);
      body->setCompanionId(-1);
      body->setHitFraction(btScalar(1));
    }
    initUnionFind(index);
    findUnions(dispatcher, world);
  }
  void storeIslandActivationState(btCollisionWorld*) override {
    int index = 0;
    for (btRigidBody* body : ordered_) {
      if (!body->isStaticOrKinematicObject()) {
        body->setIslandTag(getUnionFind().find(index));
        getUnionFind().getElement(index).m_sz = body->getWorldArrayIndex();
        body->setCompanionId(-1);
        ++index;
      } else {
        body->setIslandTag(-1);
        body->setCompanionId(-2);
      }
    }
  }

 private:
  btAlignedObjectArray<btRigidBody*>& bodies_;
  std::vector<btRigidBody*> ordered_;
};

// The dynamics world with the per-step walks over every object narrowed to the bodies: static
// colliders sleep (their boxes move with Sync) and are never kinematic, so a step that visited
// them would change nothing of theirs.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                btConstraintSolver* solver, btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // Bullet's own manager is replaced; the world frees what it owns as its own.
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    void* memory = btAlignedAlloc(sizeof(BodyIslands), 16);
    m_islandManager = new (memory) BodyIslands(m_nonStaticRigidBodies);
  }
  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isActive()) updateSingleAabb(body);
    }
  }
  void saveKinematicState(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject()) {
        body->saveKinematicState(timeStep);
      }
    }
  }
};

// Bullet's default pools hold 4,096 contact manifolds and 4,096 pair algorithms, laid out (and
// so paged in) when the world is made: some 4 MB, most of a headless run's start-up. A level at
// its busiest keeps about ten manifolds and forty algorithms; past the pools' room Bullet takes
// blocks from its allocator (our free lists), with the same results.
inline btDefaultCollisionConstructionInfo CollisionPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}

struct BulletWorld {
  btDefaultCollisionConfiguration config{CollisionPools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  // The triggers that have objects of their own, apart from everything else the broadphase
  // holds: what looks only for triggers near a collider never walks the scenery. Each leaf's box
  // holds the trigger's box with room; the exact tests decide.
  btDbvt triggers;
  btAlignedObjectArray<const btDbvtNode*> stack;  // the walks' own, kept from one to the next
  // The broadphase's tree of what stands still and the triggers' tree, kept balanced.
  StillTree stillTree;
  StillTree triggerTree;
};

// The box a trigger's leaf has: a little wider than the shape's own, as the broadphase's boxes
// are.
inline btDbvtVolume TriggerVolume(const btCollisionObject& o) {
  btVector3 lo, hi;
  o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
  const btVector3 room(0.05f, 0.05f, 0.05f);
  return btDbvtVolume::FromMM(lo - room, hi + room);
}

// The active engine's physics world, for the static Physics access.
inline PhysicsWorld& World() {
  return Engine::Current().Module<PhysicsWorld>();
}

}  // namespace engine::physics_detail
