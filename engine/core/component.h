#pragma once

#include <cstdint>
#include <string>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class SceneObject;
class Node;
class Collider;

// Base of every component. The engine's built-in components derive from it directly; game
// scripts derive from Behaviour.
class Component : public Object {
 public:
  ~Component() override;

  // Whether it is on an object yet: a component is made first, then added.
  bool attached() const { return owner_ != nullptr; }
  SceneObject& sceneObject() const { return *owner_; }
  SceneObject& gameObject() const { return *owner_; }
  Node& node() const;
  Node& transform() const { return node(); }
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on an object that is active in hierarchy.
  bool isActiveAndEnabled() const;

  // Scripting components (and UI widgets) are behaviours; engine parts like colliders are not.
  virtual bool IsBehaviour() const { return false; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Destroy was called on it, or on its object or an ancestor: it goes at the end of the frame.
  bool IsDestroyPending() const;
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 protected:
  Component() = default;

  // Called once for every component of a scene as the engine takes it on (inactive ones too),
  // before any Awake: the place to make room for what play will need, so that an object first
  // shown in play does not allocate.
  virtual void Prepare() {}
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 public:
  // Sent when a trigger pair with this object begins to overlap.
  virtual void OnTriggerEnter(Collider& other) {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class Scene;

  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable sent and OnDisable not yet
  bool destroyPending_ = false;
  bool destroyed_ = false;  // OnDestroy sent
  bool released_ = false;   // out of the engine's lists for good: its destruction has run
};

// The scripting base: can run routines on the engine's frame loop.
class Behaviour : public Component {
 public:
  bool IsBehaviour() const override { return true; }

  // Runs the routine up to its first wait now; it then resumes from the frame loop.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();
};

}  // namespace engine

// SceneObject completes the templates above.
#include "engine/core/scene_object.h"
