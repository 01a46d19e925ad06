// Ray queries: every collider a ray meets, nearest first, through Bullet's broadphase or, for a
// filtered ray in a batch, through the few objects the filter accepted; and the static Physics
// access to them.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/physics/bullet_state.h"

namespace engine {

using physics_detail::ColliderState;
using physics_detail::FromBt;
using physics_detail::StateOfShape;
using physics_detail::ToBt;
using physics_detail::World;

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
  const std::string_view tag = filter.tag();
  const auto wanted = [&](const Collider& c) {
    return ((layerMask >> c.sceneObject().layer()) & 1u) != 0 &&
           (tag.empty() || c.sceneObject().CompareTag(tag)) && filter.Accepts(c);
  };
  // Colliders standing alone, in the order of the world's list; then the bodies with a wanted
  // part, in theirs. A tagged filter is asked about the colliders with its tag alone.
  const auto standalone = [&](const ColliderState& c) {
    if (c.object && c.inWorld && wanted(*c.collider)) f.objects.push_back(c.object.get());
  };
  if (tag.empty()) {
    for (auto& c : colliders_) standalone(*c);
  } else {
    for (const ColliderState* c : TaggedWith(tag).colliders) standalone(*c);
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

const PhysicsWorld::Tagged& PhysicsWorld::TaggedWith(std::string_view tag) {
  auto it =
      std::find_if(tagged_.begin(), tagged_.end(), [&](const Tagged& t) { return t.tag == tag; });
  if (it == tagged_.end()) {
    tagged_.emplace_back().tag = tag;
    it = std::prev(tagged_.end());
  }
  Tagged& t = *it;
  const std::uint64_t tags = SceneObject::tagChanges();
  if (t.listed && t.tags == tags) return t;
  t.listed = true;
  t.tags = tags;
  t.colliders.clear();
  t.colliders.reserve(colliders_.size());
  for (auto& c : colliders_) {
    if (c->collider->sceneObject().CompareTag(tag)) t.colliders.push_back(c.get());
  }
  return t;
}

// --- static access ---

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
Physics::QueryBatch::QueryBatch() {
  World().BeginQueryBatch();
}
Physics::QueryBatch::~QueryBatch() {
  if (Engine* engine = Engine::TryCurrent()) {
    if (auto* world = engine->FindModule<PhysicsWorld>()) world->EndQueryBatch();
  }
}

}  // namespace engine
