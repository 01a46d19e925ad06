// Trigger entry: after each step every trigger's contact test finds what it touches, the pairs
// are kept from one step to the next, and the new ones are delivered as OnTriggerEnter. Pairs that
// met only between two tests are swept_entry.cpp's.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <utility>

#include "engine/core/scene_object.h"
#include "engine/physics/bullet_state.h"
#include "engine/physics/shape_tests.h"

namespace engine {

using physics_detail::BodyState;
using physics_detail::ColliderState;
using physics_detail::Overlap;
using physics_detail::PoseOf;
using physics_detail::Quick;
using physics_detail::QuickOverlap;
using physics_detail::StateOfShape;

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
  if (s.owner) {
    bt_->broadphase.aabbTest(near.selfMin, near.selfMax, near);
    return;
  }
  // A trigger that stands alone makes pairs only with what bodies own: those are asked about as
  // the broadphase's walk would find them (their boxes there meet the trigger's), without walking
  // the scenery and the other triggers around it.
  const btDbvtVolume bounds = btDbvtVolume::FromMM(near.selfMin, near.selfMax);
  const auto visit = [&](const btCollisionObject& o) {
    const auto* proxy = static_cast<const btDbvtProxy*>(o.getBroadphaseHandle());
    if (proxy && proxy->leaf && Intersect(proxy->leaf->volume, bounds)) near.process(proxy);
  };
  for (auto& b : bodies_) {
    if (b->inWorld) visit(*b->body);
  }
  for (const ColliderState* c : owned_) {
    if (c->object && c->inWorld) visit(*c->object);
  }
}

