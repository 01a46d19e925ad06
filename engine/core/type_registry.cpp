/*
 * Finds registered component types by name or C++ type, and uses their field and action tables to
 * run scene-wired calls and to copy object trees. An event call looks up its type, finds the
 * matching component on the target and hands it the stored argument. Instantiate clones a tree
 * under an inactive holder, noting each original beside its copy, then redirects references
 * through that map and only afterwards moves the copy to its real parent.
 */
#include "engine/core/type_registry.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

const ObjectActionInfo* FindObjectAction(std::string_view type, std::string_view action) {
  // Built once and const, so the pointers handed out below stay valid while the program runs.
  static const std::vector<ObjectActionInfo> kActions = {
      {"SetActive", ArgKind::Bool,
       [](SceneObject& o, const ActionArg& arg) { o.SetActive(std::get<bool>(arg)); }},
  };
  if (type != kSceneObjectActions) return nullptr;
  for (const ObjectActionInfo& a : kActions) {
    if (a.name == action) return &a;
  }
  return nullptr;
}

void SceneEvent::Invoke() const {
  const TypeRegistry& registry = TypeRegistry::Instance();
  for (const SceneCall& call : calls) {
    SceneObject* target = call.target.Get();
    if (!target) continue;  // the target was destroyed: nothing to call
    // Built-in actions are tried first and need no registry entry, because they act on the object
    // itself rather than on one of its components.
    if (const ObjectActionInfo* builtIn = FindObjectAction(call.type, call.action)) {
      builtIn->invoke(*target, call.arg);
      continue;
    }
    const TypeInfo* type = registry.Find(call.type);
    const ActionInfo* action = type ? type->FindAction(call.action) : nullptr;
    Component* component = type ? type->FindOn(*target) : nullptr;
    // An unregistered type leaves both pointers null. A call that can't be resolved is logged and
    // skipped, so the calls after it still run.
    if (!component || !action) {
      Log::Error("scene event: '" + target->Path() + "' has no " + call.type + "." + call.action);
      continue;
    }
    // For an action with a parameter, std::get throws if the stored argument has another type,
    // such as int 1 for a bool, so the kinds must match before the event runs.
    action->invoke(*component, call.arg);
  }
  // Index loop: a listener may add listeners; those run from the next invocation.
  const std::size_t n = listeners_.size();
  // The second test covers a listener that removes them all: with three listeners, if the first
  // clears the list, its size is 0 and the loop ends at i = 1.
  for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) {
    const std::shared_ptr<const std::function<void()>> listener = listeners_[i];
    (*listener)();
  }
}

const std::shared_ptr<const FieldType>& FieldTraits<Ref<SceneObject>>::Get() {
  static const std::shared_ptr<const FieldType> t = [] {
    auto type = MakeFieldType<Ref<SceneObject>>(FieldKind::ObjectRef, "object reference");
    // An object of another type casts to null, so it clears the reference just as null does.
    type->setRef = [](void* field, Object* value) {
      *static_cast<Ref<SceneObject>*>(field) = Ref<SceneObject>(dynamic_cast<SceneObject*>(value));
    };
    type->getRef = [](const void* field) -> Object* {
      return static_cast<const Ref<SceneObject>*>(field)->Get();
    };
    return type;
  }();
  return t;
}

const std::shared_ptr<const FieldType>& FieldTraits<Ref<Node>>::Get() {
  static const std::shared_ptr<const FieldType> t = [] {
    auto type = MakeFieldType<Ref<Node>>(FieldKind::NodeRef, "node reference");
    type->setRef = [](void* field, Object* value) {
      *static_cast<Ref<Node>*>(field) = Ref<Node>(dynamic_cast<Node*>(value));
    };
    type->getRef = [](const void* field) -> Object* {
      return static_cast<const Ref<Node>*>(field)->Get();
    };
    return type;
  }();
  return t;
}

const RecordField* FieldType::FindField(std::string_view fieldName) const {
  for (const RecordField& f : fields) {
    if (f.name == fieldName) return &f;
  }
  return nullptr;
}

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
  for (const FieldInfo& f : fields) {
    if (f.name == fieldName) return &f;
  }
  return nullptr;
}

Component* TypeInfo::FindOn(const SceneObject& object) const {
  for (const auto& c : object.components()) {
    if (isInstance(*c)) return c.get();
  }
  return nullptr;
}

const ActionInfo* TypeInfo::FindAction(std::string_view actionName) const {
  for (const ActionInfo& a : actions) {
    if (a.name == actionName) return &a;
  }
  return nullptr;
}

TypeRegistry& TypeRegistry::Instance() {
  // Built on the first call, so code that registers types during static initialisation works in
  // whatever order the source files are initialised.
  static TypeRegistry registry;
  return registry;
}

