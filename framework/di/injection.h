#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace engine {
class SceneObject;
}

namespace Template::Scripts::DI {

class InjectedMono;
class GeneralInstaller;

enum class Marker : std::uint8_t { In, Get, GetChild };

// How an `In` field names its exact type. A field whose type is complete where it is declared
// records `typeid` there; a field of a type the framework only forward-declares (a service of a
// later module) names the type's scene-registry name instead, and the container resolves it when
// it first injects. One slot per type, shared by every field of that type.
struct ExactTypeKey {
  const std::type_info* type = nullptr;
  const char* registeredName = nullptr;
  const engine::TypeInfo* registered = nullptr;  // cache of the name lookup
  // A dense number for the type, given the first time a container asks (0: none yet), so a
  // container finds what answers the type by index instead of comparing types.
  std::atomic<std::uint32_t> index{0};
};

// The key's dense number, from 0.
std::uint32_t ExactTypeIndex(ExactTypeKey& key);

template <class T>
inline ExactTypeKey kExactTypeKey{};

// True when the object's run-time type is exactly the key's type (a subclass does not count).
bool IsExactly(const engine::Object& object, ExactTypeKey& key);
// A readable name of the key's type, for warnings.
std::string ExactTypeName(const ExactTypeKey& key);
// Readable names for messages: a type by its registry name, a component by its type's.
std::string RegisteredTypeName(const std::type_info& type);
std::string ComponentTypeName(const engine::Component& c);

// Reading a marked field that holds nothing: a scene mistake, never a null dereference. The
// message names the field, the type it asks for and the component's object; the engine, the
// signal bus and the wait system log it and carry on.
class EmptyFieldError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One marked field. It links itself into its component's list when constructed, so the container
// sees every marked field of the class and of its bases without a table to keep in sync. The
// value is a weak reference: it reads empty once the object it names is destroyed. Every field of
// one marker and type shares one description, which keeps a field small: a component is filled
// by walking its fields, so their size is what the walk costs.
class InjectionPoint {
 public:
  Marker marker() const { return kind_->marker; }
  engine::Object* object() const { return value_ ? value_->object : nullptr; }
  explicit operator bool() const { return object() != nullptr; }
  const InjectionPoint* next() const { return next_; }
  // The field's name for messages, when the owner gave one.
  const char* label() const { return label_; }
  void SetLabel(const char* label) { label_ = label; }

  // For `In`: the exact type the field asks for.
  ExactTypeKey* exactType() const { return kind_->exact; }
  // For `Get` / `GetChild`: the first matching component on (or below) an object.
  engine::Object* FindOn(engine::SceneObject& object) const { return kind_->find(object); }
  const std::type_info& declaredType() const { return *kind_->declared; }
  // "field '_wait'" by its registered name or label, or "an unregistered field".
  std::string FieldName() const;
  // "field '_wait' (In<WaitSystem>) of Enemy at '/Enemy'", for messages.
  std::string Describe() const;

  InjectionPoint(const InjectionPoint&) = delete;
  // Copying a component's field values (prefab copies) copies the value, never the link.
  InjectionPoint& operator=(const InjectionPoint& other) {
    value_ = other.value_;
    return *this;
  }

 protected:
  using FindFn = engine::Object* (*)(engine::SceneObject&);
  // What every field of one marker and type has in common.
  struct Kind {
    Marker marker;
    ExactTypeKey* exact;             // In
    FindFn find;                     // Get, GetChild
    const std::type_info* declared;  // Get, GetChild
  };
  InjectionPoint(InjectedMono* owner, const Kind& kind);
  ~InjectionPoint() = default;

  void Store(const engine::Object* object) {
    if (object) {
      value_ = object->LifeHandle();
    } else {
      value_.reset();
    }
  }
  [[noreturn]] void ThrowEmpty() const;

 private:
  friend class GeneralInstaller;

  std::shared_ptr<engine::detail::Life> value_;  // the object's life record; its object is ours
  InjectionPoint* next_ = nullptr;
  const Kind* kind_;
  InjectedMono* owner_;
  const char* label_ = nullptr;
};

namespace detail {
// Typed access shared by the three markers. The cast back from Object needs T complete, which
// it is wherever the field is used.
template <class T>
class TypedPoint : public InjectionPoint {
 public:
  // The value, or null: the way to ask. Named Value, not Get: a member called Get would clash
  // with the marker class `Get<T>`.
  T* Value() const { return static_cast<T*>(object()); }
  // Reading through an empty field throws EmptyFieldError.
  T& Required() const {
    if (T* value = Value()) return *value;
    ThrowEmpty();
  }
  T* operator->() const { return &Required(); }
  T& operator*() const { return Required(); }
  operator T*() const { return Value(); }  // NOLINT(google-explicit-constructor)
  // Sets the value by hand (tests, scene files, code that wires without the container).
  void Assign(T* value) { Store(value); }

