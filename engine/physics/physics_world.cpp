#include "engine/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/physics/bullet_state.h"

namespace engine {

using physics_detail::BodyState;
using physics_detail::ColliderState;
using physics_detail::FromBt;
using physics_detail::JointState;
using physics_detail::ToBt;

namespace physics_detail {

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

struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
};

}  // namespace physics_detail

namespace {

ColliderState* StateOfShape(const btCollisionObject* object, const btCollisionShape* shape) {
  if (shape && shape->getUserPointer()) return static_cast<ColliderState*>(shape->getUserPointer());
  if (object && object->getUserIndex() == physics_detail::kColliderObject) {
    return static_cast<ColliderState*>(object->getUserPointer());
  }
  return nullptr;
}

struct PairCleaner final : btOverlapCallback {
  const btOverlapFilterCallback* filter = nullptr;
  bool processOverlap(btBroadphasePair& pair) override {
    return !filter->needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
  }
};

Vec3 AbsScale(const Node& n) {
  return glm::abs(n.lossyScale());
}

int Depth(const Node& n) {
  int d = 0;
  for (const Node* p = n.parent(); p; p = p->parent()) ++d;
  return d;
}

btTransform PoseOf(const Vec3& p, const Quat& q) {
  return btTransform(ToBt(q), ToBt(p));
}

}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine), bt_(std::make_unique<physics_detail::BulletWorld>()) {
  layerMasks_.fill(0xffffffffu);
  bt_->filter.world = this;
  bt_->world.getPairCache()->setOverlapFilterCallback(&bt_->filter);
  bt_->world.setGravity(ToBt(gravity_));
  // Static colliders move only through Sync, which updates their boxes itself; a step updates
  // only what Bullet moves.
  bt_->world.setForceUpdateAllAabbs(false);
  // A body at rest falls asleep after 0.4 s instead of Bullet's 2 s: a ragdoll that has come
  // down stops costing steps while the level still shows it.
  gDeactivationTime = 0.4f;
  // Six solver passes a step instead of Bullet's ten: a casual game's ragdoll and props look the
  // same, and a fallen character costs much less to settle.
  bt_->world.getSolverInfo().m_numIterations = 6;
}

PhysicsWorld::~PhysicsWorld() {
  for (auto& j : joints_) DestroyJoint(*j);
  for (auto& j : joints_) j->joint->world_ = nullptr;
  for (auto& c : colliders_) {
    DetachCollider(*c);
    c->collider->world_ = nullptr;
  }
  for (auto& b : bodies_) {
    if (b->inWorld) bt_->world.removeRigidBody(b->body.get());
    b->rb->world_ = nullptr;
    b->rb->impl_ = nullptr;
  }
}

void PhysicsWorld::SetGravity(const Vec3& g) {
  gravity_ = g;
  bt_->world.setGravity(ToBt(g));
  for (auto& b : bodies_) {
    if (b->inWorld && b->gravity) b->body->setGravity(ToBt(g));
    Wake(*b);
  }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  if (ignore) {
    layerMasks_[a] &= ~(1u << b);
    layerMasks_[b] &= ~(1u << a);
  } else {
    layerMasks_[a] |= 1u << b;
    layerMasks_[b] |= 1u << a;
  }
  layersChanged_ = true;
  // Pairs the matrix no longer allows are dropped now; new ones are filtered as they appear.
  PairCleaner cleaner;
  cleaner.filter = &bt_->filter;
  bt_->world.getPairCache()->processAllOverlappingPairs(&cleaner, &bt_->dispatcher);
}

// --- membership ---

void PhysicsWorld::Add(Collider& c) {
  if (c.world_ == this) return;
  auto s = std::make_unique<ColliderState>();
  s->collider = &c;
  c.world_ = this;
  colliders_.push_back(std::move(s));
  structureDirty_ = true;
}

void PhysicsWorld::Remove(Collider& c) {
  if (c.world_ != this) return;
  auto it = std::find_if(colliders_.begin(), colliders_.end(),
                         [&](const auto& s) { return s->collider == &c; });
  if (it != colliders_.end()) {
    DetachCollider(**it);
    colliders_.erase(it);
  }
  c.world_ = nullptr;
  const std::uint64_t id = c.id();
  std::erase_if(pairs_, [id](const auto& p) { return p.first == id || p.second == id; });
  structureDirty_ = true;
}

void PhysicsWorld::Add(RigidBody& rb) {
  if (rb.world_ == this) return;
  auto s = std::make_unique<BodyState>();
  s->rb = &rb;
  s->empty = std::make_unique<btEmptyShape>();
  s->compound = std::make_unique<btCompoundShape>(false);
  btRigidBody::btRigidBodyConstructionInfo info(rb.mass, nullptr, s->empty.get());
  s->body = std::make_unique<btRigidBody>(info);
  s->body->setUserIndex(physics_detail::kBodyObject);
  s->body->setUserPointer(s.get());
  s->body->setWorldTransform(PoseOf(rb.node().position(), rb.node().rotation()));
  s->body->setLinearVelocity(ToBt(rb.pendingVelocity_));
  s->body->setAngularVelocity(ToBt(rb.pendingAngular_));
  s->lastPosition = rb.node().position();
  s->lastRotation = rb.node().rotation();
  rb.impl_ = s.get();
  rb.world_ = this;
  bodies_.push_back(std::move(s));
  structureDirty_ = true;
}

