// Scene files into objects: the scene's own keys, each object entry with its name, tag, layer,
// activity, transform, components and children.
#include <nlohmann/json.hpp>

#include "engine/core/type_registry.h"
#include "engine/io/json_text.h"
#include "engine/io/load_errors.h"
#include "engine/io/scene_builder.h"
#include "engine/io/scene_loader.h"

namespace engine {

using nlohmann::json;

namespace loader_detail {

namespace {

// Prefabs that include each other can multiply objects without bound; no level needs this many.
constexpr std::size_t kMaxSceneObjects = 100000;

// The values of the keys an object entry may have; null where absent.
struct ObjectKeys {
  // These point into the entry being read and own nothing, so they hold only while that JSON value
  // lives unchanged. A key written with the value null still gets a pointer, to a JSON null, and
  // so counts as present.
  const json* name = nullptr;
  const json* tag = nullptr;
  const json* layer = nullptr;
  const json* active = nullptr;
  const json* transform = nullptr;
  const json* components = nullptr;
  const json* children = nullptr;
  const json* prefab = nullptr;
  const json* overrides = nullptr;

  // Where the value of `key` goes; null for a key objects do not have.
  const json** Slot(std::string_view key) {
    // The length leaves at most two names to compare: "prefab" has 6 characters and is tried
    // against "active", then "prefab". A new key must go under the case of its own length, or it
    // is reported as unknown.
    switch (key.size()) {
      case 3:
        return key == "tag" ? &tag : nullptr;
      case 4:
        return key == "name" ? &name : nullptr;
      case 5:
        return key == "layer" ? &layer : nullptr;
      case 6:
        return key == "active" ? &active : key == "prefab" ? &prefab : nullptr;
      case 8:
        return key == "children" ? &children : nullptr;
      case 9:
        return key == "transform" ? &transform : key == "overrides" ? &overrides : nullptr;
      case 10:
        return key == "components" ? &components : nullptr;
      default:
        return nullptr;
    }
  }
};

}  // namespace

// Problems are added to `errors` instead of thrown, so one pass can report many. Only a document
// that is not an object, or has no array of objects, ends it early; an unknown key or a bad name
// does not keep the objects from being built.
void SceneBuilder::BuildScene(const std::string& file, const json& doc) {
  if (!doc.is_object()) {
    errors.push_back(file + ": a scene file is a JSON object with \"objects\"");
    return;
  }
  if (auto n = doc.find("name"); n != doc.end() && !n->is_string()) {
    errors.push_back(file + ": name: expected a string, got " + Shown(*n));
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() != "name" && it.key() != "objects") {
      errors.push_back(file + ": unknown key '" + it.key() +
                       "' (a scene has \"name\" and \"objects\")");
    }
  }
  auto objects = doc.find("objects");
  if (objects == doc.end() || !objects->is_array()) {
    errors.push_back(file + ": \"objects\" must be an array of objects");
    return;
  }
  // The index also counts entries that are refused, so it matches the position in the file. The
  // empty parent path makes a root's path "/Name".
  std::size_t index = 0;
  for (const json& o : *objects) BuildObject(file, o, nullptr, "", 0, index++);
}

// `at` is a callable that gives the place as text. It runs only for the limit message, so the many
// objects that fit do not pay for building that string.
template <class Place>
SceneObject* SceneBuilder::CreateObject(const Place& at, const std::string& name, Node* parent) {
  if (objectCount_ >= kMaxSceneObjects) {
    // The limit is reported once. After that `full_` makes BuildObject return at its start, so the
    // rest of the scene adds no more objects or messages.
    if (!full_) {
      errors.push_back(file_ + ": more than " + std::to_string(kMaxSceneObjects) +
                       " objects in one scene (prefabs that include each other?), refused at " +
                       at());
    }
    full_ = true;
    return nullptr;
  }
  ++objectCount_;
  return &scene_.CreateObject(name, parent);
}

SceneObject* SceneBuilder::BuildObject(const std::string& file, const json& o, Node* parent,
                                       const std::string& parentPath, int depth,
                                       std::size_t index) {
  if (full_) return nullptr;
  if (!o.is_object()) {
    errors.push_back(file + ": " + (parent ? parentPath : "/") +
                     ": an object entry must be a JSON object, got " + Shown(o));
    return nullptr;
  }
  // Bounds the recursion through children. Roots have depth 0, so an object 64 levels below a root
  // is still built and one at 65 is refused.
  if (depth > 64) {
    errors.push_back(file + ": " + parentPath + ": objects nest more than 64 deep");
    return nullptr;
  }
  // One walk over the keys finds every value an object may have, instead of a lookup each.
  ObjectKeys keys;
  bool unknownKeys = false;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (const json** slot = keys.Slot(it.key())) {
      *slot = &it.value();
    } else {
      unknownKeys = true;
    }
  }
  // Stays in use when the name is absent or of the wrong type, so the object is still built and
  // its other keys are still checked.
  std::string name = "Object";
  if (const json* n = keys.name) {
    if (n->is_string()) {
      name = n->get<std::string>();
    } else {
      errors.push_back(file + ": " + parentPath + "/?: name: expected a string, got " + Shown(*n));
    }
  }
  SceneObject* object = nullptr;
  const json* prefab = keys.prefab;
  if (prefab) {
    // An unnamed instance is known only by its place in its list.
    const std::string shown = keys.name ? parentPath + "/" + name
                                        : (parent ? parentPath + ": children[" : "objects[") +
                                              std::to_string(index) + "]";
    object = ExpandPrefab(file, *prefab, shown, parent, parentPath, depth);
    if (!object) return nullptr;
    // Without a name key the instance keeps the name it got from the expansion. This has to come
    // before the path is put together, which reads the object's name.
    if (keys.name) object->SetName(name);
  } else {
    object = CreateObject([&] { return file + ": " + parentPath + "/" + name; }, name, parent);
    if (!object) return nullptr;
  }
  // Uses the object's own name, not `name`, which is just "Object" for an unnamed instance. With
  // parent path "/A" and object "B" in a.json, `path` is "/A/B" and `at` is "a.json: /A/B".
  std::string path;
  path.reserve(parentPath.size() + 1 + object->name().size());
  path.append(parentPath).append("/").append(object->name());
  std::string at;
  at.reserve(file.size() + 2 + path.size());
  at.append(file).append(": ").append(path);

