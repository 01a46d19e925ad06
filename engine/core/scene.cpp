#include "engine/core/scene.h"

#include <algorithm>
#include <atomic>

#include "engine/core/engine.h"

namespace engine {

namespace {
// Shared by every scene, so a value never comes back with another scene at the same address.
std::atomic<std::uint64_t> g_structureVersions{0};
}  // namespace

Scene::Scene(std::string name, std::string path, int buildIndex)
    : name_(std::move(name)), path_(std::move(path)), buildIndex_(buildIndex) {
  StructureChanged();
}

void Scene::StructureChanged() {
  // The first value handed out is 1, so the 0 a SceneQuery starts with matches no scene. Relaxed
  // order is enough because only uniqueness matters.
  structureVersion_ = g_structureVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t Scene::kindVersion(Holds holds) const {
  for (std::size_t i = 0; i < kindCount_; ++i) {
    if (kinds_[i].holds == holds) return kinds_[i].version;
  }
  if (kindCount_ == kKinds) return structureVersion_;
  // Watched from now on; a fresh value, so no search made before finds itself still right.
  kinds_[kindCount_++] = {holds, g_structureVersions.fetch_add(1, std::memory_order_relaxed) + 1};
  return kinds_[kindCount_ - 1].version;
}

void Scene::Bump(std::uint32_t kinds) {
  for (std::size_t i = 0; i < kindCount_; ++i) {
    if (kinds & (1u << i)) {
      kinds_[i].version = g_structureVersions.fetch_add(1, std::memory_order_relaxed) + 1;
    }
  }
}

void Scene::ComponentChanged(Component& c) {
  StructureChanged();
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < kindCount_; ++i) {
    if (kinds_[i].holds(c)) seen |= 1u << i;
  }
  Bump(seen);
}

void Scene::MarkKinds(SceneObject& object, bool subtree, std::uint32_t& seen) const {
  const std::uint32_t all = (1u << kindCount_) - 1u;
  for (const auto& c : object.components_) {
    for (std::size_t i = 0; i < kindCount_; ++i) {
      if (!(seen & (1u << i)) && kinds_[i].holds(*c)) seen |= 1u << i;
    }
    if (seen == all) return;
  }
  if (!subtree) return;
  for (Node* child : object.node_.children()) {
    MarkKinds(child->sceneObject(), true, seen);
    if (seen == all) return;
  }
}

void Scene::ObjectChanged(SceneObject& object, bool subtree) {
  StructureChanged();
  if (kindCount_ == 0) return;
  std::uint32_t seen = 0;
  MarkKinds(object, subtree, seen);
  Bump(seen);
}

Scene::~Scene() {
  live_ = false;
  // Children before parents, so no node outlives the parent it points at.
  while (!objects_.empty()) objects_.pop_back();
}

SceneObject& Scene::CreateObject(std::string name, Node* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  SceneObject& object = *objects_.back();
  object.node_.parent_ = parent;
  object.AttachToParentList();
  object.RefreshActiveInHierarchy(parent ? parent->sceneObject().activeInHierarchy() : true);
  return object;
}

SceneObject* Scene::Find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  const auto slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  for (Node* root : roots_) {
    if (root->sceneObject().name() != rootName) continue;
    if (slash == std::string_view::npos) return &root->sceneObject();
    // A miss goes on to the next root, so several roots of the same name are each tried.
    if (Node* found = root->Find(path.substr(slash + 1))) return &found->sceneObject();
  }
  return nullptr;
}

SceneObject& Scene::Graft(Scene& scratch, SceneObject& root, Node* parent) {
  for (auto& o : scratch.objects_) {
    // Must come before AttachToParentList, which reaches the structure version and the root list
    // through scene_.
    o->scene_ = this;
    objects_.push_back(std::move(o));
  }
  scratch.objects_.clear();
  scratch.roots_.clear();
  // Held inactive while it joins, so nothing wakes before it sits under its parent.
  const bool wasActive = root.activeSelf_;
  root.activeSelf_ = false;
  root.node_.parent_ = parent;
  root.node_.MarkWorldDirty();
  root.AttachToParentList();
  root.RefreshActiveInHierarchy(false);
  if (live_) {
    if (Engine* engine = Engine::TryCurrent()) {
      std::vector<Node*> stack{&root.node_};
      while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (auto& c : n->sceneObject().components_) engine->ComponentAdded(*c);
        for (Node* child : n->children()) stack.push_back(child);
      }
    }
  }
  // If the root was active and its new parent is too, this flips its hierarchy state and wakes the
  // subtree in a live scene. With wasActive false, SetActive returns at once.
  root.SetActive(wasActive);
  return root;
}

std::unique_ptr<SceneObject> Scene::Take(SceneObject& object) {
  // Searched from the newest: what goes in play (a line, a burst of pieces) mostly came late,
  // behind a level's standing objects.
  auto it = std::find_if(objects_.rbegin(), objects_.rend(),
                         [&](const std::unique_ptr<SceneObject>& p) { return p.get() == &object; });
  if (it == objects_.rend()) return nullptr;
  std::unique_ptr<SceneObject> taken = std::move(*it);
  objects_.erase(std::next(it).base());
  return taken;
}

}  // namespace engine
