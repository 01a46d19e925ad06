#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

class btCollisionObject;
class btVector3;

namespace engine {

class Collider;
class RigidBody;
class Joint;

namespace physics_detail {
struct ColliderState;
struct BodyState;
struct JointState;
struct BulletWorld;
struct Queues;
}  // namespace physics_detail

// The engine's physics module: mirrors enabled colliders, rigid bodies and joints of the scene in
// a Bullet world, steps it in fixed steps and reports trigger-enter pairs.
class PhysicsWorld final : public EngineModule {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  void FixedStep(float dt) override;
  // Notes the poses when time stops, so moves made during the pause are not swept.
  void Animate(float scaledDelta, float unscaledDelta) override;
  void SceneUnloading(Scene& scene) override;
  // The end of a frame: colliders that joined the scene in it get their room (see
  // MakeRoomForScene).
  void Render() override;

  // Pushes node poses, collider fields and rigid body settings into Bullet.
  void Sync();
  void RaycastAll(const Ray& ray, float maxDistance, std::uint32_t layerMask,
                  std::vector<RaycastHit>& hits, const RaycastFilter* filter = nullptr);

  void IgnoreLayerCollision(int a, int b, bool ignore);
  bool LayersCollide(int a, int b) const { return (layerMasks_[a] >> b) & 1u; }
  Vec3 gravity() const { return gravity_; }
  void SetGravity(const Vec3& g);

  // Membership, from the components' enable/disable/destroy callbacks.
  void Add(Collider& c);
  void Remove(Collider& c);
  // A disabled collider is going away: what was kept for its next enable is let go.
  void Drop(Collider& c);
  void Add(RigidBody& b);
  void Remove(RigidBody& b);
  void Add(Joint& j);
  void Remove(Joint& j);
  // A collider's fields changed: the next sync reads them.
  void Touch(Collider& c);

  // Rigid body access for RigidBody's own methods (null while the body is not simulated).
  physics_detail::BodyState* StateOf(const RigidBody& b) const;
  void Wake(physics_detail::BodyState& s);

  // See Physics::QueryBatch.
  void BeginQueryBatch() {
    if (batchDepth_++ == 0) ++batchNumber_;
  }
  void EndQueryBatch() {
    if (--batchDepth_ == 0) batchSynced_ = false;
  }

  std::size_t colliderCount() const { return colliders_.size(); }
  // Disabled colliders whose states are kept for their next enable.
  std::size_t keptCount() const { return kept_.size(); }
  std::size_t bodyCount() const { return bodies_.size(); }

  // What a load makes room for: every collider of the scene, enabled or not, on active objects
  // or not, and what the lists that follow them take at most.
  struct SceneCount {
    std::vector<Collider*> colliders;
    std::vector<const std::string*> tags;  // each tag an object has, once
    std::size_t components = 0;            // the most components on one object
  };

 private:
  void ResolveStructure();
  void RebuildLists();
  void Forget(physics_detail::ColliderState& s);
  void SyncCollider(physics_detail::ColliderState& s);
  void SyncBody(physics_detail::BodyState& s);
  void SyncJoints();
  void AttachCollider(physics_detail::ColliderState& s, physics_detail::BodyState* body);
  void DetachCollider(physics_detail::ColliderState& s);
  void RebuildBodyObject(physics_detail::BodyState& b);
  void DestroyJoint(physics_detail::JointState& j);
  void WriteBack();
  void DetectTriggers();
  // What the trigger touches now, into `found`.
  void TestTrigger(physics_detail::ColliderState& s,
                   std::vector<physics_detail::ColliderState*>& found);
  // Whether trigger `t` touches `c` now (`c` into `found` if so).
  void TestTriggerAgainst(physics_detail::ColliderState& t, physics_detail::ColliderState& c,
                          std::vector<physics_detail::ColliderState*>& found);
  // What the broadphase holds within a box, into near_.
  void FindNear(const btVector3& lo, const btVector3& hi);
  // The same of the triggers with objects of their own alone (leaves a little wider than their
  // boxes): no walk of the scenery for a question about triggers.
  void FindNearTriggers(const btVector3& lo, const btVector3& hi);
  // Pairs a collider that changed makes with triggers that stood still near it.
  void TestStillTriggers(physics_detail::ColliderState& c);
  void DetectSweptTriggers();
  // Pairs a collider that moved may have met along the way: `s` is a trigger.
  void SweepPair(physics_detail::ColliderState& s, physics_detail::ColliderState& o);
  physics_detail::ColliderState* ById(std::uint64_t id) const;
  void DeliverTriggers();

  Engine& engine_;
  std::unique_ptr<physics_detail::BulletWorld> bt_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::array<std::uint32_t, 32> layerMasks_;