 protected:
  using InjectionPoint::InjectionPoint;
  using InjectionPoint::operator=;
};

template <class T>
engine::Object* FindOwn(engine::SceneObject& object);
template <class T>
engine::Object* FindInChildren(engine::SceneObject& object);
}  // namespace detail

// Filled from the container's offered objects by exact run-time type: `In<WaitSystem> _wait{this};`
template <class T>
class In final : public detail::TypedPoint<T> {
  using Kind = InjectionPoint::Kind;

 public:
  // T is complete here: its exact type is recorded now.
  explicit In(InjectedMono* owner) : detail::TypedPoint<T>(owner, TypedKind()) {}
  // T is only forward-declared here: it is matched through the name it registers with the scene
  // registry (`In<SceneProgression> _sceneProgression{this, "SceneProgression"};`).
  In(InjectedMono* owner, const char* registeredName) : detail::TypedPoint<T>(owner, NamedKind()) {
    if (!kExactTypeKey<T>.registeredName) kExactTypeKey<T>.registeredName = registeredName;
  }
  using detail::TypedPoint<T>::operator=;
  In& operator=(const In& other) {
    InjectionPoint::operator=(other);
    return *this;
  }

 private:
  static const Kind& TypedKind() {
    static const Kind kind = [] {
      kExactTypeKey<T>.type = &typeid(T);
      return Kind{Marker::In, &kExactTypeKey<T>, nullptr, nullptr};
    }();
    return kind;
  }
  static const Kind& NamedKind() {
    static constexpr Kind kind{Marker::In, &kExactTypeKey<T>, nullptr, nullptr};
    return kind;
  }
};

// Filled with the first T (or subclass) on the component's own scene object, or emptied.
template <class T>
class Get final : public detail::TypedPoint<T> {
  using Kind = InjectionPoint::Kind;

 public:
  explicit Get(InjectedMono* owner) : detail::TypedPoint<T>(owner, kKind) {}
  Get& operator=(const Get& other) {
    InjectionPoint::operator=(other);
    return *this;
  }

 private:
  static constexpr Kind kKind{Marker::Get, nullptr, &detail::FindOwn<T>, &typeid(T)};
};

// Filled with the first T (or subclass) on the component's object or any descendant, depth-first,
// inactive ones included; or emptied.
template <class T>
class GetChild final : public detail::TypedPoint<T> {
  using Kind = InjectionPoint::Kind;

 public:
  explicit GetChild(InjectedMono* owner) : detail::TypedPoint<T>(owner, kKind) {}
  GetChild& operator=(const GetChild& other) {
    InjectionPoint::operator=(other);
    return *this;
  }

 private:
  static constexpr Kind kKind{Marker::GetChild, nullptr, &detail::FindInChildren<T>, &typeid(T)};
};

}  // namespace Template::Scripts::DI

#include "engine/core/scene_object.h"

namespace Template::Scripts::DI::detail {

template <class T>
engine::Object* FindOwn(engine::SceneObject& object) {
  return object.GetComponent<T>();
}
template <class T>
engine::Object* FindInChildren(engine::SceneObject& object) {
  return object.GetComponentInChildren<T>(true);
}

}  // namespace Template::Scripts::DI::detail

namespace engine {

// Scene files may set marked fields like any component reference. A value set there is kept by
// `In` when nothing offered matches; `Get` and `GetChild` overwrite it at wake.
template <class W, class T>
std::shared_ptr<const FieldType> MakeInjectionFieldType() {
  auto type = MakeFieldType<W>(FieldKind::ComponentRef, "component reference");
  type->setRef = [](void* field, Object* value) {
    static_cast<W*>(field)->Assign(dynamic_cast<T*>(value));
  };
  type->findComponent = [](SceneObject& o) -> Component* { return o.GetComponent<T>(); };
  type->accepts = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
  return type;
}

template <class T>
struct FieldTraits<Template::Scripts::DI::In<T>,
                   std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const std::shared_ptr<const FieldType>& Get() {
    static const std::shared_ptr<const FieldType> t =
        MakeInjectionFieldType<Template::Scripts::DI::In<T>, T>();
    return t;
  }
};
template <class T>
struct FieldTraits<Template::Scripts::DI::Get<T>,
                   std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const std::shared_ptr<const FieldType>& Get() {
    static const std::shared_ptr<const FieldType> t =
        MakeInjectionFieldType<Template::Scripts::DI::Get<T>, T>();
    return t;
  }
};
template <class T>
struct FieldTraits<Template::Scripts::DI::GetChild<T>,
                   std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const std::shared_ptr<const FieldType>& Get() {
    static const std::shared_ptr<const FieldType> t =
        MakeInjectionFieldType<Template::Scripts::DI::GetChild<T>, T>();
    return t;
  }
};

}  // namespace engine