TypeInfo* TypeRegistry::Add(TypeInfo info, bool& isNew) {
  if (auto it = byName_.find(info.name); it != byName_.end()) {
    // The builder made with isNew false ignores further fields and actions, so a repeated
    // registration can't list them twice.
    isNew = false;
    return it->second;
  }
  isNew = true;
  types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
  // Both maps keep this raw pointer. It survives growth of types_ because the vector moves only
  // the owning pointers, not the TypeInfo objects.
  TypeInfo* added = types_.back().get();
  byName_.emplace(added->name, added);
  // emplace keeps an existing entry: one C++ type registered under two names is found by either
  // name, but a look-up by type gives the first.
  byType_.emplace(added->type, added);
  return added;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(const std::type_info& type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::TypeOf(const Component& component) const {
  // typeid gives the object's dynamic type and the match is exact, so an unregistered subclass
  // yields null even when its base is registered.
  return Find(typeid(component));
}

std::vector<std::string> TypeRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& t : types_) names.push_back(t->name);
  std::sort(names.begin(), names.end());
  return names;
}

const std::string& ComponentTypeName(const std::type_info& type) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string unknown = "component";
  const TypeInfo* info = TypeRegistry::Instance().Find(type);
  return info ? info->name : unknown;
}

namespace {

// Originals (objects, nodes, components) to their copies.
using CopyMap = std::unordered_map<const Object*, Object*>;

// Rewrites references inside one field, recursing through containers: a list of records with a
// node reference passes through List, Record and NodeRef.
void RemapRefs(const FieldType& type, void* storage, const CopyMap& copies) {
  switch (type.kind) {
    case FieldKind::ObjectRef:
    case FieldKind::NodeRef:
    case FieldKind::ComponentRef:
      if (type.getRef) {
        // A freshly copied field still names the original, which is the map's key. Null and
        // objects outside the cloned tree aren't in the map, so those references stay as they are.
        if (auto it = copies.find(type.getRef(storage)); it != copies.end()) {
          type.setRef(storage, it->second);
        }
      }
      break;
    case FieldKind::Event: {
      static const std::shared_ptr<const FieldType>& target = FieldTraits<Ref<SceneObject>>::Get();
      for (SceneCall& call : static_cast<SceneEvent*>(storage)->calls) {
        RemapRefs(*target, &call.target, copies);
      }
      break;
    }
    case FieldKind::List:
      for (std::size_t i = 0, n = type.size(storage); i < n; ++i) {
        RemapRefs(*type.element, type.at(storage, i), copies);
      }
      break;
    case FieldKind::Record:
      for (const RecordField& f : type.fields) RemapRefs(*f.type, f.access(storage), copies);
      break;
    default:
      break;
  }
}

SceneObject& CloneTree(const SceneObject& original, Scene& scene, Node* parent, CopyMap& copies) {
  SceneObject& copy = scene.CreateObject(original.name(), parent);
  copies.emplace(&original, &copy);
  // The node is entered separately because node references hold its own address, not the object's.
  copies.emplace(&original.node(), &copy.node());
  copy.SetTag(original.tag());
  copy.SetLayer(original.layer());
  copy.node().SetLocalPosition(original.node().localPosition());
  copy.node().SetLocalRotation(original.node().localRotation());
  copy.node().SetLocalScale(original.node().localScale());
  const TypeRegistry& registry = TypeRegistry::Instance();
  for (const auto& c : original.components()) {
    const TypeInfo* type = registry.TypeOf(*c);
    if (!type || !type->factory) {
      throw std::logic_error("Instantiate: a component on '" + original.Path() +
                             "' has no registered type to copy");
    }
    std::unique_ptr<Component> made = type->factory();
    // Field accessors take a non-const component; the original is only read here, as the source of
    // the copy.
    auto& source = const_cast<Component&>(*c);
    for (const FieldInfo& f : type->fields) f.type->copy(f.access(*made), f.access(source));
    made->SetEnabled(c->enabled());
    copies.emplace(c.get(), made.get());
    // Added only after its fields and enabled flag are set, because AddComponent reports the
    // component to the scene and engine straight away.
    copy.AddComponent(std::move(made));
  }
  for (Node* child : original.node().children())
    CloneTree(child->sceneObject(), scene, &copy.node(), copies);
  copy.SetActive(original.activeSelf());
  return copy;
}

}  // namespace

SceneObject& Instantiate(const SceneObject& original, Node* parent) {
  Scene& scene = SceneManager::GetActiveScene();
  // Built inactive so nothing wakes before every field is in place.
  SceneObject& holder = scene.CreateObject("__instantiate", nullptr);
  holder.SetActive(false);
  CopyMap copies;
  SceneObject& copy = CloneTree(original, scene, &holder.node(), copies);
  const TypeRegistry& registry = TypeRegistry::Instance();
  // Needs the finished map, hence a second pass: a parent's field may name a child that hadn't
  // been cloned when the field was copied.
  for (const auto& [from, to] : copies) {
    auto* component = dynamic_cast<Component*>(to);
    if (!component) continue;
    // TypeOf finds an entry here, since CloneTree builds components only from registered
    // factories.
    for (const FieldInfo& f : registry.TypeOf(*component)->fields) {
      RemapRefs(*f.type, f.access(*component), copies);
    }
  }
  // Must come before the holder is destroyed, or the copy would go with it.
  copy.node().SetParent(parent, false);
  Destroy(holder);
  return copy;
}

}  // namespace engine
