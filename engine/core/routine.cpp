// The engine's routine scheduler, and the coroutine side of what routine.h declares.

#include "engine/core/routine.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// Starts, resumes, stops and recycles coroutines, each tracked by a record in routines_.
// StartRoutine runs the body at once up to its first wait, which arms the record through ArmWait;
// RunRoutines later resumes the leaf of each record whose wait is over. Awaiting another routine
// moves the leaf to the child, and the child's end hands control back to its parent.
// DestroyRoutineState frees the frames, but the record stays in routines_, marked done, until
// RunRoutines moves it to the spares.
RoutineHandle Engine::StartRoutine(Behaviour& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (!owner.sceneObject().activeInHierarchy() || owner.destroyPending_) {
    // Release took the frame away from the Routine, so a refused start must destroy it here or
    // leak it.
    h.destroy();
    Log::Error("a routine cannot start on '" + owner.sceneObject().Path() +
               "': the object is inactive or being destroyed");
    return {};
  }
  std::unique_ptr<detail::RoutineState> state;
  if (spareRoutines_.empty()) {
    state = std::make_unique<detail::RoutineState>();
  } else {
    state = std::move(spareRoutines_.back());
    spareRoutines_.pop_back();
    *state = detail::RoutineState{};
  }
  state->id = nextRoutineId_++;
  state->owner = &owner;
  state->root = h;
  state->leaf = h;
  h.promise().state = state.get();
  // The record stays put when routines_ grows; it is listed before the first resume so that the
  // body can already stop itself.
  detail::RoutineState& s = *state;
  routines_.push_back(std::move(state));
  s.running = true;
  s.leaf.resume();
  s.running = false;
  if (s.done || s.stopRequested) DestroyRoutineState(s);
  return RoutineHandle{s.id};
}

void Engine::DestroyRoutineState(detail::RoutineState& s) {
  // A coroutine must not be destroyed while it executes, so one that stops itself is only marked;
  // the code that resumed it calls here again once it suspends.
  if (s.running) {
    s.stopRequested = true;
    return;
  }
  if (s.root) {
    // Emptied first, so a destructor in the frame that stops this routine again finds nothing to
    // destroy twice.
    auto root = std::exchange(s.root, {});
    root.destroy();
  }
  s.done = true;
}

void Engine::StopRoutine(Behaviour& owner, RoutineHandle handle) {
  if (!handle) return;
  for (auto& s : routines_) {
    if (s->id == handle.id && s->owner == &owner && !s->done) DestroyRoutineState(*s);
  }
}

void Engine::StopAllRoutines(const Behaviour& owner) {
  for (auto& s : routines_) {
    if (s->owner == &owner && !s->done) DestroyRoutineState(*s);
  }
}

std::size_t Engine::runningRoutineCount() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(),
                    [](const auto& s) { return !s->done && !s->stopRequested; }));
}

void Engine::ArmWait(detail::RoutineState& s, detail::RoutineWait wait, double seconds) {
  s.wait = wait;
  s.frame = time_.frameCount;
  if (wait == detail::RoutineWait::Scaled) {
    s.until = time_.time + seconds;
  } else if (wait == detail::RoutineWait::Realtime) {
    s.until = time_.realtime + seconds;
  }
}

void Engine::RunRoutines() {
  // A fixed count and indexes, because a resumed body may append to routines_; what it starts is
  // left for a later pass.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    detail::RoutineState& s = *routines_[i];
    if (s.done || s.stopRequested) continue;
    // A wait never ends in the frame that armed it, even one of zero seconds.
    if (time_.frameCount <= s.frame) continue;
    bool due = false;
    switch (s.wait) {
      case detail::RoutineWait::None:
      case detail::RoutineWait::NextFrame:
        due = true;
        break;
      case detail::RoutineWait::Scaled:
        due = time_.time >= s.until;
        break;
      case detail::RoutineWait::Realtime:
        due = time_.realtime >= s.until;
        break;
    }
    if (!due) continue;
    s.wait = detail::RoutineWait::None;
    s.running = true;
    s.leaf.resume();
    s.running = false;
    if (s.done || s.stopRequested) DestroyRoutineState(s);
  }
  // Ended records go to the spares, in order, so the next starts reuse them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    if (routines_[i]->done) {
      spareRoutines_.push_back(std::move(routines_[i]));
    } else {
      if (kept != i) routines_[kept] = std::move(routines_[i]);
      ++kept;
    }
  }
  routines_.erase(routines_.begin() + static_cast<std::ptrdiff_t>(kept), routines_.end());
}

// ---------------------------------------------------------------- routine glue

namespace detail {

void ArmWait(RoutineState& state, RoutineWait wait, double seconds) {
  Engine::Current().ArmWait(state, wait, seconds);
}

void LogRoutineException(std::exception_ptr error) {
  Log::Exception("routine", std::move(error));
}

}  // namespace detail

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation) return p.continuation;
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& cp = child.promise();
  cp.state = parent.promise().state;
  cp.continuation = parent;
  cp.state->leaf = child;
  return child;
}

void Routine::NestedAwaiter::await_resume() {
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

void Routine::promise_type::unhandled_exception() noexcept {
  // A nested routine's error is kept for await_resume to rethrow in the parent; the outermost
  // one's is logged, so it never reaches the scheduler's resume call.
  if (continuation) {
    error = std::current_exception();
  } else {
    detail::LogRoutineException(std::current_exception());
  }
}

}  // namespace engine
