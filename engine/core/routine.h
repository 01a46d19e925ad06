#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class Behaviour;

// What a routine can wait for.
struct NextFrame {};
struct WaitForSeconds {
  float seconds;
};
struct WaitForSecondsRealtime {
  float seconds;
};

// Names a started routine; zero is "no routine".
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

namespace detail {

enum class RoutineWait { None, NextFrame, Scaled, Realtime };

// The scheduler's record of one started routine (its outermost coroutine and the innermost one
// to resume, when routines await routines).
struct RoutineState {
  std::uint64_t id = 0;
  Behaviour* owner = nullptr;
  std::coroutine_handle<> root;
  std::coroutine_handle<> leaf;
  RoutineWait wait = RoutineWait::None;
  double until = 0.0;
  std::uint64_t frame = 0;
  bool done = false;
  bool running = false;
  bool stopRequested = false;
};

// Filled by the engine: the clocks a wait is measured against.
void ArmWait(RoutineState& state, RoutineWait wait, double seconds);
void LogRoutineException(std::exception_ptr error);

// Coroutine frames come from per-size free lists kept by the thread, so a routine started in play
// reuses the frame an ended one of its size left behind instead of going to the heap. Under
// AddressSanitizer they are plain new and delete, so a use after the end is still caught.
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame) noexcept;
// Keeps a few free frames of each small size on the thread's lists, made while a scene loads,
// so that the first routines of a size in play (and a few at once) find theirs waiting.
void ReserveRoutineFrames();

}  // namespace detail

// The return type of a routine body: `Routine Blink() { co_await WaitForSeconds{1}; ... }`.
// Parameters are taken by value: the body outlives the call that made it.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  template <detail::RoutineWait Kind>
  struct WaitAwaiter {
    double seconds;
    bool await_ready() noexcept { return false; }
    void await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct NestedAwaiter {
    Handle child;
    bool await_ready() noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume();
  };

  struct promise_type {
    static void* operator new(std::size_t size) { return detail::AllocateRoutineFrame(size); }
    static void operator delete(void* frame) noexcept { detail::FreeRoutineFrame(frame); }

    detail::RoutineState* state = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    WaitAwaiter<detail::RoutineWait::NextFrame> await_transform(NextFrame) { return {0.0}; }
    WaitAwaiter<detail::RoutineWait::Scaled> await_transform(WaitForSeconds w) {
      return {w.seconds};
    }
    WaitAwaiter<detail::RoutineWait::Realtime> await_transform(WaitForSecondsRealtime w) {
      return {w.seconds};
    }
    // Awaiting a routine runs it inline; the caller goes on when it ends.
    NestedAwaiter await_transform(Routine&& nested) { return {nested.handle_}; }
    NestedAwaiter await_transform(Routine& nested) { return {nested.handle_}; }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Routine() { Destroy(); }

  bool valid() const { return static_cast<bool>(handle_); }
  // Hands the coroutine frame over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

template <detail::RoutineWait Kind>
void Routine::WaitAwaiter<Kind>::await_suspend(Handle h) noexcept {
  auto* state = h.promise().state;
  state->leaf = h;
  detail::ArmWait(*state, Kind, seconds);
}

}  // namespace engine
