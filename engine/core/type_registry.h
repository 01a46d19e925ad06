#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class SceneObject;
class Node;

// The argument a scene-wired call passes to its action.
using ActionArg = std::variant<std::monostate, bool, int, float, std::string>;
enum class ArgKind { None, Bool, Int, Float, String };

// One call wired in a scene file: an action of a component type on a target object.
struct SceneCall {
  Ref<SceneObject> target;
  std::string type;
  std::string action;
  ActionArg arg;
};

// A list of calls wired in a scene file, plus listeners added in code (a button's click, a
// timeline marker). Scene calls run first, in file order, then listeners in the order added.
class SceneEvent {
 public:
  std::vector<SceneCall> calls;

  SceneEvent() = default;
  // A copy has listeners of its own, as copies of the callables.
  SceneEvent(const SceneEvent& other) : calls(other.calls) { CopyListeners(other); }
  SceneEvent& operator=(const SceneEvent& other) {
    if (this != &other) {
      calls = other.calls;
      listeners_.clear();
      CopyListeners(other);
    }
    return *this;
  }
  SceneEvent(SceneEvent&&) noexcept = default;
  SceneEvent& operator=(SceneEvent&&) noexcept = default;

  void AddListener(std::function<void()> listener) {
    listeners_.push_back(std::make_shared<const std::function<void()>>(std::move(listener)));
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }
  void Invoke() const;

 private:
  void CopyListeners(const SceneEvent& other) {
    listeners_.reserve(other.listeners_.size());
    for (const auto& l : other.listeners_) {
      listeners_.push_back(std::make_shared<const std::function<void()>>(*l));
    }
  }
  // Shared, so that a call in progress holds its listener without copying it (a copy of the
  // callable may allocate) while the listener adds listeners or removes them all.
  std::vector<std::shared_ptr<const std::function<void()>>> listeners_;
};

// Actions every scene object offers to scene events, named with the type "SceneObject"
// (`{"target": "/Confetti", "type": "SceneObject", "action": "SetActive", "arg": true}`).
struct ObjectActionInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(SceneObject&, const ActionArg&)> invoke;
};
inline constexpr std::string_view kSceneObjectActions = "SceneObject";
// The built-in action `action` of `type`, or null when `type` is not "SceneObject" or it has
// no such action.
const ObjectActionInfo* FindObjectAction(std::string_view type, std::string_view action);

enum class FieldKind {
  Bool,
  Int,
  Float,
  Double,
  String,
  Vec2,
  Vec3,
  Vec4,
  Quat,
  Enum,
  ObjectRef,     // Ref<SceneObject>
  NodeRef,       // Ref<Node>
  ComponentRef,  // Ref<T> of a component type
  Event,         // SceneEvent
  List,          // std::vector of any other kind
  Asset,         // a file path the owning module turns into its asset
  Record,        // a plain struct of named sub-fields (see RecordFieldType)
};

struct FieldType;

// A named sub-field of a record.
struct RecordField {
  std::string name;
  std::shared_ptr<const FieldType> type;
  std::function<void*(void* record)> access;
};

// What the scene loader needs to know about the C++ type of an editor field.
struct FieldType {
  FieldKind kind;
  std::string typeName;  // for messages: "float", "Vec3", "RigidBody reference", ...
  std::function<void(void* dst, const void* src)> copy;

  std::vector<std::string> enumNames;  // Enum: names in value order
  std::function<void(void* field, int value)> setEnum;

  // References: stores the resolved object (null clears), and reads what the field names now
  // (Instantiate uses it to point copies at copies; a type without it is copied as it is).
  std::function<void(void* field, Object* value)> setRef;
  std::function<Object*(const void* field)> getRef;
  // ComponentRef: the component of the field's type on an object, if any, and whether an
  // object is of the field's type.
  std::function<Component*(SceneObject&)> findComponent;
  std::function<bool(const Object*)> accepts;

  // List: element type and element access.
  std::shared_ptr<const FieldType> element;
  std::function<void(void* list, std::size_t count)> resize;
  std::function<void*(void* list, std::size_t index)> at;
  std::function<std::size_t(const void* list)> size;