void PhysicsWorld::Remove(RigidBody& rb) {
  if (rb.world_ != this) return;
  auto it =
      std::find_if(bodies_.begin(), bodies_.end(), [&](const auto& s) { return s->rb == &rb; });
  if (it != bodies_.end()) {
    BodyState& b = **it;
    rb.pendingVelocity_ = FromBt(b.body->getLinearVelocity());
    rb.pendingAngular_ = FromBt(b.body->getAngularVelocity());
    for (auto& j : joints_) {
      if (j->a == &b || j->b == &b) DestroyJoint(*j);
    }
    for (auto& c : colliders_) {
      if (c->owner == &b || c->body == &b) DetachCollider(*c);
    }
    if (b.inWorld) bt_->world.removeRigidBody(b.body.get());
    ++worldChanges_;
    bodies_.erase(it);
  }
  rb.impl_ = nullptr;
  rb.world_ = nullptr;
  structureDirty_ = true;
}

void PhysicsWorld::Add(Joint& j) {
  if (j.world_ == this) return;
  auto s = std::make_unique<JointState>();
  s->joint = &j;
  j.world_ = this;
  joints_.push_back(std::move(s));
  structureDirty_ = true;
}

void PhysicsWorld::Remove(Joint& j) {
  if (j.world_ != this) return;
  auto it =
      std::find_if(joints_.begin(), joints_.end(), [&](const auto& s) { return s->joint == &j; });
  if (it != joints_.end()) {
    DestroyJoint(**it);
    joints_.erase(it);
  }
  j.world_ = nullptr;
}

BodyState* PhysicsWorld::StateOf(const RigidBody& b) const {
  return b.world_ == this ? static_cast<BodyState*>(b.impl_) : nullptr;
}

void PhysicsWorld::Wake(BodyState& s) {
  if (s.body) s.body->activate(true);
}

void PhysicsWorld::SceneUnloading(Scene&) {
  pairs_.clear();
  sweptPairs_.clear();
  messages_.clear();
  frozen_ = false;
}

void PhysicsWorld::Animate(float scaledDelta, float) {
  if (scaledDelta > 0.0f || frozen_) return;
  // Time stopped this frame: a hand dragged during the pause is placed where it ends up when
  // time runs again, not swept through everything it passed on the way.
  frozen_ = true;
  for (auto& c : colliders_) {
    c->frozenPosition = c->collider->WorldCenter();
    c->frozenRotation = c->collider->node().rotation();
  }
}

// --- structure ---

void PhysicsWorld::DetachCollider(ColliderState& s) {
  ++worldChanges_;
  if (s.body) {
    BodyState& b = *s.body;
    if (s.shape) b.compound->removeChildShape(s.shape.get());
    std::erase(b.children, &s);
    b.shapeDirty = true;
    s.body = nullptr;
  }
  if (s.object && s.inWorld) bt_->world.removeCollisionObject(s.object.get());
  s.inWorld = false;
  s.owner = nullptr;
}

