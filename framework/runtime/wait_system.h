#pragma once

#include <functional>
#include <utility>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace Template::Scripts::Runtime {

// A callback bound to a target object, as waits hold them. One bound to no target is never
// called; one whose target has been destroyed is skipped too (its captures would dangle).
struct CallBack {
  CallBack() = default;
  CallBack(engine::Object* target, std::function<void()> fn)
      : fn(std::move(fn)), hasTarget(target != nullptr) {
    if (target) this->target = engine::Ref<engine::Object>(target);
  }
  template <class C>
  CallBack(C* target, void (C::*method)())
      : CallBack(target, method ? std::function<void()>([target, method] { (target->*method)(); })
                                : std::function<void()>()) {}

  engine::Ref<engine::Object> target;
  std::function<void()> fn;
  bool hasTarget = false;
};

// The scene's deferred calls, on the system object. A wait belongs to the WaitSystem, not to
// the caller: stopping the caller's routines leaves it running, and it ends without calling
// back when the system object is deactivated or destroyed. Waits count scaled game time.
class WaitSystem final : public engine::Behaviour {
 public:
  // Calls back after `seconds` of scaled time; the handle cancels it through StopRoutine.
  engine::RoutineHandle WaitRoutine(float seconds, CallBack callBack);
  engine::RoutineHandle WaitRoutine(float seconds, engine::Object* target,
                                    std::function<void()> fn) {
    return WaitRoutine(seconds, CallBack(target, std::move(fn)));
  }
  template <class C>
  engine::RoutineHandle WaitRoutine(float seconds, C* target, void (C::*method)()) {
    return WaitRoutine(seconds, CallBack(target, method));
  }

  // Calls back on the next frame.
  engine::RoutineHandle WaitFrameRoutine(CallBack callBack);
  engine::RoutineHandle WaitFrameRoutine(engine::Object* target, std::function<void()> fn) {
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
  static engine::Routine WaitForSeconds(float time, std::function<void()> action);
};

}  // namespace Template::Scripts::Runtime