  // Record: sub-fields in declaration order, and a way back to the construction defaults.
  std::vector<RecordField> fields;
  std::function<void(void* record)> reset;
  const RecordField* FindField(std::string_view name) const;

  // Asset: loads from a file path, already resolved by the scene loader against its assets
  // folder; throws std::runtime_error.
  std::function<void(void* field, const std::string& path)> loadAsset;
};

template <class T>
std::shared_ptr<FieldType> MakeFieldType(FieldKind kind, std::string typeName) {
  auto type = std::make_shared<FieldType>();
  type->kind = kind;
  type->typeName = std::move(typeName);
  type->copy = [](void* dst, const void* src) {
    *static_cast<T*>(dst) = *static_cast<const T*>(src);
  };
  return type;
}

// Specialise for a C++ type to make it usable as an editor field: `static const
// std::shared_ptr<const FieldType>& Get();`.
template <class T, class Enable = void>
struct FieldTraits;

#define ENGINE_SCALAR_FIELD(Type, Kind, Text)              \
  template <>                                              \
  struct FieldTraits<Type> {                               \
    static const std::shared_ptr<const FieldType>& Get() { \
      static const std::shared_ptr<const FieldType> t =    \
          MakeFieldType<Type>(FieldKind::Kind, Text);      \
      return t;                                            \
    }                                                      \
  };
ENGINE_SCALAR_FIELD(bool, Bool, "bool")
ENGINE_SCALAR_FIELD(int, Int, "int")
ENGINE_SCALAR_FIELD(float, Float, "float")
ENGINE_SCALAR_FIELD(double, Double, "double")
ENGINE_SCALAR_FIELD(std::string, String, "string")
ENGINE_SCALAR_FIELD(Vec2, Vec2, "Vec2")
ENGINE_SCALAR_FIELD(Vec3, Vec3, "Vec3")
ENGINE_SCALAR_FIELD(Vec4, Vec4, "Vec4")
ENGINE_SCALAR_FIELD(Quat, Quat, "Quat")
ENGINE_SCALAR_FIELD(SceneEvent, Event, "event")
#undef ENGINE_SCALAR_FIELD

template <>
struct FieldTraits<Ref<SceneObject>> {
  static const std::shared_ptr<const FieldType>& Get();
};
template <>
struct FieldTraits<Ref<Node>> {
  static const std::shared_ptr<const FieldType>& Get();
};

// Names of an enum's values for scene files, in value order from 0: specialise EnumNames<E>.
template <class E>
struct EnumNames;

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const std::shared_ptr<const FieldType>& Get() {
    static const std::shared_ptr<const FieldType> t = [] {
      auto type = MakeFieldType<E>(FieldKind::Enum, EnumNames<E>::kTypeName);
      for (const char* name : EnumNames<E>::kNames) type->enumNames.emplace_back(name);
      type->setEnum = [](void* field, int value) {
        *static_cast<E*>(field) = static_cast<E>(value);
      };
      return type;
    }();
    return t;
  }
};

const std::string& ComponentTypeName(const std::type_info& type);

template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const std::shared_ptr<const FieldType>& Get() {
    static const std::shared_ptr<const FieldType> t = [] {
      auto type = MakeFieldType<Ref<T>>(FieldKind::ComponentRef, "component reference");
      type->setRef = [](void* field, Object* value) {
        *static_cast<Ref<T>*>(field) = Ref<T>(dynamic_cast<T*>(value));
      };
      type->getRef = [](const void* field) -> Object* {
        return static_cast<const Ref<T>*>(field)->Get();
      };
      type->findComponent = [](SceneObject& o) -> Component* { return o.GetComponent<T>(); };
      type->accepts = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
      return type;
    }();
    return t;
  }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static const std::shared_ptr<const FieldType>& Get() {
    static const std::shared_ptr<const FieldType> t = [] {
      const auto& element = FieldTraits<T>::Get();
      auto type = MakeFieldType<std::vector<T>>(FieldKind::List, "list of " + element->typeName);
      type->element = element;
      type->resize = [](void* list, std::size_t n) {
        static_cast<std::vector<T>*>(list)->resize(n);
      };
      type->at = [](void* list, std::size_t i) -> void* {
        return &(*static_cast<std::vector<T>*>(list))[i];
      };
      type->size = [](const void* list) {
        return static_cast<const std::vector<T>*>(list)->size();
      };
      return type;
    }();
    return t;
  }
};