void PhysicsWorld::AttachCollider(ColliderState& s, BodyState* owner) {
  ++worldChanges_;
  DetachCollider(s);
  s.owner = owner;
  Collider& c = *s.collider;
  const Node& n = c.node();
  s.trigger = c.isTrigger;
  s.params = c.ShapeParams();
  s.scale = AbsScale(n);
  s.center = c.center;
  s.layer = c.sceneObject().layer();
  s.shape = c.MakeShape(s.scale);
  s.shape->setUserPointer(&s);
  s.lastPosition = c.WorldCenter();
  s.lastRotation = n.rotation();
  s.sweepKnown = false;  // a new volume has not come from anywhere
  if (owner && !s.trigger) {
    BodyState& b = *owner;
    const Node& bn = b.rb->node();
    const Quat inv = glm::inverse(bn.rotation());
    s.lastPosition = inv * (s.lastPosition - bn.position());
    s.lastRotation = inv * s.lastRotation;
    b.compound->addChildShape(PoseOf(s.lastPosition, s.lastRotation), s.shape.get());
    b.children.push_back(&s);
    b.shapeDirty = true;
    s.body = owner;
    return;
  }
  if (!s.object) {
    s.object = std::make_unique<btCollisionObject>();
    s.object->setUserIndex(physics_detail::kColliderObject);
    s.object->setUserPointer(&s);
  }
  s.object->setCollisionShape(s.shape.get());
  s.object->setWorldTransform(PoseOf(s.lastPosition, s.lastRotation));
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (s.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  s.object->setCollisionFlags(flags);
  s.object->setUserIndex2(s.layer);
  bt_->world.addCollisionObject(s.object.get(), btBroadphaseProxy::StaticFilter,
                                btBroadphaseProxy::AllFilter);
  // Asleep, as Bullet keeps its own static bodies: a step leaves its box alone, and Sync moves
  // the box when the collider moves.
  s.object->setActivationState(ISLAND_SLEEPING);
  s.inWorld = true;
}

void PhysicsWorld::ResolveStructure() {
  structureDirty_ = false;
  // Room for a pair per collider, so the steps that follow do not grow the lists while a ball
  // meets one sphere of a line after another.
  const std::size_t room = colliders_.size();
  pairs_.reserve(room);
  newPairs_.reserve(room);
  sweptPairs_.reserve(room);
  messages_.reserve(room);
  touching_.reserve(room);
  moving_.reserve(room);
  changed_.reserve(room);
  changedIds_.reserve(room);
  for (auto& b : bodies_) b->depth = Depth(b->rb->node());
  // Parents write their pose back before their children.
  std::stable_sort(bodies_.begin(), bodies_.end(),
                   [](const auto& a, const auto& b) { return a->depth < b->depth; });
  for (auto& s : colliders_) {
    BodyState* owner = nullptr;
    for (const Node* n = &s->collider->node(); n && !owner; n = n->parent()) {
      if (auto* rb = n->sceneObject().GetComponent<RigidBody>()) owner = StateOf(*rb);
    }
    const bool placed = s->body || s->inWorld;
    if (!placed || owner != s->owner) AttachCollider(*s, owner);
  }
}

void PhysicsWorld::RebuildBodyObject(BodyState& b) {
  ++worldChanges_;
  RigidBody& rb = *b.rb;
  if (b.inWorld) bt_->world.removeRigidBody(b.body.get());
  b.kinematic = rb.isKinematic;
  b.gravity = rb.useGravity;
  b.mass = std::max(rb.mass, 1e-6f);
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  b.layer = rb.sceneObject().layer();
  b.shapeDirty = false;
  btCollisionShape* shape =
      b.children.empty() ? static_cast<btCollisionShape*>(b.empty.get()) : b.compound.get();
  b.body->setCollisionShape(shape);
  btVector3 inertia(0, 0, 0);
  if (b.children.empty()) {
    inertia = btVector3(1, 1, 1) * (0.1f * b.mass);
  } else {
    b.compound->recalculateLocalAabb();
    b.compound->calculateLocalInertia(b.mass, inertia);
  }
  int flags = b.body->getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (b.children.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (b.kinematic) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setMassProps(0.0f, btVector3(0, 0, 0));
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    b.body->setMassProps(b.mass, inertia);
  }
  b.body->setCollisionFlags(flags);
  b.body->setDamping(std::clamp(b.drag, 0.0f, 1.0f), std::clamp(b.angularDrag, 0.0f, 1.0f));
  b.body->setFlags(b.gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
  b.body->setUserIndex2(b.layer);
  b.body->updateInertiaTensor();
  // Explicit filters so kinematic bodies still meet static colliders (triggers included).
  bt_->world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter,
                          btBroadphaseProxy::AllFilter);
  b.body->setGravity(b.gravity ? ToBt(gravity_) : btVector3(0, 0, 0));
  b.body->forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  b.inWorld = true;
}

void PhysicsWorld::SyncCollider(ColliderState& s) {
  Collider& c = *s.collider;
  const Node& n = c.node();
  // The node's world pose (and so its scale) moves only with a new world version; an ancestor's
  // change, the body's included, gives its descendants new ones too.
  const std::uint64_t version = n.worldVersion();
  const bool moved = version != s.syncedWorld;
  s.syncedWorld = version;
  const Vec3 scale = moved ? AbsScale(n) : s.scale;
  const bool standaloneWanted = c.isTrigger || !s.owner;
  const bool standaloneNow = s.body == nullptr;
  if (c.isTrigger != s.trigger || standaloneWanted != standaloneNow ||
      c.ShapeParams() != s.params || scale != s.scale || c.center != s.center ||
      c.sceneObject().layer() != s.layer) {
    BodyState* owner = s.owner;
    AttachCollider(s, owner);
    return;
  }
  if (!moved) return;
  const Vec3 p = c.WorldCenter();
  const Quat q = n.rotation();
  if (s.body) {
    // Children keep their pose relative to the body; only a change of that pose matters.
    BodyState& b = *s.body;
    const Node& bn = b.rb->node();
    // On the body's own node that pose is fixed by the centre and scale checked above; working
    // it out again from the moving world pose finds only rounding, which would wake a body at
    // rest every step.
    if (&n == &bn) return;
    const Quat inv = glm::inverse(bn.rotation());
    const Vec3 lp = inv * (p - bn.position());
    const Quat lq = inv * q;
    if (glm::all(glm::lessThan(glm::abs(lp - s.lastPosition), Vec3(1e-5f))) &&
        std::abs(glm::dot(lq, s.lastRotation)) > 1.0f - 1e-7f) {
      return;
    }
    s.lastPosition = lp;
    s.lastRotation = lq;
    for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
      if (b.compound->getChildShape(i) == s.shape.get()) {
        b.compound->updateChildTransform(i, PoseOf(lp, lq), true);
        break;
      }
    }
    // The body's broadphase box moves only with the body or at a step: a query in the freeze
    // would look for the child where it was. The step itself boxes every awake body again.
    Wake(b);
    if (b.inWorld && !stepping_) bt_->world.updateSingleAabb(b.body.get());
    return;
  }
  if (p == s.lastPosition && q == s.lastRotation) return;
  s.lastPosition = p;
  s.lastRotation = q;
  if (s.object) {
    s.object->setWorldTransform(PoseOf(p, q));
    if (s.inWorld) bt_->world.updateSingleAabb(s.object.get());
  }
}

void PhysicsWorld::SyncBody(BodyState& b) {
  RigidBody& rb = *b.rb;
  if (b.shapeDirty || !b.inWorld || rb.isKinematic != b.kinematic || rb.useGravity != b.gravity ||
      std::max(rb.mass, 1e-6f) != b.mass || rb.drag != b.drag || rb.angularDrag != b.angularDrag ||
      rb.sceneObject().layer() != b.layer) {
    RebuildBodyObject(b);
  }
  const Node& n = rb.node();
  const std::uint64_t version = n.worldVersion();
  if (version == b.syncedWorld) return;
  b.syncedWorld = version;
  const Vec3 p = n.position();
  const Quat q = n.rotation();
  if (p != b.lastPosition || q != b.lastRotation) {
    // Moved by game code (or followed by a kinematic body): teleport, keeping the velocity.
    b.lastPosition = p;
    b.lastRotation = q;
    b.body->setWorldTransform(PoseOf(p, q));
    b.body->setInterpolationWorldTransform(PoseOf(p, q));
    Wake(b);
    if (!stepping_) bt_->world.updateSingleAabb(b.body.get());
  }
}

