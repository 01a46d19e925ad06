#include "gameplay/prediction.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "framework/signal/signal_bus.h"
#include "gameplay/movable_on_mouse.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void PredictionObject::OnSyncStart() {
  engine::CapsuleCollider& capsule = Require(_collider, "PredictionObject: its capsule collider");
  // Collider sizes are local and get multiplied by the node's scale, so the wanted world size is
  // divided by it first: at scale 0.5 the radius becomes 2.4, which is 1.2 in the world. Only x is
  // read, so the scale has to be uniform.
  const float scale = node().localScale().x;
  if (!(scale > 0.0f)) {
    engine::Log::Error("PredictionObject '" + sceneObject().Path() +
                       "': its scale must be above 0 to size the trigger");
    return;
  }
  capsule.direction = 2;
  capsule.radius = kWorldSize / scale;
  capsule.height = kWorldSize / scale;
}

void Prediction::OnSyncStart() {
  // Room for a ray through the whole character, made before play so the freeze's checks do not
  // allocate.
  _hits.reserve(32);
  // And room for every drag handle there is, as the marker gathers the level's.
  _handles.reserve(MovableOnMouse::Alive().size());
  Require(_signalBus, "Prediction: the scene's signal bus").Sub(this, &Prediction::OnFinish);
  StartRoutine(MyUpdate());
}

engine::Routine Prediction::MyUpdate() {
  for (;;) {
    const bool found = PathCrossed();
    _green = found;
    ChangePredictionColor(found);
    CheckIfTriggered(found);
    co_await engine::WaitForSecondsRealtime{kCheckInterval};
  }
}

namespace {

// Only the character's colliders answer the question, so the rest of the world (the line's own
// spheres first) is never shape-tested. A drag handle is the finger's, not the body's: even
// tagged like it, it never turns the line green.
struct TaggedPlayer final : engine::RaycastFilter {
  std::string_view tag() const override { return "Player"; }
  // Asked of every tagged collider at every check: the few handles alive are looked for up the
  // collider's chain, rather than every object of the chain asked for a handle.
  bool Accepts(const engine::Collider& collider) const override {
    if (!collider.sceneObject().CompareTag("Player")) return false;
    const engine::Node& at = collider.node();
    for (const MovableOnMouse* handle : MovableOnMouse::Alive()) {
      if (handle->attached() && at.IsChildOf(handle->node())) return false;
    }
    return true;
  }
};

}  // namespace

bool Prediction::PathCrossed() {
  const TaggedPlayer player;
  const engine::Physics::QueryBatch batch;  // the rays change nothing: one sync serves them all
  // The count is read again at every step: a sphere list may change under the loop.
  for (std::size_t i = 0; i + 1 < _predictionObjects.size(); ++i) {
    // A segment touching a destroyed sphere has no ends to test.
    PredictionObject* from = _predictionObjects[i].Get();
    PredictionObject* to = _predictionObjects[i + 1].Get();
    if (!from || !to) continue;
    const engine::Vec3 origin = from->node().position();
    const engine::Vec3 delta = to->node().position() - origin;
    const float length = glm::length(delta);
    if (!(length > 0.0f)) continue;  // two spheres on one spot point nowhere
    // Each segment looks only as far as the next sphere (the last one lies in the goal area).
    // Looking a fixed 10 units ahead reached past it, so a hand on a segment's straight
    // extension, beside the ball's real path, turned the line green for a ball that then flew
    // by; now green always ends in a catch.
    engine::Physics::RaycastAll(engine::Ray{origin, delta / length}, _hits, player, length);
    if (!_hits.empty()) return true;
  }
  return false;
}

void Prediction::ReserveSpheres(std::size_t spheres) {
  _poolWanted = std::max(_poolWanted, spheres);
}

void Prediction::LateUpdate() {
  if (!_poolMade) MakePool();
}

// Made at the end of the level's first frame rather than at load: the level's starting state is
// taken in that frame, before its late updates, and so reads as it would without the pool. The
// line's objects wait inactive, out of physics and of every search for shown things.
void Prediction::MakePool() {
  _poolMade = true;
  if (_poolWanted == 0 || !(_predictionScale > 0.0f)) return;
  engine::SceneObject& root = sceneObject().scene().CreateObject("PREDICTION");
  root.SetActive(false);
  _poolRoot = &root;
  _pool.reserve(_poolWanted);
  for (std::size_t i = 0; i < _poolWanted; ++i) {
    engine::SceneObject& sphere =
        sceneObject().scene().CreateObject("Sphere" + std::to_string(i), &root.node());
    sphere.AddComponent<engine::MeshRenderer>()->mesh = engine::PrimitiveType::Sphere;
    sphere.SetLayer(kSphereLayer);
    sphere.AddComponent<engine::CapsuleCollider>()->SetIsTrigger(true);
    sphere.node().SetLocalScale(engine::Vec3(_predictionScale));
    _pool.emplace_back(sphere.AddComponent<PredictionObject>());
  }
  _predictionObjects.reserve(_predictionObjects.size() + _poolWanted);
}

void Prediction::CreatePrediction(const std::vector<engine::Vec3>& path) {
  if (!(_predictionScale > 0.0f)) {
    engine::Log::Error("Prediction '" + sceneObject().Path() +
                       "': _predictionScale must be above 0; no prediction line is built");
    return;
  }
  if (!ShowPooled(path)) BuildFresh(path);
  PlaceMarker(path);
}

