#pragma once

#include <utility>

#include "engine/core/component.h"
#include "engine/core/inline_function.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace Template::Scripts::Runtime {

// What a wait calls back: captures up to 64 bytes are kept inside it, and so inside the wait's
// routine frame, which is reused from one wait to the next.
using DeferredCall = engine::InlineFunction<void(), 64>;

// A callback bound to a target object, as waits hold them. One bound to no target is never
// called; one whose target has been destroyed is skipped too (its captures would dangle).
struct CallBack {
  CallBack() = default;
  CallBack(engine::Object* target, DeferredCall fn)
      : fn(std::move(fn)), hasTarget(target != nullptr) {
    if (target) this->target = engine::Ref<engine::Object>(target);
  }
  template <class C>
  CallBack(C* target, void (C::*method)())
      : CallBack(target, method ? DeferredCall([target, method] { (target->*method)(); })
                                : DeferredCall()) {}

  engine::Ref<engine::Object> target;
  DeferredCall fn;
  bool hasTarget = false;
};

// The scene's deferred calls, on the system object. A wait belongs to the WaitSystem, not to
// the caller: stopping the caller's routines leaves it running, and it ends without calling
// back when the system object is deactivated or destroyed. Waits count scaled game time.
class WaitSystem final : public engine::Behaviour {
 public:
  // Calls back after `seconds` of scaled time; the handle cancels it through StopRoutine.
  engine::RoutineHandle WaitRoutine(float seconds, CallBack callBack);
  engine::RoutineHandle WaitRoutine(float seconds, engine::Object* target, DeferredCall fn) {
    return WaitRoutine(seconds, CallBack(target, std::move(fn)));
  }
  template <class C>
  engine::RoutineHandle WaitRoutine(float seconds, C* target, void (C::*method)()) {
    return WaitRoutine(seconds, CallBack(target, method));
  }

  // Calls back on the next frame.
  engine::RoutineHandle WaitFrameRoutine(CallBack callBack);
  engine::RoutineHandle WaitFrameRoutine(engine::Object* target, DeferredCall fn) {
    return WaitFrameRoutine(CallBack(target, std::move(fn)));
  }

  // Ends a pending wait early, without calling back.
  void Cancel(engine::RoutineHandle handle) { StopRoutine(handle); }

 private:
  engine::Routine WaitRoutine_internal(float seconds, CallBack callBack);
  engine::Routine WaitFrameRoutine_internal(CallBack callBack);
  static void ValidateAndInvokeCallBack(const CallBack& callBack);
};

class Utils {
 public:
  // A wait the caller runs on one of its own components, so it dies with that component's
  // routines: `StartRoutine(Utils::WaitForSeconds(0.1f, [this] { Throw(); }))`. The action is
  // called directly, without the target test or the guard of WaitSystem.
  static engine::Routine WaitForSeconds(float time, DeferredCall action);
};

}  // namespace Template::Scripts::Runtime
