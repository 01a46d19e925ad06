#pragma once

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

 private:
  friend class SceneObject;
  friend class Engine;

  std::unique_ptr<SceneObject> Take(SceneObject& object);

  std::string name_;
  std::string path_;
  int buildIndex_;
  bool live_ = false;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Node*> roots_;
  std::uint64_t structureVersion_ = 0;
};

// The components of type T on active objects of the active scene, in hierarchy order, as
// FindObjectsOfType finds them; the scene is searched again only when its structure changed,
// otherwise only the activity of what was found is read.
template <class T>
class SceneQuery {
 public:
  const std::vector<T*>& Active(const Scene* scene) {
    active_.clear();
    if (!scene) return active_;
    if (scene != scene_ || scene->structureVersion() != version_) {
      all_.clear();
      for (Node* root : scene->roots()) root->sceneObject().GetComponentsInChildren(all_, true);
      scene_ = scene;
      version_ = scene->structureVersion();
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
