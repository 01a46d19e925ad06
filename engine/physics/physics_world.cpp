// The physics world: its Bullet world, membership of colliders, bodies and joints, the layer
// matrix and gravity, and the fixed step. Pushing the scene into Bullet is scene_sync.cpp,
// trigger entry triggers.cpp and swept_entry.cpp, rays queries.cpp.
#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/physics/bullet_memory.h"
#include "engine/physics/bullet_state.h"

namespace engine {

using physics_detail::BodyState;
using physics_detail::ColliderState;
using physics_detail::FromBt;
using physics_detail::JointState;
using physics_detail::PoseOf;
using physics_detail::ToBt;
using physics_detail::World;

namespace {

// Bullet's memory comes from its pools from the first block on (see bullet_memory.h).
[[maybe_unused]] const bool kBulletPools = (physics_detail::UseBulletPools(), true);

struct PairCleaner final : btOverlapCallback {
  const btOverlapFilterCallback* filter = nullptr;
  bool processOverlap(btBroadphasePair& pair) override {
    return !filter->needBroadphaseCollision(pair.m_pProxy0, pair.m_pProxy1);
  }
};

}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine),
      bt_(std::make_unique<physics_detail::BulletWorld>()),
      queues_(std::make_unique<physics_detail::Queues>()) {
  layerMasks_.fill(0xffffffffu);
  bt_->filter.world = this;
  bt_->world.getPairCache()->setOverlapFilterCallback(&bt_->filter);
  bt_->world.setGravity(ToBt(gravity_));
  // Static colliders move only through Sync, which updates their boxes itself; a step updates
  // only what Bullet moves.
  bt_->world.setForceUpdateAllAabbs(false);
  // Bullet reshapes a slice of the tree of what stands still at every step, one pass per
  // hundred leaves: with thousands of props that is most of a step. One pass a step keeps
  // improving it without the cost growing with the scenery.
  bt_->broadphase.m_fupdates = 0;
  // A body at rest falls asleep after 0.4 s instead of Bullet's 2 s: a ragdoll that has come
  // down stops costing steps while the level still shows it.
  gDeactivationTime = 0.4f;
  // Six solver passes a step instead of Bullet's ten: a casual game's ragdoll and props look the
  // same, and a fallen character costs much less to settle.
  bt_->world.getSolverInfo().m_numIterations = 6;
  // A level's worth of room for counting scenes, so the first one counted in play (objects made
  // by a frame) does not grow it.
  count_.colliders.reserve(256);
  count_.tags.reserve(16);
  // Bullet's world holds some of its free lists' blocks for good: the spare states are made, and
  // the lists filled again for them, with the world (at a load), not in a frame of play.
  MakeSpares();
  StockBulletFor(kSpareStates);
}

PhysicsWorld::~PhysicsWorld() {
  for (auto& j : joints_) DestroyJoint(*j);
  for (auto& j : joints_) j->joint->world_ = nullptr;
  for (auto& c : colliders_) {
    c->collider->node().Unwatch(*c);
    DetachCollider(*c);
    c->collider->world_ = nullptr;
  }
  for (auto& k : kept_) k->collider->keptBy_ = nullptr;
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
  std::unique_ptr<ColliderState> s;
  if (c.keptBy_ == this) {
    // Enabled again: its own state, shape and object come back (searched from the newest, as
    // what is hidden in play mostly shows again soon).
    const auto it = std::find_if(kept_.rbegin(), kept_.rend(),
                                 [&c](const auto& k) { return k->collider == &c; });
    if (it != kept_.rend()) {
      s = std::move(*it);
      kept_.erase(std::prev(it.base()));
    }
    c.keptBy_ = nullptr;
  }
  if (!s) s = TakeSpare();
  s->collider = &c;
  s->queues = queues_.get();
  c.world_ = this;
  c.node().Watch(*s);
  s->Queue();
  newcomers_.push_back(s.get());
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), c.id(),
                                   [](const auto& e, std::uint64_t id) { return e.first < id; });
  byId_.insert(at, {c.id(), s.get()});
  for (Tagged& t : tagged_) {
    if (t.listed && c.sceneObject().CompareTag(t.tag)) t.colliders.push_back(s.get());
  }
  colliders_.push_back(std::move(s));
  structureDirty_ = true;
}

std::unique_ptr<ColliderState> PhysicsWorld::TakeSpare() {
  if (spare_.empty()) return std::make_unique<ColliderState>();
  std::unique_ptr<ColliderState> s = std::move(spare_.back());
  spare_.pop_back();
  return s;
}