// Makes a plain struct usable as a field and as a list element: scene files write it as an
// object of its sub-fields, `{"HandTransform": "Body/HandL", "IsUsed": false}`; sub-fields left
// out keep the struct's construction defaults, and references inside resolve from the object
// holding the component, like any other reference field. Declare it once, next to the struct,
// at global scope:
//
//   struct Hand {
//     engine::Ref<engine::Node> HandTransform;
//     bool IsUsed = false;
//   };
//   ENGINE_RECORD_FIELD(Hand, .Field("HandTransform", &Hand::HandTransform)
//                                .Field("IsUsed", &Hand::IsUsed))
//
// after which `std::vector<Hand> Hands;` registers with `.Field("Hands", &Player::Hands)`.
// Sub-fields may be of any field type, records and lists included. Messages name the record by
// its C++ name as written in the macro. A record value always replaces the whole record (also
// in a prefab override: the sub-fields it leaves out go back to their defaults). Without the
// macro: specialise FieldTraits<Hand> and return
// `RecordFieldType<Hand>("Hand").Field(...)...Build()`.
template <class T>
class RecordFieldType {
 public:
  explicit RecordFieldType(std::string typeName)
      : type_(MakeFieldType<T>(FieldKind::Record, std::move(typeName))) {
    static_assert(std::is_default_constructible_v<T>, "a record needs a default constructor");
    type_->reset = [](void* record) { *static_cast<T*>(record) = T{}; };
  }

  template <class F>
  RecordFieldType& Field(std::string name, F T::*member) {
    type_->fields.push_back(
        {std::move(name), FieldTraits<F>::Get(),
         [member](void* record) -> void* { return &(static_cast<T*>(record)->*member); }});
    return *this;
  }

  std::shared_ptr<const FieldType> Build() { return std::move(type_); }

 private:
  std::shared_ptr<FieldType> type_;
};

#define ENGINE_RECORD_FIELD(Type, ...)                              \
  template <>                                                       \
  struct engine::FieldTraits<Type> {                                \
    static const std::shared_ptr<const engine::FieldType>& Get() {  \
      static const std::shared_ptr<const engine::FieldType> t =     \
          engine::RecordFieldType<Type>(#Type) __VA_ARGS__.Build(); \
      return t;                                                     \
    }                                                               \
  };

struct FieldInfo {
  std::string name;
  std::shared_ptr<const FieldType> type;
  std::function<void*(Component&)> access;
};

struct ActionInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const ActionArg&)> invoke;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> factory;  // empty for abstract bases
  std::function<bool(const Component&)> isInstance;
  std::vector<FieldInfo> fields;
  std::vector<ActionInfo> actions;

  const FieldInfo* FindField(std::string_view name) const;
  const ActionInfo* FindAction(std::string_view name) const;
  // The first component of this type (or a subclass) on the object.
  Component* FindOn(const SceneObject& object) const;
};

template <class T>
class TypeBuilder;

// Every component type a scene file may hold: name, factory, editor fields, scene actions.
class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  // Registering a name twice keeps the first; modules may register from several entry points.
  template <class T>
  TypeBuilder<T> Register(std::string name);
  template <class T>
  TypeBuilder<T> RegisterAbstract(std::string name);

  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(const std::type_info& type) const;
  // The most derived registered type of a component object.
  const TypeInfo* TypeOf(const Component& component) const;
  std::vector<std::string> Names() const;

 private:
  template <class T>
  friend class TypeBuilder;
  TypeInfo* Add(TypeInfo info, bool& isNew);
  template <class T>
  TypeBuilder<T> AddType(std::string name, bool concrete);

  std::vector<std::unique_ptr<TypeInfo>> types_;
  // Looked up by a name read from a scene file for every component built: a transparent hash
  // finds it without copying the name into a string first.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
};

