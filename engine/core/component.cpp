/*
 * Forwards a component's questions to its owner and its requests to the current engine. The owner
 * queries need an attached component, since owner_ is followed without a check.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

Component::~Component() = default;

Node& Component::node() const {
  return owner_->node();
}
const std::string& Component::name() const {
  return owner_->name();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // With no engine running the flag still changes, but nobody is told.
  if (Engine* engine = Engine::TryCurrent()) engine->ComponentEnabledChanged(*this);
}

bool Component::IsDestroyPending() const {
  return destroyPending_ || owner_->IsDestroyPending();
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  // Throws when no engine is running, while the two stop calls then do nothing.
  return Engine::Current().StartRoutine(*this, std::move(routine));
}

void Behaviour::StopRoutine(RoutineHandle handle) {
  if (Engine* engine = Engine::TryCurrent()) engine->StopRoutine(*this, handle);
}

void Behaviour::StopAllRoutines() {
  if (Engine* engine = Engine::TryCurrent()) engine->StopAllRoutines(*this);
}

}  // namespace engine
