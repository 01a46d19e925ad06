#include "framework/runtime/wait_system.h"

#include <boost/stacktrace.hpp>
#include <stdexcept>
#include <string>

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
    // The entry is the stack of the failed call, not the exception's message.
    engine::Log::Error("WaitSystem: a deferred callback failed\n" +
                       boost::stacktrace::to_string(boost::stacktrace::stacktrace()));
  }
}

engine::Routine Utils::WaitForSeconds(float time, std::function<void()> action) {
  co_await engine::WaitForSeconds{time};
  action();
}

}  // namespace Template::Scripts::Runtime