template <class T>
class TypeBuilder {
 public:
  TypeBuilder(TypeInfo* info, bool active) : info_(info), active_(active) {}

  template <class C, class F>
  TypeBuilder& Field(std::string name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    if (active_) {
      info_->fields.push_back(
          {std::move(name), FieldTraits<F>::Get(),
           [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); }});
    }
    return *this;
  }

  template <class C>
  TypeBuilder& Action(std::string name, void (C::*method)()) {
    static_assert(std::is_base_of_v<C, T>);
    if (active_) {
      info_->actions.push_back(
          {std::move(name), ArgKind::None,
           [method](Component& c, const ActionArg&) { (static_cast<T&>(c).*method)(); }});
    }
    return *this;
  }
  template <class C, class A>
  TypeBuilder& Action(std::string name, void (C::*method)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    using Arg = std::decay_t<A>;
    constexpr ArgKind kind = std::is_same_v<Arg, bool>          ? ArgKind::Bool
                             : std::is_same_v<Arg, int>         ? ArgKind::Int
                             : std::is_same_v<Arg, float>       ? ArgKind::Float
                             : std::is_same_v<Arg, std::string> ? ArgKind::String
                                                                : ArgKind::None;
    static_assert(kind != ArgKind::None, "scene actions take bool, int, float or string");
    if (active_) {
      info_->actions.push_back(
          {std::move(name), kind, [method](Component& c, const ActionArg& arg) {
             (static_cast<T&>(c).*method)(std::get<Arg>(arg));
           }});
    }
    return *this;
  }
  // Any callable taking the component: for actions that need adapting.
  TypeBuilder& ActionFn(std::string name, std::function<void(T&)> fn) {
    if (active_) {
      info_->actions.push_back(
          {std::move(name), ArgKind::None,
           [fn = std::move(fn)](Component& c, const ActionArg&) { fn(static_cast<T&>(c)); }});
    }
    return *this;
  }

  // Takes the fields and actions of a registered base type.
  template <class Base>
  TypeBuilder& Inherit() {
    static_assert(std::is_base_of_v<Base, T>);
    if (active_) {
      const TypeInfo* base = TypeRegistry::Instance().Find(typeid(Base));
      if (!base) {
        throw std::logic_error("register the base type before '" + info_->name + "'");
      }
      // Base accessors cast to Base&; a T is one, so they stay valid.
      info_->fields.insert(info_->fields.end(), base->fields.begin(), base->fields.end());
      info_->actions.insert(info_->actions.end(), base->actions.begin(), base->actions.end());
    }
    return *this;
  }

 private:
  TypeInfo* info_;
  bool active_;
};

template <class T>
TypeBuilder<T> TypeRegistry::AddType(std::string name, bool concrete) {
  static_assert(std::is_base_of_v<Component, T>);
  TypeInfo info;
  info.name = std::move(name);
  info.type = typeid(T);
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    if (concrete) {
      info.factory = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    }
  }
  info.isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  bool isNew = false;
  TypeInfo* added = Add(std::move(info), isNew);
  return TypeBuilder<T>(added, isNew);
}

template <class T>
TypeBuilder<T> TypeRegistry::Register(std::string name) {
  static_assert(std::is_default_constructible_v<T> && !std::is_abstract_v<T>,
                "a type placed in scenes needs a default constructor; use RegisterAbstract");
  return AddType<T>(std::move(name), true);
}

template <class T>
TypeBuilder<T> TypeRegistry::RegisterAbstract(std::string name) {
  return AddType<T>(std::move(name), false);
}

// Copies a scene object with its components, field values and children into the active scene.
// References (in fields, lists, records and scene events) to the original or anything in its
// subtree name the matching part of the copy; references to anything else stay as they were.
SceneObject& Instantiate(const SceneObject& original, Node* parent = nullptr);

}  // namespace engine