namespace {

// The broadphase objects whose boxes meet a box.
struct BoxNeighbours final : btBroadphaseAabbCallback {
  std::vector<btCollisionObject*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

}  // namespace

void PhysicsWorld::TestTriggerAgainst(ColliderState& t, ColliderState& c,
                                      std::vector<ColliderState*>& found) {
  TriggerContacts contacts;
  contacts.world = this;
  contacts.selfState = &t;
  contacts.self = t.object.get();
  contacts.selfBody = t.owner;
  contacts.out = &found;
  contacts.previous = &pairs_;
  TriggerNeighbours near;
  near.contacts = &contacts;
  near.self = t.object.get();
  near.dispatcher = &bt_->dispatcher;
  near.info = &bt_->world.getDispatchInfo();
  t.object->getCollisionShape()->getAabb(t.object->getWorldTransform(), near.selfMin, near.selfMax);
  const btCollisionObjectWrapper own(nullptr, t.object->getCollisionShape(), t.object.get(),
                                     t.object->getWorldTransform(), -1, -1);
  if (c.object && !c.body) {
    const btCollisionObjectWrapper whole(nullptr, c.object->getCollisionShape(), c.object.get(),
                                         c.object->getWorldTransform(), -1, -1);
    near.Test(own, whole, BT_CLOSEST_POINT_ALGORITHMS);
    return;
  }
  if (!c.body || !c.body->inWorld) return;
  // One child of the body's compound, as the trigger's whole test meets it.
  const btRigidBody& body = *c.body->body;
  const btCompoundShape& compound = *c.body->compound;
  if (body.getCollisionShape() != &compound) return;
  for (int i = 0; i < compound.getNumChildShapes(); ++i) {
    const btCollisionShape* child = compound.getChildShape(i);
    if (child != c.shape.get()) continue;
    const btTransform& local = compound.getChildTransform(i);
    const btTransform world = body.getWorldTransform() * local;
    btVector3 lo, hi;
    child->getAabb(world, lo, hi);
    if (!TestAabbAgainstAabb2(lo, hi, near.selfMin, near.selfMax)) return;
    const btCollisionObjectWrapper whole(nullptr, &compound, &body, body.getWorldTransform(), -1,
                                         -1);
    const btCollisionObjectWrapper part(&whole, child, &body, world, local, -1, i);
    near.Test(part, own, BT_CONTACT_POINT_ALGORITHMS);
    return;
  }
}

void PhysicsWorld::FindNear(const btVector3& lo, const btVector3& hi) {
  near_.clear();
  BoxNeighbours found;
  found.out = &near_;
  bt_->broadphase.aabbTest(lo, hi, found);
}

namespace {

struct TriggerLeaves final : btDbvt::ICollide {
  std::vector<btCollisionObject*>* out = nullptr;
  void Process(const btDbvtNode* leaf) override {
    out->push_back(static_cast<ColliderState*>(leaf->data)->object.get());
  }
};

}  // namespace

void PhysicsWorld::FindNearTriggers(const btVector3& lo, const btVector3& hi) {
  near_.clear();
  if (!bt_->triggers.m_root) return;
  TriggerLeaves found;
  found.out = &near_;
  bt_->triggers.collideTVNoStackAlloc(bt_->triggers.m_root, btDbvtVolume::FromMM(lo, hi),
                                      bt_->stack, found);
}

void PhysicsWorld::TestStillTriggers(ColliderState& c) {
  btVector3 lo, hi;
  c.shape->getAabb(c.now, lo, hi);
  FindNearTriggers(lo, hi);
  for (btCollisionObject* o : near_) {
    if (o->getUserIndex() != physics_detail::kColliderObject) continue;
    auto* t = static_cast<ColliderState*>(o->getUserPointer());
    if (!t || t == &c || !t->trigger || !t->still || !t->inWorld || !t->object) continue;
    // The rules of the trigger's own test.
    if (t->owner && c.owner == t->owner) continue;
    if (!t->owner && !c.owner) continue;
    if (!LayersCollide(t->layer, c.layer)) continue;
    touching_.clear();
    TestTriggerAgainst(*t, c, touching_);
    if (touching_.empty()) continue;
    const std::uint64_t a = t->collider->id();
    const std::uint64_t b = c.collider->id();
    newPairs_.emplace_back(std::min(a, b), std::max(a, b));
  }
}

void PhysicsWorld::DetectTriggers() {
  const bool thawed = std::exchange(frozen_, false);
  const bool layersChanged = std::exchange(layersChanged_, false);
  ++testNumber_;
  // What to look at: what its node told of since the last test, and what had moved or changed
  // at it (to file it as still again). The rest stood still then and stands still now.
  visit_.clear();
  const auto look = [this](ColliderState* c) {
    if (c->visitedAt == testNumber_) return;
    c->visitedAt = testNumber_;
    visit_.push_back(c);
  };
  if (layersChanged) {
    for (auto& c : colliders_) look(c.get());
  } else {
    for (ColliderState* c : changed_) look(c);
    for (ColliderState* c : queues_->test) look(c);
  }
  for (ColliderState* c : queues_->test) c->queuedTest = false;
  queues_->test.clear();
  for (ColliderState* sp : visit_) {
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
    const btTransform was = s.now;
    s.now = PoseOf(p, q);
    if (thawed) {
      // Where it stood when time stopped: recorded if it had moved since the last test.
      const btTransform frozen =
          s.frozenAt == freezeNumber_ ? PoseOf(s.frozenPosition, s.frozenRotation) : was;
      if (!(frozen == s.now)) s.sweepKnown = false;
    }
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
  for (ColliderState* c : visit_) {
    if (c->still || (!c->inWorld && !c->body)) continue;
    changed_.push_back(c);
    changedIds_.push_back(c->collider->id());
  }
  std::sort(changedIds_.begin(), changedIds_.end());
  const auto isChanged = [this](std::uint64_t id) {
    return std::binary_search(changedIds_.begin(), changedIds_.end(), id);
  };
  // Pairs of two that stood still hold as they were.
  for (const auto& p : pairs_) {
    if (!isChanged(p.first) && !isChanged(p.second)) newPairs_.push_back(p);
  }
  for (ColliderState* sp : changed_) {
    ColliderState& s = *sp;
    if (!s.trigger || !s.object || !s.inWorld) {
      // Not a trigger of its own: the triggers that stood still near it meet it or not.
      TestStillTriggers(s);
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
    if (ColliderState* a = ById(p.first)) m.a = a->collider;
    if (ColliderState* b = ById(p.second)) m.b = b->collider;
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
  for (ColliderState* c : visit_) {
    c->sweepFrom = c->now;
    c->sweepKnown = true;
  }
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

}  // namespace engine