  // A second walk, made only when the first met an unknown key, because the message needs `at`,
  // which was not known then.
  if (unknownKeys) {
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (!ObjectKeys().Slot(it.key())) {
        errors.push_back(at + ": unknown key '" + it.key() + "'");
      }
    }
  }
  if (!prefab && keys.overrides) {
    errors.push_back(at + ": overrides: only a prefab instance has overrides");
  }
  if (const json* t = keys.tag) {
    if (t->is_string()) {
      object->SetTag(t->get<std::string>());
    } else {
      errors.push_back(at + ": tag: expected a string, got " + Shown(*t));
    }
  }
  if (const json* l = keys.layer) {
    // -1 stands for a layer that cannot be used, and LayerFromName returns it too. The range is
    // checked on the long long before narrowing: 4294967297 cast straight to int would typically
    // pass as layer 1. A number written as 3.0 is not an integer and is refused.
    int layer = -1;
    if (l->is_number_integer()) {
      const auto v = l->get<long long>();
      layer = v >= 0 && v <= 31 ? static_cast<int>(v) : -1;
    } else if (l->is_string()) {
      layer = LayerFromName(l->get<std::string>());
    }
    if (layer < 0) {
      errors.push_back(at + ": layer: expected 0..31 or a layer name, got " + Shown(*l));
    } else {
      object->SetLayer(layer);
    }
  }
  if (const json* a = keys.active) {
    if (a->is_boolean()) {
      object->SetActive(a->get<bool>());
    } else {
      errors.push_back(at + ": active: expected a boolean, got " + Shown(*a));
    }
  }
  if (const json* t = keys.transform) ApplyTransform(at, *t, object->node());
  if (const json* c = keys.components) {
    if (!c->is_array()) {
      errors.push_back(at + ": components: expected an array, got " + Shown(*c));
    } else {
      for (const json& entry : *c) BuildComponent(at, entry, *object);
    }
  }
  if (const json* ch = keys.children) {
    if (!ch->is_array()) {
      errors.push_back(at + ": children: expected an array, got " + Shown(*ch));
    } else {
      // Children get this object's path and one more depth, and are numbered from 0 within their
      // own list. A child that fails leaves its siblings and this object in place.
      std::size_t index = 0;
      for (const json& child : *ch) {
        BuildObject(file, child, &object->node(), path, depth + 1, index++);
      }
    }
  }
  // Overrides go last, when the entry's own components and children have been added to the
  // instance.
  if (const json* ov = keys.overrides; ov && prefab) {
    ApplyOverrides(at, *ov, *object);
  }
  return object;
}