// Takes a collider that leaves out of every list that names it.
void PhysicsWorld::Forget(ColliderState& s) {
  s.collider->node().Unwatch(s);
  // Each list names a collider once at most; searched from the newest, as what leaves in play
  // mostly joined last (a primitive's own collider, swapped for the line's trigger at once).
  const auto drop = [&s](std::vector<ColliderState*>& list) {
    const auto it = std::find(list.rbegin(), list.rend(), &s);
    if (it != list.rend()) list.erase(std::prev(it.base()));
  };
  if (s.queuedSync) drop(queues_->sync);
  if (s.queuedTest) drop(queues_->test);
  drop(owned_);
  drop(newcomers_);
  drop(visit_);
  drop(moving_);
  drop(changed_);
  drop(touching_);
  for (Tagged& t : tagged_) {
    if (t.listed) std::erase(t.colliders, &s);
  }
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), s.collider->id(),
                                   [](const auto& e, std::uint64_t id) { return e.first < id; });
  if (at != byId_.end() && at->second == &s) byId_.erase(at);
}

void PhysicsWorld::Touch(Collider& c) {
  if (c.world_ != this) return;
  if (ColliderState* s = ById(c.id())) s->Queue();
}

ColliderState* PhysicsWorld::ById(std::uint64_t id) const {
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), id,
                                   [](const auto& e, std::uint64_t v) { return e.first < v; });
  return at != byId_.end() && at->first == id ? at->second : nullptr;
}

void PhysicsWorld::Remove(Collider& c) {
  if (c.world_ != this) return;
  // Found by id, then by address from the newest: what leaves in play (a line's spheres, a
  // primitive's own collider) joined last, and the scenery that stands before it is not read.
  const ColliderState* state = ById(c.id());
  const auto rit = std::find_if(colliders_.rbegin(), colliders_.rend(),
                                [&](const auto& s) { return s.get() == state; });
  if (rit != colliders_.rend()) {
    const auto it = std::prev(rit.base());
    Forget(**it);
    DetachCollider(**it);
    std::unique_ptr<ColliderState> kept = std::move(*it);
    colliders_.erase(it);
    kept->Renew(/*keepShape=*/true);
    kept->collider = &c;
    kept_.push_back(std::move(kept));
    c.keptBy_ = this;
  }
  c.world_ = nullptr;
  const std::uint64_t id = c.id();
  std::erase_if(pairs_, [id](const auto& p) { return p.first == id || p.second == id; });
  structureDirty_ = true;
}

void PhysicsWorld::Drop(Collider& c) {
  if (c.keptBy_ != this) return;
  c.keptBy_ = nullptr;
  const auto it =
      std::find_if(kept_.begin(), kept_.end(), [&c](const auto& k) { return k->collider == &c; });
  if (it == kept_.end()) return;
  // Its shape is let go; the state and its object serve the next newcomer.
  (*it)->Renew(/*keepShape=*/false);
  spare_.push_back(std::move(*it));
  kept_.erase(it);
}

void PhysicsWorld::Add(RigidBody& rb) {
  if (rb.world_ == this) return;
  auto s = std::make_unique<BodyState>();
  s->rb = &rb;
  s->empty = std::make_unique<btEmptyShape>();
  s->compound = std::make_unique<physics_detail::BodyShape>();
  // Room for every part the body may take on, hidden ones too, and for a few that play hangs on
  // it from elsewhere (a ball caught in a hand): made with the body, not when they join it.
  const std::size_t parts = physics_detail::CountColliders(rb.node()) + 4;
  s->children.reserve(parts);
  s->compound->Reserve(static_cast<int>(parts));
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
  bodiesDirty_ = true;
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
  bodiesDirty_ = true;
}

void PhysicsWorld::Add(Joint& j) {
  if (j.world_ == this) return;
  auto s = std::make_unique<JointState>();
  s->joint = &j;
  j.world_ = this;
  joints_.push_back(std::move(s));
  structureDirty_ = true;
  bodiesDirty_ = true;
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

void PhysicsWorld::SceneUnloading(Scene&) {
  sceneCounted_ = false;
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
  ++freezeNumber_;
  // Only what moved since the last test can stand anywhere but where that test saw it.
  for (ColliderState* c : queues_->test) {
    c->frozenPosition = c->collider->WorldCenter();
    c->frozenRotation = c->collider->node().rotation();
    c->frozenAt = freezeNumber_;
  }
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
  // The starts of this frame ran before its steps: a newcomer's fields are settled.
  newcomers_.clear();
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
  // The step files what has stood still for a while among the still: a load's scenery arrives
  // there in one go, a leaf at a time.
  bt_->stillTree.Keep(bt_->broadphase.m_sets[1]);
  bt_->triggerTree.Keep(bt_->triggers);
  WriteBack();
  // Triggers riding on bodies follow them before their overlaps are tested.
  for (ColliderState* c : owned_) {
    if (c->object) SyncCollider(*c);
  }
  DetectTriggers();
  DeliverTriggers();
}

// --- static access ---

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

}  // namespace engine
