#include "framework/runtime/wait_system.h"

#include <exception>
#include <stdexcept>

#include "engine/core/log.h"

namespace Template::Scripts::Runtime {

engine::RoutineHandle WaitSystem::WaitRoutine(float seconds, CallBack callBack) {
  return StartRoutine(WaitRoutine_internal(seconds, std::move(callBack)));
}

engine::RoutineHandle WaitSystem::WaitFrameRoutine(CallBack callBack) {
  return StartRoutine(WaitFrameRoutine_internal(std::move(callBack)));
}

engine::Routine WaitSystem::WaitRoutine_internal(float seconds, CallBack callBack) {
  co_await engine::WaitForSeconds{seconds};
  ValidateAndInvokeCallBack(callBack);
}

engine::Routine WaitSystem::WaitFrameRoutine_internal(CallBack callBack) {
  co_await engine::NextFrame{};
  ValidateAndInvokeCallBack(callBack);
}

void WaitSystem::ValidateAndInvokeCallBack(const CallBack& callBack) {
  // An empty callback is the caller's mistake: it ends the routine, and the engine logs it.
  if (!callBack.fn) throw std::invalid_argument("WaitSystem: the wait was given no callback");
  if (!callBack.hasTarget || !callBack.target) return;
  try {
    callBack.fn();
  } catch (...) {
    // The stack can only be taken here, where the failure was caught, and that alone does not
    // say what went wrong: the message goes into the entry with it.
    engine::Log::Exception("WaitSystem: a deferred callback failed", std::current_exception());
  }
}

engine::Routine Utils::WaitForSeconds(float time, DeferredCall action) {
  co_await engine::WaitForSeconds{time};
  action();
}

}  // namespace Template::Scripts::Runtime
