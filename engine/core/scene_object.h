#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace engine {

class Scene;

namespace detail {

// Whether a component is a T, learnt once per concrete type. A failed dynamic_cast compares type
// names all the way up the class tree, and a scene query fails on nearly every component it
// passes; asking the component's own type first makes those misses a table look-up.
template <class T>
T* ComponentAs(Component* c) {
  // Direct-mapped by the type's address: a hit is one comparison, a clash asks dynamic_cast again.
  struct Seen {
    const std::type_info* type;
    bool is;
  };
  thread_local Seen seen[64] = {};
  if (!c) return nullptr;
  const std::type_info* type = &typeid(*c);
  Seen& slot = seen[(reinterpret_cast<std::uintptr_t>(type) >> 4) & 63];
  if (slot.type != type) slot = {type, dynamic_cast<T*>(c) != nullptr};
  if (!slot.is) return nullptr;
  // Known to be a T: a plain downcast finds it, where the base is not virtual.
  if constexpr (requires { static_cast<T*>(c); }) {
    return static_cast<T*>(c);
  } else {
    return dynamic_cast<T*>(c);
  }
}

}  // namespace detail

// An object placed in a scene: name, tag, layer, active flag, one node and its components.
class SceneObject final : public Object {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  // Counts every tag set on any object of the process: what keeps colliders by tag knows from
  // it whether its lists still hold.
  static std::uint64_t tagChanges();
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  // It and all its ancestors are active.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activation wakes components that never woke; deactivation stops the subtree's routines.
  void SetActive(bool active);

  Node& node() { return node_; }
  const Node& node() const { return node_; }
  Node& transform() { return node_; }
  Scene& scene() const { return *scene_; }

  // A path from the scene root, "/Parent/Child".
  std::string Path() const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AddComponent(std::move(component));
    return raw;
  }
  // Adds a component built elsewhere (the scene loader's factories); it wakes at once when the
  // object is active in a live scene.
  Component* AddComponent(std::unique_ptr<Component> component);

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = detail::ComponentAs<T>(c.get()); t) return t;
    }
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_) {
      if (auto* t = detail::ComponentAs<T>(c.get()); t) out.push_back(t);
    }
  }
  // Depth-first from this object; inactive objects are skipped unless asked for.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (Node* child : node_.children()) {
      if (T* found = child->sceneObject().GetComponentInChildren<T>(includeInactive)) return found;
    }
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents(out);
    for (Node* child : node_.children()) {
      child->sceneObject().GetComponentsInChildren(out, includeInactive);
    }
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = &node_; n; n = n->parent()) {
      if (T* found = n->sceneObject().GetComponent<T>()) return found;
    }
    return nullptr;
  }

  // Destroy was called on it or on an ancestor: it goes at the end of the frame.
  bool IsDestroyPending() const {
    for (const Node* n = &node_; n; n = n->parent()) {
      if (n->sceneObject().destroyPending_) return true;
    }
    return false;
  }

 private:
  friend class Node;
  friend class Scene;
  friend class Engine;

  std::vector<Node*>& SiblingList();
  // `withSubtree` off: what lies below leaves by itself too (a destruction), so only this
  // object's own components are news.
  void DetachFromParentList(bool withSubtree = true);
  void AttachToParentList();
  void OnHierarchyChanged();
  void RefreshActiveInHierarchy(bool parentActive);

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyPending_ = false;
  bool doomed_ = false;  // inside a destruction that has begun: it goes with that subtree
  Node node_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine

namespace engine {

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return owner_->GetComponentInParent<T>();
}
// Inline: the frame loop asks it of every behaviour in each of its passes.
inline bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_->activeInHierarchy();
}

}  // namespace engine
