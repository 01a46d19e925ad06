// Destroy: requests queued during the frame, carried out at its end.

#include <algorithm>

#include "engine/core/engine_internal.h"

namespace engine {

void Engine::Destroy(SceneObject& object) {
  if (object.destroyPending_) return;
  object.destroyPending_ = true;
  destroyObjects_.emplace_back(&object);
}

void Engine::Destroy(Component& component) {
  if (component.destroyPending_) return;
  component.destroyPending_ = true;
  destroyComponents_.emplace_back(&component);
}

void Engine::DestroyComponentNow(Component& c) {
  if (c.released_) return;
  c.released_ = true;
  c.destroyPending_ = true;
  if (c.enableCalled_) SendDisable(c);
  if (auto* mb = dynamic_cast<Behaviour*>(&c)) StopAllRoutines(*mb);
  if (c.awoken_ && !c.destroyed_) {
    c.destroyed_ = true;
    try {
      c.OnDestroy();
    } catch (...) {
      ReportException(Describe(c, "OnDestroy").c_str(), std::current_exception());
    }
  }
  std::replace(behaviours_.begin(), behaviours_.end(), &c, static_cast<Component*>(nullptr));
  std::replace(pendingStart_.begin(), pendingStart_.end(), &c, static_cast<Component*>(nullptr));
  listsHaveHoles_ = true;
}

void Engine::MarkSubtree(SceneObject& top) {
  // Depth-first in hierarchy order. An object already marked keeps its place; its children are
  // visited from there.
  walk_.assign(1, &top.node_);
  while (!walk_.empty()) {
    Node* n = walk_.back();
    walk_.pop_back();
    SceneObject& o = n->sceneObject();
    if (o.doomed_) continue;
    o.doomed_ = true;
    o.destroyPending_ = true;
    doomed_.push_back(&o);
    for (auto& c : o.components_) c->destroyPending_ = true;
    const auto& children = n->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) walk_.push_back(*it);
  }
}

void Engine::DestroyNow(SceneObject& object) {
  // The whole subtree is marked before any callback runs, so a callback that destroys, adds or
  // moves objects finds everything it may touch still alive and never queues a second
  // destruction of something already on its way out. Whatever a callback attaches to a dying
  // object (a child, a component) goes with it, in another round of callbacks.
  doomed_.clear();
  MarkSubtree(object);
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < doomed_.size(); ++i) {
      for (std::size_t k = 0; k < doomed_[i]->node_.children().size(); ++k) {
        SceneObject& child = doomed_[i]->node_.children()[k]->sceneObject();
        if (!child.doomed_) MarkSubtree(child);
      }
    }
    for (std::size_t i = 0; i < doomed_.size(); ++i) {
      SceneObject& o = *doomed_[i];
      for (std::size_t k = 0; k < o.components_.size(); ++k) {
        Component& c = *o.components_[k];
        if (c.released_) continue;
        again = true;
        DestroyComponentNow(c);
      }
    }
  }
  // Every dying object leaves whatever list holds it (a callback may have moved one under a
  // survivor), then they all go together.
  Scene& scene = *object.scene_;
  // Each leaves by itself, so each tells only of its own components.
  for (SceneObject* o : doomed_) o->DetachFromParentList(false);
  for (auto it = doomed_.rbegin(); it != doomed_.rend(); ++it) {
    std::unique_ptr<SceneObject> owned = scene.Take(**it);
    owned.reset();
  }
  doomed_.clear();
}

void Engine::FinishDestructions() {
  while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
    componentBatch_.swap(destroyComponents_);
    for (const Ref<Component>& ref : componentBatch_) {
      Component* c = ref.Get();
      if (!c || c->owner_->destroyPending_) continue;  // gone, or goes with its object
      DestroyComponentNow(*c);
      auto& list = c->owner_->components_;
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
      if (it != list.end()) {
        Scene& scene = *c->owner_->scene_;
        scene.ComponentChanged(*c);  // while it is still there to be asked its kind
        list.erase(it);              // frees the component
      }
    }
    componentBatch_.clear();
    objectBatch_.swap(destroyObjects_);
    for (const Ref<SceneObject>& ref : objectBatch_) {
      SceneObject* o = ref.Get();
      if (!o) continue;
      // Below another object on its way out: it goes with that one, in hierarchy order.
      bool underAnother = false;
      for (Node* p = o->node_.parent(); p && !underAnother; p = p->parent()) {
        underAnother = p->sceneObject().destroyPending_;
      }
      if (!underAnother) DestroyNow(*o);
    }
    objectBatch_.clear();
  }
  if (listsHaveHoles_) {
    std::erase(behaviours_, nullptr);
    std::erase(pendingStart_, nullptr);
    listsHaveHoles_ = false;
  }
}

}  // namespace engine
