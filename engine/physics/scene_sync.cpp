// Pushing the scene into Bullet: which body each collider belongs to, the Bullet objects of
// colliders, bodies and joints built again when their settings change, and node poses copied in
// before a step or a query. A body's Bullet state, for RigidBody's own methods, is here too: the
// syncs reach it on every pass.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/physics/bullet_memory.h"
#include "engine/physics/bullet_state.h"

namespace engine {

using physics_detail::BodyState;
using physics_detail::ColliderState;
using physics_detail::JointState;
using physics_detail::PoseOf;
using physics_detail::ToBt;
using physics_detail::TriggerVolume;

namespace {

Vec3 AbsScale(const Node& n) {
  return glm::abs(n.lossyScale());
}

// The Bullet object a collider standing alone is placed with, made once for its state and kept.
void GiveObject(ColliderState& s) {
  if (s.object) return;
  s.object = std::make_unique<btCollisionObject>();
  s.object->setUserIndex(physics_detail::kColliderObject);
  s.object->setUserPointer(&s);
}

}  // namespace

// --- body access ---

BodyState* PhysicsWorld::StateOf(const RigidBody& b) const {
  return b.world_ == this ? static_cast<BodyState*>(b.impl_) : nullptr;
}

void PhysicsWorld::Wake(BodyState& s) {
  if (s.body) s.body->activate(true);
}

// --- structure ---

void PhysicsWorld::DetachCollider(ColliderState& s) {
  ++worldChanges_;
  // Only what a body owns is listed apart.
  if (s.owner) listsDirty_ = true;
  if (s.body) {
    BodyState& b = *s.body;
    if (s.shape) b.compound->removeChildShape(s.shape.get());
    std::erase(b.children, &s);
    b.shapeDirty = true;
    s.body = nullptr;
  }
  if (s.triggerLeaf) bt_->triggers.remove(s.triggerLeaf);
  s.triggerLeaf = nullptr;
  if (s.object && s.inWorld) bt_->world.removeCollisionObject(s.object.get());
  s.inWorld = false;
  s.owner = nullptr;
}

void PhysicsWorld::AttachCollider(ColliderState& s, BodyState* owner) {
  ++worldChanges_;
  DetachCollider(s);
  s.owner = owner;
  if (owner) listsDirty_ = true;
  Collider& c = *s.collider;
  const Node& n = c.node();
  s.trigger = c.isTrigger;
  s.params = c.ShapeParams();
  s.scale = AbsScale(n);
  s.center = c.center;
  s.layer = c.sceneObject().layer();
  if (!s.shape || s.shapeParams != s.params || s.shapeScale != s.scale) {
    s.shape = c.MakeShape(s.scale);
    s.shapeParams = s.params;
    s.shapeScale = s.scale;
  }
  s.shape->setUserPointer(&s);
  s.lastPosition = c.WorldCenter();
  s.lastRotation = n.rotation();
  s.sweepKnown = false;  // a new volume has not come from anywhere
  s.Queue();             // so the next trigger test looks at it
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
  GiveObject(s);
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
  if (s.trigger) s.triggerLeaf = bt_->triggers.insert(TriggerVolume(*s.object), &s);
}

namespace {

void CountScene(const Node& n, PhysicsWorld::SceneCount& count) {
  const SceneObject& o = n.sceneObject();
  count.components = std::max(count.components, o.components().size());
  const std::string& tag = o.tag();
  if (std::none_of(count.tags.begin(), count.tags.end(),
                   [&tag](const std::string* t) { return *t == tag; })) {
    count.tags.push_back(&tag);
  }
  for (const auto& c : o.components()) {
    if (auto* collider = detail::ComponentAs<Collider>(c.get()))
      count.colliders.push_back(collider);
  }
  for (const Node* child : n.children()) CountScene(*child, count);
}

}  // namespace

std::size_t physics_detail::CountColliders(const Node& n) {
  std::size_t count = 0;
  for (const auto& c : n.sceneObject().components()) {
    if (detail::ComponentAs<Collider>(c.get())) ++count;
  }
  for (const Node* child : n.children()) count += CountColliders(*child);
  return count;
}

// The first resolve after a load: every list gets room for all the scene's colliders, and each
// one not yet enabled a state kept for it with its shape and Bullet object, so showing them in
// play takes nothing from the heap.
void PhysicsWorld::MakeRoomForScene() {
  const bool recount = sceneCounted_;
  sceneCounted_ = true;
  const Scene* scene = engine_.activeScene();
  if (!scene) return;
  countedObjects_ = scene->objectCount();
  SceneCount& count = count_;
  count.colliders.clear();
  count.tags.clear();
  count.components = 0;
  for (const Node* root : scene->roots()) CountScene(*root, count);
  const std::size_t all = count.colliders.size();
  const std::size_t room = std::max(all, colliders_.size() + kept_.size() + spare_.size());
  kept_.reserve(room);
  spare_.reserve(room + kSpareStates);
  for (Collider* c : count.colliders) {
    if (c->world_ == this || c->keptBy_ == this) continue;
    std::unique_ptr<ColliderState> s = TakeSpare();
    GiveObject(*s);
    // Made now from the fields it has; one that changes before it shows is made again then.
    s->shapeScale = AbsScale(c->node());
    s->shapeParams = c->ShapeParams();
    s->shape = c->MakeShape(s->shapeScale);
    s->collider = c;
    c->keptBy_ = this;
    kept_.push_back(std::move(s));
  }
  // And a few blank ones for colliders that play makes after the count (a line's spheres, made
  // by a level's first frame), made with the load's count.
  if (!recount) MakeSpares();
  // What enabling each collider not yet placed in Bullet asks it for, all from the same lists
  // when the sizes share one: a broadphase proxy, a leaf and a branch in the broadphase and in
  // the triggers' tree, a shape made again, an object for a body's part that comes to stand
  // alone. What is placed holds its blocks already.
  const std::size_t placed = static_cast<std::size_t>(std::count_if(
      colliders_.begin(), colliders_.end(), [](const auto& c) { return c->inWorld || c->body; }));
  const std::size_t pending = room - std::min(room, placed);
  StockBulletFor(pending);
  colliders_.reserve(room);
  byId_.reserve(room);
  newcomers_.reserve(room);
  // Every tag of the scene has its list before a filter asks for it.
  for (const std::string* tag : count.tags) {
    if (std::none_of(tagged_.begin(), tagged_.end(),
                     [tag](const Tagged& t) { return t.tag == *tag; })) {
      tagged_.emplace_back().tag = *tag;
    }
  }
  receivers_.reserve(count.components);
  // Bodies at rest stand among the still too.
  bt_->stillTree.Reserve(room + bodies_.size());
  bt_->triggerTree.Reserve(room);
  ReserveLists(room);
  // Only the room is kept: the objects counted may go.
  count.colliders.clear();
  count.tags.clear();
}

void PhysicsWorld::StockBulletFor(std::size_t pending) {
  const physics_detail::BulletNeed needs[] = {
      {sizeof(btDbvtProxy), pending},
      {sizeof(btDbvtNode), 4 * pending},
      {sizeof(btCapsuleShape), pending},
      {sizeof(btCollisionObject), pending},
  };
  physics_detail::StockBulletPools(needs);
}

void PhysicsWorld::MakeSpares() {
  spare_.reserve(spare_.size() + kSpareStates);
  while (spare_.size() < kSpareStates) {
    auto s = std::make_unique<ColliderState>();
    GiveObject(*s);
    spare_.push_back(std::move(s));
  }
}

void PhysicsWorld::Render() {
  // The end of a load's frame counts the scene it built, so that its first step finds the room
  // made; what a frame made in play (a level's first frame makes the line's spheres, hidden
  // until a throw) finds its room here, at the end of the frame that made it, rather than when
  // it is shown.
  const Scene* scene = engine_.activeScene();
  if (scene && (!sceneCounted_ || scene->objectCount() != countedObjects_)) MakeRoomForScene();
}

void PhysicsWorld::ReserveLists(std::size_t room) {
  // Room for a pair per collider, so the steps that follow do not grow the lists while a ball
  // meets one sphere of a line after another.
  queues_->sync.reserve(room);
  queues_->test.reserve(room);
  owned_.reserve(room);
  visit_.reserve(room);
  near_.reserve(room + bodies_.size());
  pairs_.reserve(room);
  newPairs_.reserve(room);
  sweptPairs_.reserve(room);
  messages_.reserve(room);
  touching_.reserve(room);
  moving_.reserve(room);
  changed_.reserve(room);
  changedIds_.reserve(room);
  filtered_.objects.reserve(room + bodies_.size());
  filtered_.boxes.reserve(room + bodies_.size());
  for (Tagged& t : tagged_) t.colliders.reserve(room);
}

void PhysicsWorld::ResolveStructure() {
  structureDirty_ = false;
  if (!sceneCounted_) MakeRoomForScene();
  ReserveLists(colliders_.size());
  const auto resolve = [this](ColliderState& s) {
    BodyState* owner = nullptr;
    for (const Node* n = &s.collider->node(); n && !owner; n = n->parent()) {
      if (auto* rb = n->sceneObject().GetComponent<RigidBody>()) owner = StateOf(*rb);
    }
    const bool placed = s.body || s.inWorld;
    if (!placed || owner != s.owner) AttachCollider(s, owner);
  };
  if (!bodiesDirty_) {
    // Only colliders came or went: the others keep their owners.
    for (ColliderState* s : newcomers_) resolve(*s);
    if (listsDirty_) RebuildLists();
    return;
  }
  bodiesDirty_ = false;
  everything_ = true;
  for (auto& b : bodies_) b->depth = static_cast<int>(Depth(b->rb->node()));
  // Parents write their pose back before their children. An insertion sort, stable as
  // std::stable_sort but without the buffer it allocates: a level has few bodies.
  const auto shallower = [](const auto& a, const auto& b) { return a->depth < b->depth; };
  for (auto it = bodies_.begin(); it != bodies_.end(); ++it) {
    std::rotate(std::upper_bound(bodies_.begin(), it, *it, shallower), it, it + 1);
  }
  for (auto& s : colliders_) resolve(*s);
  RebuildLists();
}

void PhysicsWorld::RebuildLists() {
  listsDirty_ = false;
  owned_.clear();
  for (auto& s : colliders_) {
    if (s->owner) owned_.push_back(s.get());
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
    if (s.triggerLeaf) {
      btDbvtVolume volume = TriggerVolume(*s.object);
      bt_->triggers.update(s.triggerLeaf, volume);
    }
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
  if (everything_) {
    everything_ = false;
    for (auto& c : colliders_) SyncCollider(*c);
  } else {
    // What stands alone and still is not looked at: only what its node tells of, below.
    for (ColliderState* c : owned_) SyncCollider(*c);
    for (ColliderState* c : newcomers_) SyncCollider(*c);
  }
  // By index: a collider built again joins the list once more while it is read.
  auto& queue = queues_->sync;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    ColliderState& c = *queue[i];
    c.queuedSync = false;
    if (!c.owner) SyncCollider(c);
  }
  queue.clear();
  if (listsDirty_) RebuildLists();
  for (auto& b : bodies_) SyncBody(*b);
  if (!joints_.empty()) SyncJoints();
  ++worldChanges_;  // poses may have moved: what a batch kept of them is old
}
}  // namespace engine
