// Awake, OnEnable/OnDisable and Start, in the order the engine promises components.

#include "engine/core/engine_internal.h"

namespace engine {

// Both lists keep the order of adding: the frame loop walks behaviours_ for its update calls,
// while pendingStart_ holds a behaviour until RunStarts has started it.
void Engine::RegisterBehaviour(Component& c) {
  if (c.IsBehaviour()) {
    behaviours_.push_back(&c);
    pendingStart_.push_back(&c);
  }
}

// On an inactive object the component is only registered; WakeSubtree wakes it once the object
// becomes active.
void Engine::ComponentAdded(Component& c) {
  if (!c.owner_ || !c.owner_->scene_->live()) return;
  RegisterBehaviour(c);
  if (c.owner_->activeInHierarchy() && !c.awoken_) Wake(c);
}

void Engine::Wake(Component& c) {
  // Set before the callback, so a WakeSubtree that Awake itself sets off does not wake the
  // component twice.
  c.awoken_ = true;
  try {
    c.Awake();
  } catch (...) {
    ReportException(Describe(c, "Awake").c_str(), std::current_exception());
  }
  // Checked after Awake, which may have disabled, destroyed or already enabled the component, or
  // deactivated its object. An Awake that threw still gets its OnEnable.
  if (c.enabled_ && c.owner_->activeInHierarchy() && !c.enableCalled_ && !c.destroyPending_) {
    SendEnable(c);
  }
}

void Engine::SendEnable(Component& c) {
  // Set before the callback, so a component that disables itself inside OnEnable is seen as
  // enabled and gets its OnDisable.
  c.enableCalled_ = true;
  try {
    c.OnEnable();
  } catch (...) {
    ReportException(Describe(c, "OnEnable").c_str(), std::current_exception());
  }
}

void Engine::SendDisable(Component& c) {
  c.enableCalled_ = false;
  try {
    c.OnDisable();
  } catch (...) {
    ReportException(Describe(c, "OnDisable").c_str(), std::current_exception());
  }
}

void Engine::WakeSubtree(SceneObject& object) {
  if (object.activeInHierarchy()) {
    // Index loops: an Awake may add components or children.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
      Component& c = *object.components_[i];
      if (!object.activeInHierarchy()) break;
      if (!c.awoken_) {
        Wake(c);
      } else if (c.enabled_ && !c.enableCalled_ && !c.destroyPending_) {
        SendEnable(c);
      }
    }
  } else {
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
      Component& c = *object.components_[i];
      if (c.enableCalled_) SendDisable(c);
      // Routines stop with the object even when the component was already disabled.
      if (auto* mb = dynamic_cast<Behaviour*>(&c)) StopAllRoutines(*mb);
    }
  }
  for (std::size_t i = 0; i < object.node_.children().size(); ++i) {
    WakeSubtree(object.node_.children()[i]->sceneObject());
  }
}

void Engine::SubtreeDeactivated(SceneObject& object) {
  WakeSubtree(object);
}

void Engine::ComponentEnabledChanged(Component& c) {
  if (!c.owner_ || !c.owner_->scene_->live() || !c.awoken_) return;
  if (!c.owner_->activeInHierarchy()) return;
  if (c.enabled_ && !c.enableCalled_) {
    SendEnable(c);
  } else if (!c.enabled_ && c.enableCalled_) {
    SendDisable(c);
  }
}

void Engine::RunStarts() {
  // Index loop: a Start may add components whose Start runs in this same pass.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c || c->started_) continue;
    // Those that cannot start yet move to the front for a later pass. With A, B, C pending and B
    // inactive, A and C start, B lands in slot 0 and the list shrinks to 1.
    if (!c->awoken_ || !c->isActiveAndEnabled()) {
      pendingStart_[keep++] = c;
      continue;
    }
    c->started_ = true;
    try {
      c->Start();
    } catch (...) {
      ReportException(Describe(*c, "Start").c_str(), std::current_exception());
    }
  }
  pendingStart_.resize(keep);
}

}  // namespace engine