  std::vector<std::unique_ptr<physics_detail::ColliderState>> colliders_;
  // Disabled colliders' states, with their shapes and Bullet objects, for their next enable; and
  // blank states made at a load for the scene's colliders not yet enabled. An enable in play
  // takes one of these instead of the heap.
  std::vector<std::unique_ptr<physics_detail::ColliderState>> kept_;
  std::vector<std::unique_ptr<physics_detail::ColliderState>> spare_;
  bool sceneCounted_ = false;       // the lists have room for every collider of the loaded scene
  std::size_t countedObjects_ = 0;  // the scene's objects when they were counted
  SceneCount count_;                // the last count's, kept for its room
  // Blank states kept beyond the scene's own colliders, for those play makes after a count.
  static constexpr std::size_t kSpareStates = 64;
  void MakeRoomForScene();
  void MakeSpares();
  // A blank state from the spares, or a new one when none is left.
  std::unique_ptr<physics_detail::ColliderState> TakeSpare();
  // Bullet's free lists ready for `pending` colliders to be placed (see MakeRoomForScene).
  void StockBulletFor(std::size_t pending);
  // Room in the lists that follow the colliders, for `room` of them.
  void ReserveLists(std::size_t room);
  std::vector<std::unique_ptr<physics_detail::BodyState>> bodies_;
  std::vector<std::unique_ptr<physics_detail::JointState>> joints_;
  std::unique_ptr<physics_detail::Queues> queues_;
  // Every collider by id, sorted, for the pair messages.
  std::vector<std::pair<std::uint64_t, physics_detail::ColliderState*>> byId_;
  // Parts of bodies (looked at on every sync: they move with their bodies) and colliders joined
  // since the last step (looked at on every sync until then, so fields set by their neighbours'
  // first Start, after a query may have synced them already, still count).
  std::vector<physics_detail::ColliderState*> owned_;
  std::vector<physics_detail::ColliderState*> newcomers_;
  std::vector<physics_detail::ColliderState*> visit_;  // what the current trigger test looks at
  std::uint64_t testNumber_ = 0;
  std::uint64_t freezeNumber_ = 0;
  bool structureDirty_ = true;
  bool bodiesDirty_ = true;  // a body or joint joined or left: every collider's owner may change
  bool listsDirty_ = true;   // a collider's owner or trigger flag changed
  bool everything_ = true;   // the next sync and test look at every collider
  bool stepping_ = false;    // syncing for a step, which boxes every awake body itself
  int batchDepth_ = 0;
  bool batchSynced_ = false;
  std::uint64_t batchNumber_ = 0;
  // Bumped whenever a Bullet object joins or leaves the world, changes its shape or may have moved.
  std::uint64_t worldChanges_ = 0;
  // What a filter accepted in the current batch: the objects its rays test.
  struct FilteredObjects {
    const RaycastFilter* filter = nullptr;
    std::uint32_t layerMask = 0;
    std::uint64_t batch = 0;
    std::uint64_t world = 0;
    std::vector<btCollisionObject*> objects;
    // Each object's box; nothing moves in Bullet while a batch lasts.
    std::vector<std::array<float, 6>> boxes;
  } filtered_;
  void CollectFiltered(const RaycastFilter& filter, std::uint32_t layerMask);

  // The colliders on objects with one tag, in the order of colliders_, for the filters that name
  // it: kept as colliders join and leave, listed again after any object's tag changed. A load
  // makes one, with its room, for each tag of the scene; it is listed (and kept) only once a
  // filter names it.
  struct Tagged {
    std::string tag;
    std::vector<physics_detail::ColliderState*> colliders;
    std::uint64_t tags = 0;  // SceneObject::tagChanges() when listed
    bool listed = false;
  };
  std::vector<Tagged> tagged_;
  const Tagged& TaggedWith(std::string_view tag);

  // Trigger pairs overlapping after the last step, as sorted collider id pairs.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> newPairs_;
  // Pairs that met during the last step but are apart after it (a fast ball through a hand).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sweptPairs_;
  bool frozen_ = false;  // time has stood still since the last step
  // The layer matrix changed since the last trigger test: no earlier answer holds.
  bool layersChanged_ = true;
  struct Message {
    Ref<Collider> a;
    Ref<Collider> b;
  };
  std::vector<Message> messages_;
  std::vector<Ref<Component>> receivers_;
  std::vector<physics_detail::ColliderState*> touching_;  // what one trigger touches
  std::vector<btCollisionObject*> near_;                  // what a broadphase box test found
  std::vector<physics_detail::ColliderState*> moving_;    // what moved during the last step
  // What moved or changed since the last trigger test, and its collider ids, sorted.
  std::vector<physics_detail::ColliderState*> changed_;
  std::vector<std::uint64_t> changedIds_;
};

}  // namespace engine