void SceneBuilder::ApplyTransform(const std::string& at, const json& t, Node& node) {
  if (!t.is_object()) {
    errors.push_back(at + ": transform: expected an object, got " + Shown(t));
    return;
  }
  // A member string is reused so its storage serves every field; its text lasts only until the
  // next key overwrites it.
  std::string& where = fieldPlace_;
  for (auto it = t.begin(); it != t.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    where.assign(at).append(": transform.").append(key);
    if (key == "position") {
      Vec3 p;
      // ReadFloats gets the address of x and a count of 3, so the three members must lie next to
      // each other. The node changes only if the read succeeds, and a key left out keeps the
      // node's present value.
      if (ReadFloats(where, v, &p.x, 3)) node.SetLocalPosition(p);
    } else if (key == "rotation") {
      Quat q;
      if (ReadRotation(where, v, q)) node.SetLocalRotation(q);
    } else if (key == "scale") {
      // A single number such as 2 goes to Vec3's one-number constructor. One past the float range,
      // such as 1e39, fails FitsFloat and is never converted here.
      if (FitsFloat(v)) {
        node.SetLocalScale(Vec3(v.get<float>()));
      } else {
        Vec3 s;
        if (ReadFloats(where, v, &s.x, 3)) node.SetLocalScale(s);
      }
    } else {
      errors.push_back(at + ": transform: unknown key '" + key + "' (position, rotation, scale)");
    }
  }
}

// An entry that is refused adds an error and no component, and the caller goes on with the next
// one.
void SceneBuilder::BuildComponent(const std::string& at, const json& entry, SceneObject& object) {
  if (!entry.is_object()) {
    errors.push_back(at + ": components: an entry must be an object with \"type\", got " +
                     Shown(entry));
    return;
  }
  auto typeIt = entry.find("type");
  if (typeIt == entry.end() || !typeIt->is_string()) {
    errors.push_back(at + ": components: an entry needs \"type\", a component type name");
    return;
  }
  const std::string& typeName = typeIt->get_ref<const std::string&>();
  const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
  if (!type) {
    errors.push_back(at + ": unknown component type '" + typeName + "'");
    return;
  }
  if (!type->factory) {
    errors.push_back(at + ": component type '" + typeName + "' is abstract and cannot be placed");
    return;
  }
  std::unique_ptr<Component> made = type->factory();
  // The reference is taken before the move, which leaves `made` empty. The component is on its
  // object before its fields are applied.
  Component& component = *made;
  object.AddComponent(std::move(made));
  ApplyFields(at, *type, entry, component, object, true);
}

}  // namespace loader_detail

// Names must match exactly, case included; any other gives -1. Layers 3, 6, 7 and 12 to 31 have no
// name here and can only be given by number.
int LayerFromName(const std::string& name) {
  static const std::map<std::string, int> kLayers = {
      {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5},
      {"Player", 8},  {"Ball", 9},          {"Ragdoll", 10},       {"Goal", 11}};
  auto it = kLayers.find(name);
  return it == kLayers.end() ? -1 : it->second;
}

}  // namespace engine
