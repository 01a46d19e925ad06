#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
// Shared between an object and every Ref to it; the object clears it when it goes away.
struct Life {
  Object* object;
};
}  // namespace detail

// Base of everything scene-owned or offered by a container. Not copyable: identity matters.
class Object {
 public:
  Object() : life_(std::make_shared<detail::Life>(detail::Life{this})) {}
  virtual ~Object() { life_->object = nullptr; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::shared_ptr<detail::Life>& LifeHandle() const { return life_; }

 private:
  std::shared_ptr<detail::Life> life_;
};

// A weak reference that reads empty once its object has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Ref(T* object)          // NOLINT(google-explicit-constructor)
      : ptr_(object) {
    if (object) life_ = static_cast<const Object*>(object)->LifeHandle();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other)  // NOLINT(google-explicit-constructor)
      : Ref(other.Get()) {}

  T* Get() const { return life_ && life_->object ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }

  // True when this reference was set once and its object is gone.
  bool Expired() const { return life_ && !life_->object; }
  void Reset() {
    life_.reset();
    ptr_ = nullptr;
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

 private:
  std::shared_ptr<detail::Life> life_;
  T* ptr_ = nullptr;
};

// True when the reference names a live object (the engine's "is it still alive" test).
template <class T>
bool IsAlive(const Ref<T>& ref) {
  return static_cast<bool>(ref);
}

}  // namespace engine
