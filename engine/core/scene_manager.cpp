// Which scene is active, and how one replaces another: now, outside a frame, or at the end of one.

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine_internal.h"

namespace engine {

void Engine::LoadFirstScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    throw std::out_of_range("scene build index " + std::to_string(buildIndex) +
                            " is outside the build list (" + std::to_string(sceneCount()) +
                            " scenes)");
  }
  if (!loader_) throw std::logic_error("the engine has no scene loader");
  AdoptScene(loader_->Load(options_.buildList[static_cast<std::size_t>(buildIndex)], buildIndex));
}

Scene& Engine::CreateEmptyScene(std::string name) {
  return AdoptScene(std::make_unique<Scene>(std::move(name), "", -1));
}

Scene& Engine::AdoptScene(std::unique_ptr<Scene> scene) {
  TearDownScene();
  activeScene_ = std::move(scene);
  activeScene_->live_ = true;
  // Register before waking: a component's Awake may look for its neighbours.
  const auto roots = activeScene_->roots_;
  for (auto& object : activeScene_->objects_) {
    for (auto& c : object->components_) {
      RegisterBehaviour(*c);
      Guard("Prepare", [&] { c->Prepare(); });
    }
  }
  MakeRoomForPlay(*activeScene_);
  for (Node* root : roots) WakeSubtree(root->sceneObject());
  return *activeScene_;
}

void Engine::MakeRoomForPlay(const Scene& scene) {
  // Destroying every object of the scene in one frame fits in what is made here.
  const std::size_t objects = scene.objects_.size();
  for (auto* list : {&destroyObjects_, &objectBatch_}) list->reserve(objects);
  for (auto* list : {&destroyComponents_, &componentBatch_}) list->reserve(objects);
  doomed_.reserve(objects);
  walk_.reserve(objects);
  // Routine records for the starts of play; an ended routine's record serves the next start.
  while (spareRoutines_.size() < kSpareRoutines) {
    spareRoutines_.push_back(std::make_unique<detail::RoutineState>());
  }
  routines_.reserve(routines_.size() + spareRoutines_.size());
  spareRoutines_.reserve(routines_.capacity());
  detail::ReserveRoutineFrames();
}

void Engine::RequestSceneLoad(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    throw std::out_of_range("LoadScene: build index " + std::to_string(buildIndex) +
                            " is outside the build list (" + std::to_string(sceneCount()) +
                            " scenes)");
  }
  pendingLoad_ = buildIndex;
}

void Engine::TearDownScene() {
  if (!activeScene_) return;
  Scene& scene = *activeScene_;
  ForEachModule("scene unload", [&](EngineModule& m) { m.SceneUnloading(scene); });
  scene.live_ = false;
  // Every object dies: disable, then destroy callbacks, in hierarchy order.
  std::vector<SceneObject*> order;
  order.reserve(scene.objects_.size());
  std::vector<Node*> stack(scene.roots_.rbegin(), scene.roots_.rend());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    order.push_back(&n->sceneObject());
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
  // Index loops: a callback may add components to the dying objects.
  for (SceneObject* o : order) {
    o->destroyPending_ = true;
    for (auto& c : o->components_) c->destroyPending_ = true;
  }
  for (SceneObject* o : order) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      c.destroyPending_ = true;
      if (c.enableCalled_) SendDisable(c);
    }
  }
  for (SceneObject* o : order) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.IsBehaviour()) StopAllRoutines(static_cast<Behaviour&>(c));
      if (c.awoken_ && !c.destroyed_) {
        c.destroyed_ = true;
        Guard("OnDestroy", [&] { c.OnDestroy(); });
      }
    }
  }
  behaviours_.clear();
  pendingStart_.clear();
  destroyObjects_.clear();
  destroyComponents_.clear();
  activeScene_.reset();
}

void Engine::LoadRequestedScene() {
  const int index = pendingLoad_;
  pendingLoad_ = -1;
  std::unique_ptr<Scene> next;
  try {
    next = loader_->Load(options_.buildList[static_cast<std::size_t>(index)], index);
  } catch (...) {
    // The old scene stays: a broken level file must not leave the player in an empty world.
    ReportException("loading a scene", std::current_exception());
    return;
  }
  AdoptScene(std::move(next));
}

Scene& SceneManager::GetActiveScene() {
  Scene* scene = Engine::Current().activeScene();
  if (!scene) throw std::logic_error("no scene is loaded");
  return *scene;
}

}  // namespace engine