void PhysicsWorld::DestroyJoint(JointState& j) {
  if (j.constraint) bt_->world.removeConstraint(j.constraint.get());
  j.constraint.reset();
  j.a = j.b = nullptr;
}

void PhysicsWorld::SyncJoints() {
  for (auto& js : joints_) {
    JointState& j = *js;
    Joint& joint = *j.joint;
    BodyState* a = nullptr;
    if (auto* rb = joint.GetComponent<RigidBody>()) a = StateOf(*rb);
    BodyState* b = nullptr;
    RigidBody* other = joint.connectedBody.Get();
    if (other) b = StateOf(*other);
    const bool wanted = a && a->inWorld && (!other || (b && b->inWorld));
    if (j.constraint && (!wanted || j.a != a || j.b != b)) DestroyJoint(j);
    if (!wanted || j.constraint) continue;
    j.a = a;
    j.b = b;
    // Frames: the anchor with the axis as local X on A, the same world frame expressed on B.
    const Node& na = joint.node();
    const Vec3 axisLocal =
        glm::length(joint.axis) > 1e-6f ? glm::normalize(joint.axis) : Vec3(1, 0, 0);
    const Quat frameRot(Vec3(1, 0, 0), axisLocal);
    const Vec3 anchorInBody = joint.anchor * na.lossyScale();
    const btTransform frameA(ToBt(frameRot), ToBt(anchorInBody));
    const btTransform worldFrame = a->body->getWorldTransform() * frameA;
    const btTransform frameB = b ? b->body->getWorldTransform().inverse() * worldFrame : worldFrame;
    btRigidBody& ra = *a->body;
    switch (joint.kind()) {
      case JointKind::Fixed: {
        std::unique_ptr<btGeneric6DofConstraint> c =
            b ? std::make_unique<btGeneric6DofConstraint>(ra, *b->body, frameA, frameB, true)
              : std::make_unique<btGeneric6DofConstraint>(ra, frameA, true);
        c->setLinearLowerLimit(btVector3(0, 0, 0));
        c->setLinearUpperLimit(btVector3(0, 0, 0));
        c->setAngularLowerLimit(btVector3(0, 0, 0));
        c->setAngularUpperLimit(btVector3(0, 0, 0));
        j.constraint = std::move(c);
        break;
      }
      case JointKind::Hinge: {
        // Bullet hinges turn about the frame's Z axis.
        const btTransform toZ(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
        auto c = b ? std::make_unique<btHingeConstraint>(ra, *b->body, frameA * toZ, frameB * toZ)
                   : std::make_unique<btHingeConstraint>(ra, frameA * toZ);
        const auto& h = static_cast<const HingeJoint&>(joint);
        if (h.lowerLimit != h.upperLimit) {
          c->setLimit(h.lowerLimit * kDeg2Rad, h.upperLimit * kDeg2Rad);
        }
        j.constraint = std::move(c);
        break;
      }
      case JointKind::ConeTwist: {
        auto c = b ? std::make_unique<btConeTwistConstraint>(ra, *b->body, frameA, frameB)
                   : std::make_unique<btConeTwistConstraint>(ra, frameA);
        const auto& cj = static_cast<const CharacterJoint&>(joint);
        c->setLimit(cj.swingLimit * kDeg2Rad, cj.swingLimit * kDeg2Rad, cj.twistLimit * kDeg2Rad);
        j.constraint = std::move(c);
        break;
      }
    }
    bt_->world.addConstraint(j.constraint.get(), true);
  }
}

void PhysicsWorld::Sync() {
  if (structureDirty_) ResolveStructure();
  for (auto& c : colliders_) SyncCollider(*c);
  for (auto& b : bodies_) SyncBody(*b);
  if (!joints_.empty()) SyncJoints();
  ++worldChanges_;  // poses may have moved: what a batch kept of them is old
}

// --- stepping ---

void PhysicsWorld::WriteBack() {
  for (auto& bp : bodies_) {
    BodyState& b = *bp;
    if (b.kinematic || !b.inWorld) continue;
    const btTransform& t = b.body->getWorldTransform();
    Node& n = b.rb->node();
    const Vec3 p = FromBt(t.getOrigin());
    const Quat q = FromBt(t.getRotation());
    if (p == b.lastPosition && q == b.lastRotation) continue;
    n.SetPosition(p);
    n.SetRotation(q);
    b.lastPosition = n.position();
    b.lastRotation = n.rotation();
    b.syncedWorld = n.worldVersion();  // where Bullet put it: nothing to push back
  }
}

void PhysicsWorld::FixedStep(float dt) {
  stepping_ = true;
  Sync();
  stepping_ = false;
  for (auto& bp : bodies_) {
    BodyState& b = *bp;
    RigidBody& rb = *b.rb;
    if (!b.kinematic) {
      const btVector3 force = ToBt(rb.pendingForce_ + rb.pendingAcceleration_ * b.mass);
      if (!force.fuzzyZero()) {
        b.body->applyCentralForce(force);
        Wake(b);
      }
    }
    rb.pendingForce_ = Vec3(0.0f);
    rb.pendingAcceleration_ = Vec3(0.0f);
  }
  // One step of exactly dt: the engine already counts fixed steps.
  bt_->world.stepSimulation(dt, 0, dt);
  WriteBack();
  // Triggers riding on bodies follow them before their overlaps are tested.
  for (auto& c : colliders_) {
    if (c->owner && c->object) SyncCollider(*c);
  }
  DetectTriggers();
  DeliverTriggers();
}

namespace {

using IdPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct TriggerContacts final : btCollisionWorld::ContactResultCallback {
  const PhysicsWorld* world = nullptr;
  const ColliderState* selfState = nullptr;
  const btCollisionObject* self = nullptr;
  const BodyState* selfBody = nullptr;
  std::vector<ColliderState*>* out = nullptr;
  const IdPairs* previous = nullptr;  // the pairs found at the last test, sorted

  void Found(ColliderState* c) const {
    if (std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
  }
  // Two colliders that have not moved or changed since the last test touch now exactly when
  // they did then; true when that answer is used instead of testing the shapes again.
  bool Reused(ColliderState* other) const {
    if (!selfState->still || !other || !other->still) return false;
    const std::uint64_t a = selfState->collider->id();
    const std::uint64_t b = other->collider->id();
    if (std::binary_search(previous->begin(), previous->end(),
                           std::make_pair(std::min(a, b), std::max(a, b)))) {
      Found(other);
    }
    return true;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self) return false;
    if (selfBody && o == selfBody->body.get()) return false;
    // A collider standing alone that could never make a pair with this trigger (the rules
    // DetectTriggers applies to what is found) is not shape-tested at all: a line of static
    // trigger spheres lying on the ground pays only for the bodies near it.
    if (o->getUserIndex() == physics_detail::kColliderObject) {
      if (const auto* os = static_cast<const ColliderState*>(o->getUserPointer())) {
        if (selfState->owner && os->owner == selfState->owner) return false;
        if (!selfState->owner && !os->owner) return false;
        if (!world->LayersCollide(selfState->layer, os->layer)) return false;
      }
    }
    return true;
  }
  // A point of the two shapes at `depth` (negative inside): the other side is found if they
  // touch or overlap.
  void Touch(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
             btScalar depth) const {
    if (depth > 0.0f) return;
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == self ? w1 : w0;
    if (ColliderState* c = StateOfShape(other->getCollisionObject(), other->getCollisionShape())) {
      Found(c);
    }
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    Touch(w0, w1, cp.getDistance());
    return 0;
  }
};

// Hands the points an algorithm finds straight to the trigger's contacts; a compound's
// algorithm puts the wrapper of the child it tests in place of its own.
struct TriggerPoints final : btManifoldResult {
  const TriggerContacts* contacts = nullptr;
  TriggerPoints(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                const TriggerContacts& c)
      : btManifoldResult(w0, w1), contacts(&c) {}
  void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
    contacts->Touch(m_body0Wrap, m_body1Wrap, depth);
  }
};

// A sphere or a capsule as the points within `radius` of the segment from `a` to `b`.
struct Round {
  btVector3 a, b;
  btScalar radius;
};

bool AsRound(const btCollisionShape* shape, const btTransform& t, Round& out) {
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

bool AsRound(const btCollisionObjectWrapper& w, Round& out) {
  return AsRound(w.getCollisionShape(), w.getWorldTransform(), out);
}

// The squared distance between two segments (the closest points of both, clamped to them).
btScalar SegmentDistance2(const btVector3& p1, const btVector3& q1, const btVector3& p2,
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
Quick QuickOverlap(const btCollisionObjectWrapper& x, const btCollisionObjectWrapper& y) {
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

// A trigger's contact test: what Bullet's contactTest does, except against a body's compound
// shape, whose children are tested one by one as its own algorithm would, without the table of
// child algorithms that algorithm allocates on every test.
struct TriggerNeighbours final : btBroadphaseAabbCallback {
  const TriggerContacts* contacts = nullptr;
  const btCollisionObject* self = nullptr;
  btDispatcher* dispatcher = nullptr;
  const btDispatcherInfo* info = nullptr;
  btVector3 selfMin, selfMax;

  void Test(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b,
            ebtDispatcherQueryType kind) const {
    switch (QuickOverlap(a, b)) {
      case Quick::Apart:
        return;
      case Quick::Touching:
        contacts->Touch(&a, &b, 0.0f);
        return;
      case Quick::Unknown:
        break;
    }
    btCollisionAlgorithm* algorithm = dispatcher->findAlgorithm(&a, &b, nullptr, kind);
    if (!algorithm) return;
    TriggerPoints points(&a, &b, *contacts);
    algorithm->processCollision(&a, &b, *info, &points);
    algorithm->~btCollisionAlgorithm();
    dispatcher->freeCollisionAlgorithm(algorithm);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (other == self || !contacts->needsCollision(other->getBroadphaseHandle())) return true;
    const btCollisionObjectWrapper own(nullptr, self->getCollisionShape(), self,
                                       self->getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper whole(nullptr, other->getCollisionShape(), other,
                                         other->getWorldTransform(), -1, -1);
    const btCollisionShape* shape = other->getCollisionShape();
    if (!shape->isCompound() || self->getCollisionShape()->isCompound()) {
      if (!contacts->Reused(StateOfShape(other, nullptr)))
        Test(own, whole, BT_CLOSEST_POINT_ALGORITHMS);
      return true;
    }
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
      const btCollisionShape* child = compound->getChildShape(i);
      if (contacts->Reused(StateOfShape(nullptr, child))) continue;
      const btTransform& local = compound->getChildTransform(i);
      const btTransform world = other->getWorldTransform() * local;
      btVector3 lo, hi;
      child->getAabb(world, lo, hi);
      if (!TestAabbAgainstAabb2(lo, hi, selfMin, selfMax)) continue;
      const btCollisionObjectWrapper part(&whole, child, other, world, local, -1, i);
      Test(part, own, BT_CONTACT_POINT_ALGORITHMS);
    }
    return true;
  }
};

bool Overlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB,
             const btVector3& maxB) {
  return minA.x() <= maxB.x() && minB.x() <= maxA.x() && minA.y() <= maxB.y() &&
         minB.y() <= maxA.y() && minA.z() <= maxB.z() && minB.z() <= maxA.z();
}

}  // namespace

void PhysicsWorld::TestTrigger(ColliderState& s, std::vector<ColliderState*>& found) {
  TriggerContacts contacts;
  contacts.world = this;
  contacts.selfState = &s;
  contacts.self = s.object.get();
  contacts.selfBody = s.owner;
  contacts.out = &found;
  contacts.previous = &pairs_;
  TriggerNeighbours near;
  near.contacts = &contacts;
  near.self = s.object.get();
  near.dispatcher = &bt_->dispatcher;
  near.info = &bt_->world.getDispatchInfo();
  s.object->getCollisionShape()->getAabb(s.object->getWorldTransform(), near.selfMin, near.selfMax);
  bt_->broadphase.aabbTest(near.selfMin, near.selfMax, near);
}

void PhysicsWorld::DetectTriggers() {
  const bool thawed = std::exchange(frozen_, false);
  const bool layersChanged = std::exchange(layersChanged_, false);
  for (auto& sp : colliders_) {
    ColliderState& s = *sp;
    const std::uint64_t version = s.collider->node().worldVersion();
    const bool unmoved = s.sweepKnown && version == s.testedWorld;
    s.still = unmoved && !layersChanged;
    if (unmoved) {
      // Where it was at the last test (so also where time stopped, if it did): not swept.
      if (s.moved) s.shape->getAabb(s.now, s.sweptMin, s.sweptMax);
      s.moved = false;
      continue;
    }
    s.testedWorld = version;
    const Vec3 p = s.collider->WorldCenter();
    const Quat q = s.collider->node().rotation();
    s.now = PoseOf(p, q);
    if (thawed && (p != s.frozenPosition || q != s.frozenRotation)) s.sweepKnown = false;
    if (!s.sweepKnown) s.sweepFrom = s.now;
    // Only bodies move through space; a static collider set somewhere else is simply there.
    s.moved = s.owner && !(s.sweepFrom == s.now);
    s.shape->getAabb(s.now, s.sweptMin, s.sweptMax);
    if (s.moved) {
      btVector3 lo, hi;
      s.shape->getAabb(s.sweepFrom, lo, hi);
      s.sweptMin.setMin(lo);
      s.sweptMax.setMax(hi);
    }
  }
  newPairs_.clear();
  // What moved or changed since the last test: only these can make or end a pair now.
  changed_.clear();
  changedIds_.clear();
  for (auto& c : colliders_) {
    if (c->still || (!c->inWorld && !c->body)) continue;
    changed_.push_back(c.get());
    changedIds_.push_back(c->collider->id());
  }
  std::sort(changedIds_.begin(), changedIds_.end());
  for (auto& sp : colliders_) {
    ColliderState& s = *sp;
    if (!s.trigger || !s.object || !s.inWorld) continue;
    if (s.still && std::none_of(changed_.begin(), changed_.end(), [&](const ColliderState* o) {
          return o != &s && Overlap(s.sweptMin, s.sweptMax, o->sweptMin, o->sweptMax);
        })) {
      // A trigger that stood still with nothing new near it keeps its pairs with what stood
      // still too; anything else it met has gone from near it.
      const std::uint64_t self = s.collider->id();
      for (const auto& p : pairs_) {
        if (p.first != self && p.second != self) continue;
        const std::uint64_t other = p.first == self ? p.second : p.first;
        if (!std::binary_search(changedIds_.begin(), changedIds_.end(), other)) {
          newPairs_.push_back(p);
        }
      }
      continue;
    }
    touching_.clear();
    TestTrigger(s, touching_);
    for (ColliderState* os : touching_) {
      // A body's own colliders never trigger each other.
      if (s.owner && os->owner == s.owner) continue;
      // Someone has to be able to move: a rigid body on at least one side.
      if (!s.owner && !os->owner) continue;
      if (!LayersCollide(s.layer, os->layer)) continue;
      const std::uint64_t a = s.collider->id();
      const std::uint64_t b = os->collider->id();
      newPairs_.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  std::sort(newPairs_.begin(), newPairs_.end());
  newPairs_.erase(std::unique(newPairs_.begin(), newPairs_.end()), newPairs_.end());
  DetectSweptTriggers();
  messages_.clear();
  auto message = [this](const std::pair<std::uint64_t, std::uint64_t>& p) {
    Message m;
    for (auto& cand : colliders_) {
      if (cand->collider->id() == p.first) m.a = cand->collider;
      if (cand->collider->id() == p.second) m.b = cand->collider;
    }
    messages_.push_back(std::move(m));
  };
  // In pair order, whether the pair still overlaps or only met during the step.
  auto swept = sweptPairs_.begin();
  for (const auto& p : newPairs_) {
    if (std::binary_search(pairs_.begin(), pairs_.end(), p)) continue;
    for (; swept != sweptPairs_.end() && *swept < p; ++swept) message(*swept);
    message(p);
  }
  for (; swept != sweptPairs_.end(); ++swept) message(*swept);
  pairs_.swap(newPairs_);
  for (auto& sp : colliders_) {
    sp->sweepFrom = sp->now;
    sp->sweepKnown = true;
  }
}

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

void PhysicsWorld::DetectSweptTriggers() {
  // A test after each step alone lets a small fast body pass through a trigger between two
  // steps. Pairs that were apart at the last test and are apart now are swept: they met when
  // their volumes touched anywhere along the way.
  sweptPairs_.clear();
  // A trigger that stood still can only have been met by something that moved.
  moving_.clear();
  for (auto& c : colliders_) {
    if (c->moved) moving_.push_back(c.get());
  }
  for (auto& sp : colliders_) {
    ColliderState& s = *sp;
    if (!s.trigger || !s.object || !s.inWorld) continue;
    const std::size_t count = s.moved ? colliders_.size() : moving_.size();
    for (std::size_t i = 0; i < count; ++i) {
      ColliderState& o = s.moved ? *colliders_[i] : *moving_[i];
      if (&o == &s || (!s.moved && !o.moved)) continue;
      if (!o.inWorld && !o.body) continue;
      // The rules of the overlap test: not within one body, a body on one side, layers meet.
      if (s.owner && o.owner == s.owner) continue;
      if (!s.owner && !o.owner) continue;
      if (!LayersCollide(s.layer, o.layer)) continue;
      // Boxes apart first: most pairs end there, before the look-ups.
      if (!Overlap(s.sweptMin, s.sweptMax, o.sweptMin, o.sweptMax)) continue;
      const std::uint64_t a = s.collider->id();
      const std::uint64_t b = o.collider->id();
      const std::pair<std::uint64_t, std::uint64_t> key(std::min(a, b), std::max(a, b));
      if (std::binary_search(newPairs_.begin(), newPairs_.end(), key) ||
          std::binary_search(pairs_.begin(), pairs_.end(), key)) {
        continue;
      }
      if (MetDuringStep(s, o)) sweptPairs_.push_back(key);
    }
  }
  std::sort(sweptPairs_.begin(), sweptPairs_.end());
  sweptPairs_.erase(std::unique(sweptPairs_.begin(), sweptPairs_.end()), sweptPairs_.end());
}

void PhysicsWorld::DeliverTriggers() {
  auto sendTo = [this](SceneObject& target, Collider& other) {
    receivers_.clear();
    for (const auto& c : target.components()) receivers_.emplace_back(c.get());
    for (std::size_t i = 0; i < receivers_.size(); ++i) {
      Component* c = receivers_[i].Get();
      if (!c) continue;
      engine_.Guard("OnTriggerEnter", [&] { c->OnTriggerEnter(other); });
    }
  };
  auto deliver = [&](Collider& self, Collider& other) {
    SceneObject& own = self.sceneObject();
    sendTo(own, other);
    RigidBody* rb = self.attachedRigidbody();
    if (rb && &rb->sceneObject() != &own) sendTo(rb->sceneObject(), other);
  };
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    Ref<Collider> a = messages_[i].a;
    Ref<Collider> b = messages_[i].b;
    if (a && b) deliver(*a, *b);
    if (a && b) deliver(*b, *a);
  }
  messages_.clear();
}

// --- queries ---

namespace {

struct AllHits final : btCollisionWorld::RayResultCallback {
  const PhysicsWorld* world = nullptr;
  std::uint32_t mask = 0;
  const RaycastFilter* filter = nullptr;
  btVector3 from, to;
  std::vector<RaycastHit>* out = nullptr;

  bool Wanted(const Collider& c) const {
    return ((mask >> c.sceneObject().layer()) & 1u) != 0 && (!filter || filter->Accepts(c));
  }
  // A collider standing alone is decided before its shape is tested; a body's colliders only
  // once the ray has found which of them it met.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex() != physics_detail::kColliderObject) return true;
    const ColliderState* state = StateOfShape(o, nullptr);
    return state && Wanted(*state->collider);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_collisionObject;
    const btCollisionShape* shape = nullptr;
    if (o->getUserIndex() == physics_detail::kBodyObject) {
      const auto* compound = dynamic_cast<const btCompoundShape*>(o->getCollisionShape());
      const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      if (!compound || child < 0 || child >= compound->getNumChildShapes()) return 1;
      shape = compound->getChildShape(child);
    }
    ColliderState* state = StateOfShape(o, shape);
    if (!state) return 1;
    Collider* c = state->collider;
    if (!Wanted(*c)) return 1;
    RaycastHit hit;
    hit.distance = r.m_hitFraction;  // turned into a distance by the caller
    hit.point = FromBt(from.lerp(to, r.m_hitFraction));
    const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                           : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hit.normal = FromBt(n.fuzzyZero() ? n : n.normalized());
    hit.collider = c;
    out->push_back(hit);
    // Keep the whole ray: every hit counts, not only the nearest.
    return m_closestHitFraction;
  }
};

}  // namespace

void PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask,
                              std::vector<RaycastHit>& hits, const RaycastFilter* filter) {
  hits.clear();
  const float len = glm::length(ray.direction);
  if (!(len > 0.0f) || !(maxDistance > 0.0f)) return;
  if (!batchSynced_) {
    Sync();
    batchSynced_ = batchDepth_ > 0;
  }
  // Bullet needs a finite segment; "no limit" means far beyond any level.
  const float reach = std::isfinite(maxDistance) ? maxDistance : 1.0e5f;
  const Vec3 dir = ray.direction / len;
  AllHits cb;
  cb.world = this;
  cb.mask = layerMask;
  cb.filter = filter;
  cb.from = ToBt(ray.origin);
  cb.to = ToBt(ray.origin + dir * reach);
  cb.out = &hits;
  if (filter && batchDepth_ > 0) {
    // The objects the filter accepted, each whose box the ray crosses tested as the world's own
    // ray test would: no walk of the whole broadphase for a handful of wanted colliders.
    CollectFiltered(*filter, layerMask);
    btTransform from = btTransform::getIdentity();
    btTransform to = btTransform::getIdentity();
    from.setOrigin(cb.from);
    to.setOrigin(cb.to);
    // The slab test with the ray's inverse direction worked out once, as Bullet's own
    // broadphase ray walk does it.
    const btVector3 along = cb.to - cb.from;
    btVector3 inverse;
    unsigned sign[3];
    for (int k = 0; k < 3; ++k) {
      inverse[k] = along[k] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / along[k];
      sign[k] = inverse[k] < btScalar(0);
    }
    for (std::size_t i = 0; i < filtered_.objects.size(); ++i) {
      btCollisionObject* o = filtered_.objects[i];
      const auto& box = filtered_.boxes[i];
      const btVector3 bounds[2] = {btVector3(box[0], box[1], box[2]),
                                   btVector3(box[3], box[4], box[5])};
      btScalar enter = 0;
      if (!btRayAabb2(cb.from, inverse, sign, bounds, enter, btScalar(0), btScalar(1))) continue;
      btCollisionWorld::rayTestSingle(from, to, o, o->getCollisionShape(), o->getWorldTransform(),
                                      cb);
    }
  } else {
    bt_->world.rayTest(cb.from, cb.to, cb);
  }
  for (RaycastHit& h : hits) h.distance *= reach;
  // Nearest first, equal distances in the order Bullet found them. An insertion sort, as
  // std::stable_sort would allocate its buffer on every query and a ray meets few colliders.
  const auto nearer = [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  };
  for (auto it = hits.begin(); it != hits.end(); ++it) {
    std::rotate(std::upper_bound(hits.begin(), it, *it, nearer), it, it + 1);
  }
}

void PhysicsWorld::CollectFiltered(const RaycastFilter& filter, std::uint32_t layerMask) {
  FilteredObjects& f = filtered_;
  if (f.filter == &filter && f.layerMask == layerMask && f.batch == batchNumber_ &&
      f.world == worldChanges_) {
    return;
  }
  f.filter = &filter;
  f.layerMask = layerMask;
  f.batch = batchNumber_;
  f.world = worldChanges_;
  f.objects.clear();
  f.boxes.clear();
  const auto wanted = [&](const Collider& c) {
    return ((layerMask >> c.sceneObject().layer()) & 1u) != 0 && filter.Accepts(c);
  };
  for (auto& c : colliders_) {
    if (c->object && c->inWorld && wanted(*c->collider)) f.objects.push_back(c->object.get());
  }
  for (auto& b : bodies_) {
    if (!b->inWorld) continue;
    if (std::any_of(b->children.begin(), b->children.end(),
                    [&](const ColliderState* c) { return wanted(*c->collider); })) {
      f.objects.push_back(b->body.get());
    }
  }
  // A little wider than the shapes: the box only spares the exact test of what the ray misses.
  const btVector3 slack(0.01f, 0.01f, 0.01f);
  for (const btCollisionObject* o : f.objects) {
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    lo -= slack;
    hi += slack;
    f.boxes.push_back({lo.x(), lo.y(), lo.z(), hi.x(), hi.y(), hi.z()});
  }
}

// --- static access ---

namespace {
PhysicsWorld& World() {
  return Engine::Current().Module<PhysicsWorld>();
}
}  // namespace

std::vector<RaycastHit> Physics::RaycastAll(const Vec3& origin, const Vec3& direction,
                                            float maxDistance, std::uint32_t layerMask) {
  return RaycastAll(Ray{origin, direction}, maxDistance, layerMask);
}
std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance,
                                            std::uint32_t layerMask) {
  std::vector<RaycastHit> hits;
  World().RaycastAll(ray, maxDistance, layerMask, hits);
  return hits;
}
void Physics::RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance,
                         std::uint32_t layerMask) {
  World().RaycastAll(ray, maxDistance, layerMask, hits);
}
void Physics::RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, const RaycastFilter& filter,
                         float maxDistance, std::uint32_t layerMask) {
  World().RaycastAll(ray, maxDistance, layerMask, hits, &filter);
}
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask) {
  static thread_local std::vector<RaycastHit> hits;
  World().RaycastAll(ray, maxDistance, layerMask, hits);
  if (hits.empty()) return false;
  hit = hits.front();
  return true;
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  World().IgnoreLayerCollision(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !World().LayersCollide(a, b);
}
Vec3 Physics::gravity() {
  return World().gravity();
}
void Physics::SetGravity(const Vec3& g) {
  World().SetGravity(g);
}
void Physics::SyncTransforms() {
  World().Sync();
}
Physics::QueryBatch::QueryBatch() {
  World().BeginQueryBatch();
}
Physics::QueryBatch::~QueryBatch() {
  if (Engine* engine = Engine::TryCurrent()) {
    if (auto* world = engine->FindModule<PhysicsWorld>()) world->EndQueryBatch();
  }
}

}  // namespace engine
