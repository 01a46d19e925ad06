/*
 * Keeps an object's place in the hierarchy, its tag and its derived active flag in step with the
 * scene and the engine. Detaching and attaching edit whichever list the current parent selects, so
 * a move has to detach, change the parent, attach and then refresh the flag. When that flag flips
 * in a live scene, the engine gets the whole subtree to process.
 */
#include "engine/core/scene_object.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), node_(*this) {}

SceneObject::~SceneObject() {
  // Components go first: they may still look at their node while they die.
  while (!components_.empty()) components_.pop_back();
}

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    throw std::out_of_range("layer " + std::to_string(layer) + " of '" + name_ +
                            "' is outside 0..31");
  }
  layer_ = layer;
}

std::string SceneObject::Path() const {
  std::string path;
  // Walks from the object up to its root, putting each name in front: Ball under Enemy gives
  // "/Ball", then "/Enemy/Ball".
  for (const Node* n = &node_; n; n = n->parent()) path.insert(0, "/" + n->sceneObject().name());
  return path;
}

std::vector<Node*>& SceneObject::SiblingList() {
  return node_.parent_ ? node_.parent_->children_ : scene_->roots_;
}

void SceneObject::DetachFromParentList(bool withSubtree) {
  scene_->ObjectChanged(*this, withSubtree);
  auto& list = SiblingList();
  list.erase(std::remove(list.begin(), list.end(), &node_), list.end());
}

void SceneObject::AttachToParentList() {
  scene_->ObjectChanged(*this, true);
  SiblingList().push_back(&node_);
}

void SceneObject::RefreshActiveInHierarchy(bool parentActive) {
  activeInHierarchy_ = parentActive && activeSelf_;
  for (Node* child : node_.children_) child->owner_->RefreshActiveInHierarchy(activeInHierarchy_);
}

void SceneObject::OnHierarchyChanged() {
  const bool before = activeInHierarchy_;
  RefreshActiveInHierarchy(node_.parent_ ? node_.parent_->owner_->activeInHierarchy_ : true);
  // A move between two active parents leaves the flag unchanged and stops here. A scene still
  // being built stops too; AdoptScene wakes its roots later.
  if (before != activeInHierarchy_ && scene_->live()) {
    if (Engine* engine = Engine::TryCurrent()) engine->WakeSubtree(*this);
  }
}

namespace {
std::atomic<std::uint64_t> g_tagChanges{0};
}  // namespace

std::uint64_t SceneObject::tagChanges() {
  return g_tagChanges.load(std::memory_order_relaxed);
}

void SceneObject::SetTag(std::string tag) {
  // Every copy an Instantiate makes sets its tag; one that keeps it must not make physics list
  // every collider by tag again.
  if (tag == tag_) return;
  tag_ = std::move(tag);
  // Relaxed is enough: the number only shows that some tag changed and orders no other memory.
  g_tagChanges.fetch_add(1, std::memory_order_relaxed);
  scene_->StructureChanged();
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // Compares the derived flag, not activeSelf_: switching on a child of an inactive parent changes
  // only its own flag and wakes nothing.
  const bool before = activeInHierarchy_;
  RefreshActiveInHierarchy(node_.parent_ ? node_.parent_->owner_->activeInHierarchy_ : true);
  if (before != activeInHierarchy_ && scene_->live()) {
    if (Engine* engine = Engine::TryCurrent()) engine->WakeSubtree(*this);
  }
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) throw std::invalid_argument("AddComponent: no component");
  Component* raw = component.get();
  // The owner must be set before the scene and engine hear of the component, since
  // isActiveAndEnabled reads through it.
  raw->owner_ = this;
  components_.push_back(std::move(component));
  scene_->ComponentChanged(*raw);
  if (Engine* engine = Engine::TryCurrent()) engine->ComponentAdded(*raw);
  return raw;
}

}  // namespace engine