bool Prediction::ShowPooled(const std::vector<engine::Vec3>& path) {
  engine::SceneObject* root = _poolRoot.Get();
  if (!root || _poolShown || path.size() > _pool.size() || root->IsDestroyPending()) return false;
  for (const auto& sphere : _pool) {
    if (!sphere || sphere->IsDestroyPending() || sphere->node().parent() != &root->node()) {
      return false;
    }
  }
  _poolShown = true;
  // Last among the roots, where a line made now would stand.
  root->node().SetSiblingIndex(sceneObject().scene().roots().size());
  for (std::size_t i = 0; i < _pool.size(); ++i) {
    engine::SceneObject& sphere = _pool[i]->sceneObject();
    const bool used = i < path.size();
    sphere.SetActive(used);
    if (!used) continue;
    sphere.node().SetPosition(path[i]);
    if (auto* renderer = sphere.GetComponent<engine::MeshRenderer>()) {
      renderer->material = _defaultPrediction;
    }
    _predictionObjects.emplace_back(_pool[i]);
  }
  root->SetActive(true);
  return true;
}

void Prediction::BuildFresh(const std::vector<engine::Vec3>& path) {
  engine::SceneObject& parent = sceneObject().scene().CreateObject("PREDICTION");
  for (std::size_t i = 0; i < path.size(); ++i) {
    engine::SceneObject& sphere = engine::CreatePrimitive(engine::PrimitiveType::Sphere);
    sphere.SetName("Sphere" + std::to_string(i));
    sphere.SetLayer(kSphereLayer);
    if (auto* solid = sphere.GetComponent<engine::SphereCollider>()) engine::Destroy(*solid);
    sphere.AddComponent<engine::CapsuleCollider>()->SetIsTrigger(true);
    sphere.node().SetParent(&parent.node(), true);
    sphere.node().SetPosition(path[i]);
    if (auto* renderer = sphere.GetComponent<engine::MeshRenderer>()) {
      renderer->material = _defaultPrediction;
    }
    sphere.node().SetLocalScale(engine::Vec3(_predictionScale));
    _predictionObjects.emplace_back(sphere.AddComponent<PredictionObject>());
  }
}

void Prediction::PlaceMarker(const std::vector<engine::Vec3>& path) {
  _marker.reset();
  // The hands move where their drag handles' targets are, in world X and Y only: the plane is
  // the targets' depth. Hidden handles count, since the line is built before the pause shows them.
  GatherHandles();
  engine::Vec3 hands(0.0f);
  int count = 0;
  for (const MovableOnMouse* handle : _handles) {
    if (const engine::Node* target = handle->_ikObject.Get()) {
      hands += target->position();
      ++count;
    }
  }
  if (count == 0) return;
  hands /= static_cast<float>(count);
  const float depth = hands.z;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const engine::Vec3 a = path[i - 1];
    const engine::Vec3 b = path[i];
    if (a.z == b.z || (a.z - depth) * (b.z - depth) > 0.0f) continue;
    const engine::Vec3 at = a + (b - a) * ((depth - a.z) / (b.z - a.z));
    if (!_marker || glm::distance(at, hands) < glm::distance(*_marker, hands)) _marker = at;
  }
}

namespace {

// Whether a search of the scene finds `a` before `b`: objects in hierarchy order, the components
// of one object in their own.
bool FoundBefore(const MovableOnMouse& a, const MovableOnMouse& b) {
  const engine::SceneObject& object = a.sceneObject();
  if (&object != &b.sceneObject()) return engine::ComesBefore(a.node(), b.node());
  for (const auto& c : object.components()) {
    if (c.get() == &a) return true;
    if (c.get() == &b) return false;
  }
  return false;
}

}  // namespace

void Prediction::GatherHandles() {
  // A level has a handful of handles, and the scene thousands of objects: the handles alive are
  // sorted rather than the scene searched.
  const engine::Scene& scene = sceneObject().scene();
  _handles.clear();
  for (MovableOnMouse* handle : MovableOnMouse::Alive()) {
    if (handle->attached() && &handle->sceneObject().scene() == &scene) _handles.push_back(handle);
  }
  // The hands' mean is summed in this order, as it was when a search found them.
  for (std::size_t i = 1; i < _handles.size(); ++i) {
    MovableOnMouse* moving = _handles[i];
    std::size_t j = i;
    for (; j > 0 && FoundBefore(*moving, *_handles[j - 1]); --j) _handles[j] = _handles[j - 1];
    _handles[j] = moving;
  }
}

std::optional<engine::Vec3> Prediction::MarkerPoint() const {
  for (const auto& sphere : _predictionObjects) {
    if (sphere) return _marker;
  }
  return std::nullopt;
}

void Prediction::ChangePredictionColor(bool other) {
  const engine::MaterialPtr& material = other ? _greenPrediction : _defaultPrediction;
  for (const auto& sphere : _predictionObjects) {
    if (!sphere) continue;
    // Mostly the colour it shows already: the shared material's count is left alone then.
    auto* renderer = sphere->GetComponent<engine::MeshRenderer>();
    if (renderer && renderer->material != material) renderer->material = material;
  }
}

void Prediction::CheckIfTriggered(bool value) {
  if (!value || _collidedOnce) return;
  // Set before the signal goes out, so a handler that leads back here cannot fire it a second
  // time.
  _collidedOnce = true;
  Require(_signalBus, "Prediction: the scene's signal bus").Fire(OnStartSecondTrailer{true});
}

void Prediction::OnFinish(OnEnterSlowMo other) {
  if (other.EnableSlowMo) return;
  StopAllRoutines();
  _green = false;
  engine::SceneObject* pool = _poolShown ? _poolRoot.Get() : nullptr;
  for (const auto& sphere : _predictionObjects) {
    // The kept line hides, to show again; any other goes.
    if (sphere && !(pool && sphere->node().parent() == &pool->node())) {
      engine::Destroy(sphere->sceneObject());
    }
  }
  if (pool) pool->SetActive(false);
  _poolShown = false;
  _predictionObjects.clear();
}

}  // namespace Project::Scripts
