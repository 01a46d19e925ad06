#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

// One loaded scene: it owns its objects; its roots are kept in order.
class Scene {
 public:
  Scene(std::string name, std::string path, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  int buildIndex() const { return buildIndex_; }
  void SetBuildIndex(int index) { buildIndex_ = index; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Moves every object of a scratch scene (built but never woken) into this scene under
  // `parent`; in a live scene they then wake like new objects. Returns `root`.
  SceneObject& Graft(Scene& scratch, SceneObject& root, Node* parent);

  // Creates an empty active object. In a live scene its components wake as they are added.
  SceneObject& CreateObject(std::string name, Node* parent = nullptr);

  const std::vector<Node*>& roots() const { return roots_; }
  // "/Parent/Child" from the roots; null when nothing is there.
  SceneObject* Find(std::string_view path) const;

  // Every component of type T on active objects, in hierarchy order.
  template <class T>
  void FindAll(std::vector<T*>& out) const {
    for (Node* root : roots_) root->sceneObject().GetComponentsInChildren(out, false);
  }
  template <class T>
  T* FindFirst() const {
    for (Node* root : roots_) {
      if (T* found = root->sceneObject().GetComponentInChildren<T>(false)) return found;
    }
    return nullptr;
  }

  // A live scene wakes what is added to it; a scene still being loaded does not.
  bool live() const { return live_; }
  std::size_t objectCount() const { return objects_.size(); }

  // Changes whenever an object joins, leaves or moves in the hierarchy, a component is added or
  // removed, or a tag changes; no two scenes of a process ever share a value, so a search kept
  // with its scene and this value is still right while both are the same.
  std::uint64_t structureVersion() const { return structureVersion_; }
  void StructureChanged();

  // Whether a component is of one kind (one function per kind, its address the kind's name).
  using Holds = bool (*)(Component&);
  // What a search for one kind of component keeps its results against: it changes only when a
  // component of that kind joins or leaves, or an object holding one, or above one, joins, leaves
  // or moves among its siblings. A change anywhere else leaves it standing, so a scene full of
  // scenery does not make every search start again when something small moves. Like the
  // structure's, no two scenes ever share a value. Asked the first time, the kind is watched
  // from then on; past the room for kinds, the structure's version stands in.
  std::uint64_t kindVersion(Holds holds) const;

 private:
  friend class SceneObject;
  friend class Node;
  friend class Engine;

  std::unique_ptr<SceneObject> Take(SceneObject& object);
  // The structure changed at `c` (it joined, or is about to leave).
  void ComponentChanged(Component& c);
  // The structure changed at `object`: with `subtree`, everything below it moved along.
  void ObjectChanged(SceneObject& object, bool subtree);
  // Marks in `seen` (one bit a kind) the kinds held by `object`'s components.
  void MarkKinds(SceneObject& object, bool subtree, std::uint32_t& seen) const;
  void Bump(std::uint32_t kinds);

  struct Kind {
    Holds holds = nullptr;
    std::uint64_t version = 0;
  };
  static constexpr std::size_t kKinds = 16;

  std::string name_;
  std::string path_;
  int buildIndex_;
  bool live_ = false;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Node*> roots_;
  std::uint64_t structureVersion_ = 0;
  // Watched from a look-up, which changes nothing the scene shows.
  mutable std::array<Kind, kKinds> kinds_{};
  mutable std::size_t kindCount_ = 0;
};

namespace detail {
template <class T>
bool Holds(Component& c) {
  return ComponentAs<T>(&c) != nullptr;
}
}  // namespace detail

// The components of type T on active objects of the active scene, in hierarchy order, as
// FindObjectsOfType finds them; the scene is searched again only when its T's changed (see
// kindVersion), otherwise only the activity of what was found is read.
template <class T>
class SceneQuery {
 public:
  const std::vector<T*>& Active(const Scene* scene) {
    active_.clear();
    if (!scene) return active_;
    const std::uint64_t version = scene->kindVersion(&detail::Holds<T>);
    if (scene != scene_ || version != version_) {
      all_.clear();
      for (Node* root : scene->roots()) root->sceneObject().GetComponentsInChildren(all_, true);
      scene_ = scene;
      version_ = version;
    }
    for (T* t : all_) {
      if (t->sceneObject().activeInHierarchy()) active_.push_back(t);
    }
    return active_;
  }

 private:
  const Scene* scene_ = nullptr;
  std::uint64_t version_ = 0;
  std::vector<T*> all_;
  std::vector<T*> active_;
};

}  // namespace engine
