/*
 * Plays an animator asset as a state machine over keyframed tracks. Restart ties the component to
 * its controller and binds each state's tracks to the scene object; Advance then takes at most one
 * transition, moves the time on and writes the current state's tracks. Triggers and integers set
 * from outside wait in small lists until TakeTransitions looks at them. `bound_` remembers which
 * controller the bindings belong to, so a changed controller is noticed on the next Advance or
 * Play and bound afresh.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/timeline.h"
#include "engine/core/scene_object.h"

namespace engine {

int AnimatorController::FindState(int hash) const {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].hash == hash) return static_cast<int>(i);
  }
  return -1;
}

void Animator::OnEnable() {
  Engine::Current().Module<AnimatorModule>().Add(*this);
  registered_ = true;
  Restart();
}

void Animator::OnDisable() {
  // OnDestroy comes through here too, perhaps after a disable, so the flag makes the second call
  // do nothing.
  if (registered_) {
    if (auto* m = Engine::Current().FindModule<AnimatorModule>()) m->Remove(*this);
  }
  registered_ = false;
}

void Animator::OnDestroy() {
  OnDisable();
}

void Animator::Restart() {
  bound_ = nullptr;
  state_ = -1;
  time_ = 0.0f;
  if (!controller) return;
  bound_ = controller.get();
  bindings_.resize(bound_->states.size());
  for (std::size_t i = 0; i < bound_->states.size(); ++i) {
    Bind(bound_->states[i].tracks, sceneObject(), bindings_[i]);
  }
  // Defaults fill in only parameters that have no value yet, so an integer set before enabling
  // survives.
  for (const auto& [id, value] : bound_->intDefaults) {
    if (std::none_of(ints_.begin(), ints_.end(),
                     [id = id](const auto& p) { return p.first == id; })) {
      ints_.emplace_back(id, value);
    }
  }
  Enter(bound_->defaultState);
}

void Animator::Enter(int state) {
  state_ = state;
  time_ = 0.0f;
}

void Animator::SetTrigger(int id) {
  // A trigger set twice before it is used counts once. It stays pending until a transition takes
  // it or ResetTrigger removes it.
  if (std::find(triggers_.begin(), triggers_.end(), id) == triggers_.end()) triggers_.push_back(id);
}

void Animator::ResetTrigger(int id) {
  std::erase(triggers_, id);
}

void Animator::SetInteger(int id, int value) {
  for (auto& p : ints_) {
    if (p.first == id) {
      p.second = value;
      return;
    }
  }
  ints_.emplace_back(id, value);
}

int Animator::GetInteger(int id) const {
  for (const auto& p : ints_) {
    if (p.first == id) return p.second;
  }
  return 0;
}

void Animator::Play(const std::string& stateName) {
  if (controller.get() != bound_) Restart();
  if (!bound_) return;
  const int s = bound_->FindState(StringToHash(stateName));
  // An unknown name leaves the current state playing.
  if (s >= 0) Enter(s);
}

int Animator::currentStateHash() const {
  return bound_ && state_ >= 0 ? bound_->states[static_cast<std::size_t>(state_)].hash : 0;
}

const std::string& Animator::currentStateName() const {
  static const std::string none;
  return bound_ && state_ >= 0 ? bound_->states[static_cast<std::size_t>(state_)].name : none;
}

void Animator::TakeTransitions() {
  // One transition per frame at most, the first that applies in asset order.
  for (const auto& t : bound_->transitions) {
    if (t.from >= 0 && t.from != state_) continue;
    // Without this, an any-state transition on an integer that stays equal would enter its state
    // again each frame and hold the time at the start.
    if (t.from < 0 && t.to == state_ && !t.hasTrigger) continue;  // parameter already satisfied
    // Tested before the trigger, so a failed integer condition does not use the trigger up.
    if (t.hasInt && GetInteger(t.intParameter) != t.equals) continue;
    if (t.hasTrigger) {
      auto it = std::find(triggers_.begin(), triggers_.end(), t.trigger);
      if (it == triggers_.end()) continue;
      triggers_.erase(it);
    }
    Enter(t.to);
    return;
  }
}

void Animator::Advance(float dt) {
  if (controller.get() != bound_) Restart();
  if (!bound_ || state_ < 0) return;
  TakeTransitions();
  const auto* st = &bound_->states[static_cast<std::size_t>(state_)];
  time_ += dt * speed;
  // A loop keeps its overshoot: length 2, time 2.2 goes on at 0.2. A following state starts at 0
  // instead, and `st` must be fetched again to match the bindings used below. A loop of zero
  // length skips fmod, which would give NaN.
  if (time_ >= st->length) {
    if (st->loop && st->length > 0.0f) {
      time_ = std::fmod(time_, st->length);
    } else if (st->next >= 0) {
      Enter(st->next);
      st = &bound_->states[static_cast<std::size_t>(state_)];
    } else {
      time_ = st->length;
    }
  }
  Apply(st->tracks, bindings_[static_cast<std::size_t>(state_)], time_, sceneObject(),
        !applyRootMotion);
}

void RegisterAnimTypes() {
  auto& r = TypeRegistry::Instance();
  // The casts on actions choose one overload where the name alone would be ambiguous.
  r.Register<Animator>("Animator")
      .Field("controller", &Animator::controller)
      .Field("applyRootMotion", &Animator::applyRootMotion)
      .Field("speed", &Animator::speed)
      .Field("unscaledTime", &Animator::unscaledTime)
      .Action("SetTrigger",
              static_cast<void (Animator::*)(const std::string&)>(&Animator::SetTrigger))
      .Action("Play", &Animator::Play);
  r.Register<SignalReceiver>("SignalReceiver")
      .Field("signal", &SignalReceiver::signal)
      .Field("reaction", &SignalReceiver::reaction);
  r.Register<TimelineDirector>("TimelineDirector")
      .Field("playableAsset", &TimelineDirector::playableAsset)
      .Field("playOnAwake", &TimelineDirector::playOnAwake)
      .Field("wrapMode", &TimelineDirector::wrapMode)
      .Action("Play", static_cast<void (TimelineDirector::*)()>(&TimelineDirector::Play))
      .Action("Stop", &TimelineDirector::Stop)
      .Action("Pause", &TimelineDirector::Pause);
}

}  // namespace engine
