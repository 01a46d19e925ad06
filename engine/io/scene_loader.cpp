/*
 * Turns scene and prefab JSON into live objects in two passes. A Builder walks the document, makes
 * the objects and components and writes field values through the registry's type descriptions,
 * while paths to other objects are queued; ResolveAll then looks those paths up, once their
 * targets can exist. Mistakes gather in one list with their places, so a single SceneLoadError can
 * report many of them. The loader keeps parsed documents by normalized path and hands them out
 * shared, so repeated loads can skip the read, or at least the parse. A prefab made at run time is
 * built in a scratch scene and then grafted into the active one.
 */
#include "engine/io/scene_loader.h"

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "engine/core/text_position.h"
#include "engine/core/type_registry.h"
#include "engine/io/json_text.h"

namespace engine {

using nlohmann::json;

namespace {

// The list is made on the first call, so a hook can be added during static initialization whatever
// order the translation units run in.
std::vector<SceneLoader::ValidationHook>& Hooks() {
  static std::vector<SceneLoader::ValidationHook> hooks;
  return hooks;
}

// The article is part of the text because the result follows "got" in messages. Signed and
// unsigned integers read the same to the author of a level, so both are "an integer".
std::string Kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

// The value with its kind, such as "an integer 5" or "a string \"abc\"". Null is handled first,
// since its kind and its text are the same word and would appear twice.
std::string Shown(const json& v) {
  if (v.is_null()) return "null";
  return Kind(v) + " " + JsonExcerpt(v);
}

// Prefabs that include each other can multiply objects without bound; no level needs this many.
constexpr std::size_t kMaxSceneObjects = 100000;

// A reference to resolve once every object exists.
struct PendingRef {
  // As written in the file, so it may be relative and may end in ":Type"; ResolvePath takes it
  // apart.
  std::string path;
  const FieldType* type;
  // Points at the field itself, or at a list element or record member inside it. It has to stay at
  // this address until ResolveAll writes through it.
  void* storage;
  // A path that does not start with '/' is walked from this object.
  SceneObject* holder;
  std::string where;
  // Set when an override replaces the value. The entry stays in its vector, because removing it
  // would shift the indices that SlotEntries holds.
  bool dropped = false;
};

// The target of one event call, waiting like a PendingRef. `call` points into the event's vector,
// which ReadEvent reserves up front so that later calls do not move it.
struct PendingCall {
  std::string path;
  SceneCall* call;
  SceneObject* holder;
  std::string where;
  bool dropped = false;
};

// The pending entries one value of a component field made, by index. Setting the field again
// (a prefab override) replaces the value, and with it the storage those entries point into.
struct SlotEntries {
  // Half-open ranges of indices into refs_ and calls_: with 4 references before a value and 7
  // after it, refsFrom is 4 and refsTo is 7, and entries 4, 5 and 6 belong to the value. Indices
  // stay good when the vectors grow, where pointers would not.
  std::size_t refsFrom, refsTo, callsFrom, callsTo;
};

// The values of the keys an object entry may have; null where absent.
struct ObjectKeys {
  // These point into the parsed document, so they hold only as long as it does.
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
    // Choosing by length first leaves at most two comparisons for a key: "prefab" has 6 letters
    // and is compared with "active" and "prefab" alone. A new key must go under its own length, or
    // it is reported as unknown.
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

// The state of one load. Call BuildScene or BuildObject first, then ResolveAll, then look at
// `errors`: if it holds anything, what was built is incomplete and must be thrown away.
class Builder {
 public:
  // `file` is the scene (or run-time prefab) being loaded, for limits that concern all of it.
  Builder(const SceneLoader& loader, Scene& scene, std::string file)
      : loader_(loader), scene_(scene), file_(std::move(file)) {}

  // Most problems are added here and the walk goes on with the next value, so one load can report
  // several mistakes.
  std::vector<std::string> errors;

  // Reads and parses a file; a problem goes into the errors as "PLACE: PROBLEM" and gives null.
  std::shared_ptr<const json> ReadJson(const std::string& file, const std::string& place) {
    const std::filesystem::path resolved = loader_.Resolve(file);
    return ReadJson(file, place, resolved, resolved.lexically_normal().string());
  }

  // The same for a file already looked up: `key` is `resolved` in lexically normal form.
  std::shared_ptr<const json> ReadJson(const std::string& file, const std::string& place,
                                       const std::filesystem::path& resolved,
                                       const std::string& key) {
    try {
      return loader_.ParseFile(resolved, key, file);
    } catch (const FileReadError& e) {
      // `place` already says which file was wanted, so only the bare reason is added.
      errors.push_back(place + ": " + e.reason);
    } catch (const JsonTextError& e) {
      // The message starts with the file, line and column of the bad text, which is more exact
      // than `place`.
      errors.push_back(e.what());
    }
    return nullptr;
  }

  // For a text the caller holds, so it goes past the loader's store of parsed files. A failure
  // gives a null value; the entry in `errors` is what tells it from a text that is just "null".
  json ParseJson(const std::string& file, const std::string& text) {
    try {
      return ParseJsonText(text, file);
    } catch (const JsonTextError& e) {
      errors.push_back(e.what());
      return json();
    }
  }

  // A wrong name or an unknown key is reported and the objects are still built. Without an array
  // of objects there is nothing to walk, so that ends the build. The name is only checked here;
  // SceneLoader::Build sets it.
  void BuildScene(const std::string& file, const json& doc) {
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
    // The empty parent path makes a top object's path "/Name". An entry that fails gives null and
    // the next one is still tried.
    for (const json& o : *objects) BuildObject(file, o, nullptr, "", 0);
  }

  // Makes an object unless the scene is full; the first refusal is the error.
  template <class Place>
  SceneObject* CreateObject(const Place& at, const std::string& name, Node* parent) {
    // The count covers the objects of nested prefabs too: the 100000th is made and the next is
    // refused. `at` is a callable, so the place is put together only for the refusal and not for
    // each object made.
    if (objectCount_ >= kMaxSceneObjects) {
      if (!full_) {
        errors.push_back(file_ + ": more than " + std::to_string(kMaxSceneObjects) +
                         " objects in one scene (prefabs that include each other?), refused at " +
                         at());
      }
      // From here on BuildObject returns at once, which ends the remaining walk quickly and keeps
      // this to a single error.
      full_ = true;
      return nullptr;
    }
    ++objectCount_;
    return &scene_.CreateObject(name, parent);
  }

  // `parentPath` is the parent's Path(), carried down rather than walked up for every object.
  SceneObject* BuildObject(const std::string& file, const json& o, Node* parent,
                           const std::string& parentPath, int depth) {
    if (full_) return nullptr;
    if (!o.is_object()) {
      errors.push_back(file + ": " + (parent ? parentPath : "/") +
                       ": an object entry must be a JSON object, got " + Shown(o));
      return nullptr;
    }
    // Both a child and a prefab's root count as one level, so a top object is at 0, level 64 is
    // accepted and 65 is refused. The nesting limit of the JSON parser holds for one file at a
    // time and would not bound a chain of prefab files.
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
        // Only noted for now: the error should carry the object's path, and the name may yet come
        // from the prefab. The keys are walked a second time only when this is set.
        unknownKeys = true;
      }
    }
    // The name of an object that gives none. A name of the wrong type is an error and keeps this
    // one, so the rest of the entry is still checked.
    std::string name = "Object";
    if (const json* n = keys.name) {
      if (n->is_string()) {
        name = n->get<std::string>();
      } else {
        errors.push_back(file + ": " + parentPath + "/?: name: expected a string, got " +
                         Shown(*n));
      }
    }
    SceneObject* object = nullptr;
    const json* prefab = keys.prefab;
    if (prefab) {
      if (!prefab->is_string()) {
        errors.push_back(file + ": " + parentPath + "/" + name +
                         ": prefab: expected a file name, got " + Shown(*prefab));
        return nullptr;
      }
      const std::string prefabFile = prefab->get<std::string>();
      auto place = [&] { return file + ": " + parentPath + "/" + name + ": prefab"; };
      // One file under any spelling of its name.
      auto named = prefabKeys_.find(prefabFile);
      // Remembers the lookup for each spelling, so many instances of a prefab ask the file system
      // once. When both are found under the assets folder, "a/../b.json" and "b.json" get the same
      // key and so share one document.
      if (named == prefabKeys_.end()) {
        std::filesystem::path resolved = loader_.Resolve(prefabFile);
        std::string normal = resolved.lexically_normal().string();
        named = prefabKeys_.emplace(prefabFile, PrefabFile{std::move(resolved), std::move(normal)})
                    .first;
      }
      // This reference, and `cached` below, are used across the recursive BuildObject call, which
      // may add entries to the same maps. That works because inserting into a std::map moves no
      // existing element.
      const std::string& key = named->second.key;
      // Holds the chain of prefabs being built right now, not all those seen. Two siblings may use
      // the same prefab, but A including B including A finds A still in the set and is refused,
      // where it would otherwise recurse.
      if (inProgress_.count(key)) {
        errors.push_back(place() + ": '" + prefabFile + "' includes itself");
        return nullptr;
      }
      auto cached = prefabs_.find(key);
      if (cached == prefabs_.end()) {
        const std::size_t before = errors.size();
        std::shared_ptr<const json> prefabDoc =
            ReadJson(prefabFile, place() + ": " + prefabFile, named->second.resolved, key);
        // A prefab that could not be read is stored as null, so its error is reported at its first
        // use and later instances skip it silently.
        cached =
            prefabs_.emplace(key, errors.size() == before ? std::move(prefabDoc) : nullptr).first;
      }
      if (!cached->second) return nullptr;
      inProgress_.insert(key);
      // The prefab's root takes this entry's place under the same parent. Passing the prefab's
      // file makes errors inside it name that file. Everything below then applies this entry's own
      // keys on top of what the prefab set.
      object = BuildObject(prefabFile, *cached->second, parent, parentPath, depth + 1);
      inProgress_.erase(key);
      if (!object) return nullptr;
      // Without a name here the instance keeps the one from the prefab. References are resolved
      // later, so absolute paths have to use the new name, while places recorded inside the prefab
      // still show the old one.
      if (keys.name) object->SetName(name);
    } else {
      object = CreateObject([&] { return file + ": " + parentPath + "/" + name; }, name, parent);
      if (!object) return nullptr;
    }
    // Taken from the object and not from `name`, because the prefab may have supplied it.
    std::string path;
    path.reserve(parentPath.size() + 1 + object->name().size());
    path.append(parentPath).append("/").append(object->name());
    std::string at;
    at.reserve(file.size() + 2 + path.size());
    at.append(file).append(": ").append(path);

    if (unknownKeys) {
      for (auto it = o.begin(); it != o.end(); ++it) {
        // The empty ObjectKeys serves only to ask whether the key has a slot; nothing is stored in
        // it.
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
      // -1 stands for each way to be wrong: out of range, an unknown name or another type. The
      // number is read as 64 bits before the range check, since 4294967301 cut to 32 bits would
      // pass as layer 5.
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
    // Only the parts the entry names are set, so a prefab instance can move its root and keep the
    // prefab's rotation and scale.
    if (const json* t = keys.transform) ApplyTransform(at, *t, object->node());
    if (const json* c = keys.components) {
      if (!c->is_array()) {
        errors.push_back(at + ": components: expected an array, got " + Shown(*c));
      } else {
        // On a prefab instance these are added to the components the prefab brought. Changing one
        // of those takes an override.
        for (const json& entry : *c) BuildComponent(at, entry, *object);
      }
    }
    if (const json* ch = keys.children) {
      if (!ch->is_array()) {
        errors.push_back(at + ": children: expected an array, got " + Shown(*ch));
      } else {
        // Built depth first in file order, with this object's path as the parent path. A child
        // that fails does not stop its siblings.
        for (const json& child : *ch) BuildObject(file, child, &object->node(), path, depth + 1);
      }
    }
    // Done last, so that an override finds the prefab's whole tree, as well as the children and
    // components this entry has just added, and replaces values already set.
    if (const json* ov = keys.overrides; ov && prefab) {
      ApplyOverrides(at, *ov, *object);
    }
    return object;
  }

  // Each key stands alone: a bad one is reported and leaves that part of the node as it was, while
  // the others still apply.
  void ApplyTransform(const std::string& at, const json& t, Node& node) {
    if (!t.is_object()) {
      errors.push_back(at + ": transform: expected an object, got " + Shown(t));
      return;
    }
    std::string where;  // one buffer for every key's place
    for (auto it = t.begin(); it != t.end(); ++it) {
      const std::string& key = it.key();
      const json& v = it.value();
      where.assign(at).append(": transform.").append(key);
      if (key == "position") {
        Vec3 p;
        if (ReadFloats(where, v, &p.x, 3)) node.SetLocalPosition(p);
      } else if (key == "rotation") {
        Quat q;
        if (ReadRotation(where, v, q)) node.SetLocalRotation(q);
      } else if (key == "scale") {
        // One number scales all axes alike: 2 gives (2, 2, 2).
        if (v.is_number()) {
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

  // Writes all `n` floats or none: every element is checked before the first is stored, so a
  // failure leaves `out` untouched. Callers pass the address of a vector's x and rely on its
  // components lying one after the other.
  bool ReadFloats(const std::string& where, const json& v, float* out, std::size_t n) {
    if (v.is_array() && v.size() == n) {
      bool ok = true;
      for (std::size_t i = 0; i < n; ++i) ok = ok && v[i].is_number();
      if (ok) {
        for (std::size_t i = 0; i < n; ++i) out[i] = v[i].get<float>();
        return true;
      }
    }
    errors.push_back(where + ": expected an array of " + std::to_string(n) + " numbers, got " +
                     Shown(v));
    return false;
  }

  bool ReadRotation(const std::string& where, const json& v, Quat& q) {
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
      float f[4] = {0, 0, 0, 1};
      if (!ReadFloats(where, v, f, v.size())) return false;
      // Three numbers are Euler angles. Four are a quaternion written x, y, z, w, but the Quat
      // constructor takes w first, hence f[3] in front. It is normalized because a hand-written
      // one is seldom of exact unit length.
      q = v.size() == 3 ? Euler(f[0], f[1], f[2]) : glm::normalize(Quat(f[3], f[0], f[1], f[2]));
      return true;
    }
    errors.push_back(
        where + ": expected euler angles [x, y, z] or a quaternion [x, y, z, w], got " + Shown(v));
    return false;
  }

  // Vec4 fields are read as colours: "#rrggbb", "#rrggbbaa", three numbers with alpha taken as 1,
  // or four numbers. On failure `out` keeps its value.
  bool ReadColor(const std::string& where, const json& v, Vec4& out) {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
          s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        float c[4] = {1, 1, 1, 1};
        // One pass for each pair of hex digits: 7 characters give three and leave alpha at 1, 9
        // give four. "#ff8000" becomes 255/255, 128/255 and 0/255, about (1, 0.502, 0, 1). The
        // digits were checked above, so std::stoi has no reason to throw.
        for (std::size_t i = 0; i + 1 < s.size() / 2 + 1 && 1 + 2 * i < s.size(); ++i) {
          c[i] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
        }
        out = Vec4(c[0], c[1], c[2], c[3]);
        return true;
      }
      errors.push_back(where + ": expected [r, g, b, a] or \"#rrggbb[aa]\", got " + Shown(v));
      return false;
    }
    if (v.is_array() && v.size() == 3) {
      Vec3 rgb;
      if (!ReadFloats(where, v, &rgb.x, 3)) return false;
      out = Vec4(rgb, 1.0f);
      return true;
    }
    return ReadFloats(where, v, &out.x, 4);
  }

  // Finds the type by name, makes the component, attaches it and then fills its fields. An entry
  // that fails before the factory call adds no component; a bad field afterwards leaves the
  // component in place with that error recorded.
  void BuildComponent(const std::string& at, const json& entry, SceneObject& object) {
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
    const std::string typeName = typeIt->get<std::string>();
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
    // Taken before the pointer is moved away. The move passes on ownership and not the address, so
    // the reference still serves ApplyFields.
    Component& component = *made;
    object.AddComponent(std::move(made));
    ApplyFields(at, *type, entry, component, object, true);
  }

  // `allowTypeKey` is set for a component's own entry, which makes the component: none of its
  // fields has a value yet. Otherwise (a prefab override) a field may already have one.
  void ApplyFields(const std::string& at, const TypeInfo& type, const json& values,
                   Component& component, SceneObject& object, bool allowTypeKey) {
    std::string where;  // one buffer for every field's place
    // nlohmann::json keeps an object's keys sorted, so fields are set in key order and not in the
    // order written. No field's setup may count on another having come first in the file.
    for (auto it = values.begin(); it != values.end(); ++it) {
      const std::string& key = it.key();
      // In an override "type" gets no such pass and is looked up like a field.
      if (allowTypeKey && key == "type") continue;
      where.assign(at).append(": ").append(type.name).append(".").append(key);
      // A switch on the component itself, handled before the field lookup, so a registered field
      // of this name would not be reached.
      if (key == "enabled") {
        if (it->is_boolean()) {
          component.SetEnabled(it->get<bool>());
        } else {
          errors.push_back(where + ": expected a boolean, got " + Shown(*it));
        }
        continue;
      }
      const FieldInfo* field = type.FindField(key);
      if (!field) {
        errors.push_back(at + ": " + type.name + ": unknown field '" + key + "'");
        continue;
      }
      const auto slot = std::make_pair(&component, field);
      // The new value is about to destroy the storage that the old entries point into, so they are
      // marked before it is written. The old slot must also go, because the emplace below does not
      // replace an existing one.
      if (auto old = allowTypeKey ? slots_.end() : slots_.find(slot); old != slots_.end()) {
        for (auto i = old->second.refsFrom; i < old->second.refsTo; ++i) refs_[i].dropped = true;
        for (auto i = old->second.callsFrom; i < old->second.callsTo; ++i) {
          calls_[i].dropped = true;
        }
        slots_.erase(old);
      }
      // Sizes before the value is read; whatever ApplyValue appends, also from lists and records
      // inside it, belongs to this field. A field that queued nothing gets no slot.
      const SlotEntries before{refs_.size(), 0, calls_.size(), 0};
      ApplyValue(where, *field->type, *it, field->access(component), object);
      if (refs_.size() > before.refsFrom || calls_.size() > before.callsFrom) {
        slots_.emplace(slot,
                       SlotEntries{before.refsFrom, refs_.size(), before.callsFrom, calls_.size()});
      }
    }
  }

  // Writes one JSON value into raw storage. `type` decides the cast, so it must describe exactly
  // what `storage` points to. Lists and records call this again for their parts, with `where`
  // growing to something like "Type.list[2].field". A value of the wrong kind is reported and not
  // stored.
  void ApplyValue(const std::string& where, const FieldType& type, const json& v, void* storage,
                  SceneObject& holder) {
    auto expected = [&](const std::string& what) {
      errors.push_back(where + ": expected " + what + ", got " + Shown(v));
    };
    switch (type.kind) {
      case FieldKind::Bool:
        if (v.is_boolean()) {
          *static_cast<bool*>(storage) = v.get<bool>();
        } else {
          expected("a boolean");
        }
        break;
      case FieldKind::Int:
        // Compared as 64 bits before the cast, so 3000000000 is refused and not cut to fit. A
        // number with a fraction part, even 1.0, is no integer here.
        if (v.is_number_integer() && v.get<long long>() >= std::numeric_limits<int>::min() &&
            v.get<long long>() <= std::numeric_limits<int>::max()) {
          *static_cast<int*>(storage) = static_cast<int>(v.get<long long>());
        } else {
          expected("a 32-bit integer");
        }
        break;
      case FieldKind::Float:
        if (v.is_number()) {
          *static_cast<float*>(storage) = v.get<float>();
        } else {
          expected("a number");
        }
        break;
      case FieldKind::Double:
        if (v.is_number()) {
          *static_cast<double*>(storage) = v.get<double>();
        } else {
          expected("a number");
        }
        break;
      case FieldKind::String:
        if (v.is_string()) {
          *static_cast<std::string*>(storage) = v.get<std::string>();
        } else {
          expected("a string");
        }
        break;
      case FieldKind::Vec2:
        ReadFloats(where, v, &static_cast<Vec2*>(storage)->x, 2);
        break;
      case FieldKind::Vec3:
        ReadFloats(where, v, &static_cast<Vec3*>(storage)->x, 3);
        break;
      case FieldKind::Vec4:
        ReadColor(where, v, *static_cast<Vec4*>(storage));
        break;
      case FieldKind::Quat:
        ReadRotation(where, v, *static_cast<Quat*>(storage));
        break;
      // Takes a name or its index in enumNames. With three names, 0 to 2 are accepted and 3 leaves
      // `value` at -1, as does an unknown name; the error then lists the names.
      case FieldKind::Enum: {
        int value = -1;
        if (v.is_string()) {
          for (std::size_t i = 0; i < type.enumNames.size(); ++i) {
            if (type.enumNames[i] == v.get<std::string>()) value = static_cast<int>(i);
          }
        } else if (v.is_number_integer() && v.get<long long>() >= 0 &&
                   v.get<long long>() < static_cast<long long>(type.enumNames.size())) {
          value = static_cast<int>(v.get<long long>());
        }
        if (value < 0) {
          std::string names;
          for (const auto& n : type.enumNames) names += (names.empty() ? "" : ", ") + n;
          expected("one of " + names);
        } else {
          type.setEnum(storage, value);
        }
        break;
      }
      case FieldKind::ObjectRef:
      case FieldKind::NodeRef:
      case FieldKind::ComponentRef:
        // Null clears the reference at once. A path has to wait, since its target may come later
        // in the file.
        if (v.is_null()) {
          type.setRef(storage, nullptr);
        } else if (v.is_string()) {
          refs_.push_back({v.get<std::string>(), &type, storage, &holder, where});
        } else {
          expected("a path like \"/Parent/Child\" or null");
        }
        break;
      case FieldKind::Event:
        ReadEvent(where, v, *static_cast<SceneEvent*>(storage), holder);
        break;
      case FieldKind::List:
        if (!v.is_array()) {
          expected("an array");
          break;
        }
        // A value replaces the whole list: elements start from their construction defaults.
        type.resize(storage, 0);
        // The list gets its full length before the first element is read. Growing it one by one
        // could move elements that queued references already point to.
        type.resize(storage, v.size());
        {
          std::string at;  // one buffer for every element's place
          for (std::size_t i = 0; i < v.size(); ++i) {
            at.assign(where).append("[").append(std::to_string(i)).append("]");
            ApplyValue(at, *type.element, v[i], type.at(storage, i), holder);
          }
        }
        break;
      case FieldKind::Record: {
        if (!v.is_object()) {
          expected("an object of " + type.typeName + " fields");
          break;
        }
        // A record is replaced as a whole: a member the value leaves out keeps what reset gave it,
        // not what a prefab had set earlier.
        type.reset(storage);
        std::string at;  // one buffer for every field's place
        for (auto it = v.begin(); it != v.end(); ++it) {
          const RecordField* sub = type.FindField(it.key());
          if (!sub) {
            std::string names;
            for (const auto& f : type.fields) names += (names.empty() ? "" : ", ") + f.name;
            errors.push_back(where + ": unknown field '" + it.key() + "' (" + type.typeName +
                             " has " + names + ")");
            continue;
          }
          at.assign(where).append(".").append(it.key());
          ApplyValue(at, *sub->type, *it, sub->access(storage), holder);
        }
        break;
      }
      case FieldKind::Asset:
        if (!v.is_string()) {
          expected("an asset file name");
          break;
        }
        try {
          // The asset reader has no idea which assets folder this loader serves: hand it a full
          // path.
          type.loadAsset(storage, AssetPath(v.get<std::string>()));
        } catch (const std::exception& e) {
          // Catching here turns a bad asset into one more error in the list; otherwise the
          // exception would end the load and hide the rest.
          errors.push_back(where + ": " + e.what());
        }
        break;
    }
  }

  // Many components of a level name the same few assets: each name is looked up once a load.
  const std::string& AssetPath(const std::string& name) {
    auto found = assetPaths_.find(name);
    if (found == assetPaths_.end()) {
      // The reference returned stays good while more names are added, as a std::map does not move
      // its elements.
      found = assetPaths_.emplace(name, loader_.Resolve(name).string()).first;
    }
    return found->second;
  }

  // Fills an event with calls whose type, action and argument are checked now and whose targets
  // wait for ResolveAll. A bad call is reported and left out, and the others are kept.
  void ReadEvent(const std::string& where, const json& v, SceneEvent& event, SceneObject& holder) {
    if (!v.is_array()) {
      errors.push_back(where +
                       ": expected an array of calls {\"target\", \"type\", \"action\"}, got " +
                       Shown(v));
      return;
    }
    // When an override replaces the event, ApplyFields has already marked the entries pointing
    // into these calls as dropped.
    event.calls.clear();
    event.calls.reserve(v.size());  // pending calls point into this vector
    for (std::size_t i = 0; i < v.size(); ++i) {
      const json& c = v[i];
      const std::string at = where + "[" + std::to_string(i) + "]";
      // The order of the tests matters: `c` is const, and operator[] on a const json needs a key
      // that exists, so each one is preceded by contains().
      if (!c.is_object() || !c.contains("target") || !c["target"].is_string() ||
          !c.contains("type") || !c["type"].is_string() || !c.contains("action") ||
          !c["action"].is_string()) {
        errors.push_back(at +
                         ": a call needs \"target\" (a path), \"type\" and \"action\" strings");
        continue;
      }
      for (auto it = c.begin(); it != c.end(); ++it) {
        if (it.key() != "target" && it.key() != "type" && it.key() != "action" &&
            it.key() != "arg") {
          errors.push_back(at + ": unknown key '" + it.key() + "'");
        }
      }
      SceneCall call;
      call.type = c["type"].get<std::string>();
      call.action = c["action"].get<std::string>();
      ArgKind argKind = ArgKind::None;
      // Actions of the object itself are in a separate table from those of component types. Either
      // way only the action's description is needed here, to know which argument it takes; the
      // target is still just a path.
      if (call.type == kSceneObjectActions) {
        const ObjectActionInfo* builtIn = FindObjectAction(call.type, call.action);
        if (!builtIn) {
          errors.push_back(at + ": SceneObject has no scene action '" + call.action +
                           "' (it has SetActive)");
          continue;
        }
        argKind = builtIn->arg;
      } else {
        const TypeInfo* type = TypeRegistry::Instance().Find(call.type);
        const ActionInfo* action = type ? type->FindAction(call.action) : nullptr;
        if (!type) {
          errors.push_back(at + ": unknown component type '" + call.type + "'");
          continue;
        }
        if (!action) {
          errors.push_back(at + ": " + call.type + " has no scene action '" + call.action + "'");
          continue;
        }
        argKind = action->arg;
      }
      // A missing "arg" and a null one both arrive as null, which is what an action without an
      // argument expects.
      const json arg = c.value("arg", json());
      bool argOk = true;
      switch (argKind) {
        case ArgKind::None:
          argOk = arg.is_null();
          break;
        case ArgKind::Bool:
          argOk = arg.is_boolean();
          if (argOk) call.arg = arg.get<bool>();
          break;
        case ArgKind::Int:
          argOk = arg.is_number_integer();
          if (argOk) call.arg = arg.get<int>();
          break;
        case ArgKind::Float:
          // An integer is accepted too: 3 is stored as 3.0f. The other kinds take no such
          // conversion.
          argOk = arg.is_number();
          if (argOk) call.arg = arg.get<float>();
          break;
        case ArgKind::String:
          argOk = arg.is_string();
          if (argOk) call.arg = arg.get<std::string>();
          break;
      }
      if (!argOk) {
        // Indexed by the value of argKind, so the texts must stay in the order of the enumerators.
        static const char* kArg[] = {"no \"arg\"", "a boolean \"arg\"", "an integer \"arg\"",
                                     "a number \"arg\"", "a string \"arg\""};
        errors.push_back(at + ": " + call.type + "." + call.action + " takes " +
                         kArg[static_cast<int>(argKind)] + ", got " + Shown(arg));
        continue;
      }
      // The call goes into the vector first, because the pending entry takes the address of the
      // stored copy. Each entry adds at most one call, so the reserved space is enough.
      event.calls.push_back(std::move(call));
      calls_.push_back(
          {c["target"].get<std::string>(), &event.calls.back(), &holder, at + ".target"});
    }
  }

  // Applies each "Child/Path:Type" entry to a component of the built instance. An entry that finds
  // no component, or is not an object, is reported and skipped.
  void ApplyOverrides(const std::string& at, const json& overrides, SceneObject& root) {
    if (!overrides.is_object()) {
      errors.push_back(at +
                       ": overrides: expected an object {\"Child/Path:Type\": {field: value}}");
      return;
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
      const std::string& key = it.key();
      const std::string where = at + ": overrides." + key;
      // Split at the last colon: "Arm/Hand:Grip" gives the child "Arm/Hand" and the type "Grip",
      // and ":Grip" gives an empty child path, which means the root.
      const auto colon = key.rfind(':');
      if (colon == std::string::npos) {
        errors.push_back(where + ": the key must be \"Child/Path:Type\" (\":Type\" for the root)");
        continue;
      }
      const std::string childPath = key.substr(0, colon);
      const std::string typeName = key.substr(colon + 1);
      SceneObject* target = childPath.empty() ? &root : nullptr;
      if (!target) {
        if (Node* n = root.node().Find(childPath)) target = &n->sceneObject();
      }
      if (!target) {
        errors.push_back(where + ": the prefab has no child '" + childPath + "'");
        continue;
      }
      const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
      Component* component = type ? type->FindOn(*target) : nullptr;
      if (!component) {
        errors.push_back(where + ": '" + target->Path() + "' has no component '" + typeName + "'");
        continue;
      }
      if (!it->is_object()) {
        errors.push_back(where + ": expected an object of field values, got " + Shown(*it));
        continue;
      }
      // The key's type serves to find the component. Its fields are then looked up on the type
      // registered for the component itself, or on the named one if the registry gives none.
      const TypeInfo* exact = TypeRegistry::Instance().TypeOf(*component);
      // The target is passed as the holder, so a relative path in an override starts from the
      // overridden child and not from the prefab's root.
      ApplyFields(at, exact ? *exact : *type, *it, *component, *target, false);
    }
  }

  // Turns a written path into the object, node or component that a field of `type` takes. On a
  // failed lookup it returns null with the reason in `problem`, and the caller adds the place.
  Object* ResolvePath(const std::string& rawPath, SceneObject& holder, const FieldType& type,
                      std::string& problem) {
    std::string path = rawPath;
    std::string typeName;
    // "../Door:Lock" is split into the path "../Door" and the type "Lock".
    if (const auto colon = path.rfind(':'); colon != std::string::npos) {
      typeName = path.substr(colon + 1);
      path = path.substr(0, colon);
    }
    SceneObject* object = nullptr;
    if (!path.empty() && path.front() == '/') {
      object = scene_.Find(path);
    } else {
      // For "../Door" the first step goes to the parent and the second finds "Door" there. Empty
      // parts and "." stay where they are, so an empty path, as in ":Lock", means the holder
      // itself. A null parent or child ends the walk.
      Node* at = &holder.node();
      std::string_view rest = path;
      while (at && !rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
          at = at->parent();
          continue;
        }
        at = at->Find(part);
      }
      object = at ? &at->sceneObject() : nullptr;
    }
    if (!object) {
      problem = "no object at '" + path + "'";
      return nullptr;
    }
    if (!typeName.empty()) {
      const TypeInfo* named = TypeRegistry::Instance().Find(typeName);
      if (!named) {
        problem = "unknown component type '" + typeName + "' in '" + rawPath + "'";
        return nullptr;
      }
      // A path that names a component fits only a component field; an object or node field takes
      // the path without ":Type".
      if (type.kind != FieldKind::ComponentRef) {
        problem = "'" + rawPath + "' names a component, but the field takes " + type.typeName;
        return nullptr;
      }
      Component* c = named->FindOn(*object);
      if (!c) {
        problem = "'" + object->Path() + "' has no " + typeName;
      } else if (!type.accepts(c)) {
        problem = "'" + rawPath + "' is a " + typeName + ", which the field cannot hold";
        c = nullptr;
      }
      return c;
    }
    switch (type.kind) {
      case FieldKind::ObjectRef:
        return object;
      case FieldKind::NodeRef:
        return &object->node();
      case FieldKind::ComponentRef:
        // With no type in the path, the field's own type picks the component.
        if (Component* c = type.findComponent(*object)) return c;
        problem = "'" + object->Path() + "' has no component of the field's type";
        return nullptr;
      // Entries in refs_ are queued for the three reference kinds above and no others.
      default:
        return nullptr;
    }
  }

  // Run this once the whole tree is built. A path that leads nowhere becomes an error and the
  // remaining ones are still tried.
  void ResolveAll() {
    for (PendingRef& ref : refs_) {
      // More than a saving: the storage of a dropped entry may be gone, for example when its list
      // was resized.
      if (ref.dropped) continue;
      std::string problem;
      Object* found = ResolvePath(ref.path, *ref.holder, *ref.type, problem);
      if (!found) {
        errors.push_back(ref.where + ": " + problem);
        continue;
      }
      ref.type->setRef(ref.storage, found);
    }
    for (PendingCall& call : calls_) {
      if (call.dropped) continue;
      std::string problem;
      // The description of a plain object reference. ResolvePath must answer it with a
      // SceneObject, which the static_cast below relies on.
      static const std::shared_ptr<const FieldType>& objectType =
          FieldTraits<Ref<SceneObject>>::Get();
      Object* found = ResolvePath(call.path, *call.holder, *objectType, problem);
      if (!found) {
        errors.push_back(call.where + ": " + problem);
        continue;
      }
      call.call->target = Ref<SceneObject>(static_cast<SceneObject*>(found));
    }
    // All three belong together: the slots hold indices into the two vectors, so clearing one
    // alone would leave wrong ranges.
    refs_.clear();
    calls_.clear();
    slots_.clear();
  }

 private:
  const SceneLoader& loader_;
  Scene& scene_;
  std::string file_;
  // Entries are only appended until ResolveAll, which keeps the ranges in slots_ right.
  std::vector<PendingRef> refs_;
  std::vector<PendingCall> calls_;
  // Which pending entries belong to which field of which component, for an override to find.
  std::map<std::pair<const Component*, const FieldInfo*>, SlotEntries> slots_;
  std::set<std::string> inProgress_;
  struct PrefabFile {
    std::filesystem::path resolved;
    std::string key;  // `resolved`, lexically normal: one file under any spelling
  };
  std::map<std::string, PrefabFile> prefabKeys_;                // as written in the files: as found
  std::map<std::string, std::string> assetPaths_;               // the same for asset files
  std::map<std::string, std::shared_ptr<const json>> prefabs_;  // once a load; null: unreadable
  std::size_t objectCount_ = 0;
  bool full_ = false;
};

// One error per line with no newline at the end; an empty list gives an empty text.
std::string JoinErrors(const std::vector<std::string>& errors) {
  std::string text;
  for (const auto& e : errors) text += (text.empty() ? "" : "\n") + e;
  return text;
}

}  // namespace

SceneLoader::SceneLoader(std::filesystem::path assetsRoot) : assetsRoot_(std::move(assetsRoot)) {}

// Stores a text under the name of a file. `key` is normalized to match the keys ParseFile uses,
// and `file` only labels errors.
std::shared_ptr<const json> SceneLoader::Parse(const std::filesystem::path& key, std::string text,
                                               const std::string& file) const {
  return ParseKeyed(key.lexically_normal().string(), std::move(text), file);
}

std::shared_ptr<const json> SceneLoader::ParseKeyed(const std::string& key, std::string text,
                                                    const std::string& file) const {
  ParsedText& entry = parsed_[key];
  entry.stamp.reset();  // the text given need not be the file's
  // The same text under the same key gives back the same document without parsing. Callers that
  // still hold an older document keep it alive through their shared_ptr when the entry is
  // replaced.
  if (!entry.doc || entry.text != text) {
    entry.doc = nullptr;  // a text that does not parse leaves nothing behind
    entry.doc = std::make_shared<const json>(ParseJsonText(text, file));
    // Stored after the parse has succeeded. If that throws, `doc` is null and the next call parses
    // again whatever text is kept here.
    entry.text = std::move(text);
  }
  return entry.doc;
}

// Has two shortcuts. A settled, equal stamp saves reading the file at all; failing that, the file
// is read and ParseKeyed still saves the parse when the text is unchanged.
std::shared_ptr<const json> SceneLoader::ParseFile(const std::filesystem::path& resolved,
                                                   const std::string& key,
                                                   const std::string& file) const {
  // Taken before the read: if the file changes in between, the stored stamp is the older one and a
  // later stamp will not match it. The other way round, old text could be kept under a new stamp.
  const std::optional<FileStamp> stamp = StampFile(resolved);
  if (stamp) {
    if (auto known = parsed_.find(key); known != parsed_.end() && known->second.doc &&
                                        known->second.stamp &&
                                        stamp->Vouches(*known->second.stamp)) {
      return known->second.doc;
    }
  }
  std::shared_ptr<const json> doc = ParseKeyed(key, ReadTextFile(resolved), file);
  // Must follow ParseKeyed, which clears the stamp. One that is not settled is stored too, but
  // Vouches refuses it, so the next load reads the file again.
  parsed_[key].stamp = stamp;
  return doc;
}

// An absolute path, or one that exists from the working directory, is used as it is; anything else
// is placed under the assets folder without checking that it exists there, and reading it reports
// a missing file.
std::filesystem::path SceneLoader::Resolve(const std::string& path) const {
  std::filesystem::path p(path);
  std::error_code ec;  // a name too long to look up is not found here; reading it says why
  if (p.is_absolute() || std::filesystem::exists(p, ec)) return p;
  return assetsRoot_ / p;
}

std::unique_ptr<Scene> SceneLoader::Load(const std::string& path, int buildIndex) {
  return Build(path, buildIndex, nullptr);
}

// `name` stands in for the path: it labels the errors and gives the scene its name unless the text
// has one.
std::unique_ptr<Scene> SceneLoader::LoadText(const std::string& text, const std::string& name,
                                             int buildIndex) {
  return Build(name, buildIndex, &text);
}

namespace {

// Anything but a SceneLoadError escaping a load (a component's constructor, the file system) is
// still a load error of the file, so callers need to catch only the one kind.
template <class F>
decltype(auto) GuardLoad(const std::string& file, F&& build) {
  try {
    // The decltype(auto) return type passes on exactly what `build` returns, so InstantiatePrefab
    // gets a reference to the built object and not a copy.
    return build();
  } catch (const SceneLoadError&) {
    // Passed through untouched, since the handler below would fold its list of errors into a
    // single one.
    throw;
  } catch (const std::exception& e) {
    const std::string message = file + ": " + e.what();
    throw SceneLoadError(message, {message});
  }
}

}  // namespace

std::unique_ptr<Scene> SceneLoader::Build(const std::string& path, int buildIndex,
                                          const std::string* text) {
  return GuardLoad(path, [&] {
    // The name starts as the file name without folder and extension, "Arena" for
    // "levels/Arena.json"; a "name" in the document replaces it below.
    auto scene =
        std::make_unique<Scene>(std::filesystem::path(path).stem().string(), path, buildIndex);
    Builder builder(*this, *scene, path);
    const std::shared_ptr<const json> read = text ? nullptr : builder.ReadJson(path, path);
    const json parsed = text ? builder.ParseJson(path, *text) : json();
    // Just one of the two was filled. Binding a reference avoids copying the shared document, and
    // `read` keeps it alive while the scene is built.
    const json& doc = read ? *read : parsed;
    // After a failed read `doc` is null, and building from it would add a misleading error about
    // the shape of the file.
    if (builder.errors.empty()) {
      if (doc.is_object() && doc.contains("name") && doc["name"].is_string()) {
        scene->SetName(doc["name"].get<std::string>());
      }
      builder.BuildScene(path, doc);
      // Runs even if building found errors, so bad paths are reported in the same go. Some may
      // only follow from an object that could not be made.
      builder.ResolveAll();
    }
    if (!builder.errors.empty()) {
      throw SceneLoadError(JoinErrors(builder.errors), builder.errors);
    }
    return scene;
  });
}

// Loads the scene only to check it, and reports a SceneLoadError in the result instead of throwing
// it. The hooks need a complete scene, so they run only after a successful load.
SceneLoader::Report SceneLoader::Validate(const std::string& path) {
  Report report;
  std::unique_ptr<Scene> scene;
  try {
    scene = Load(path, -1);
  } catch (const SceneLoadError& e) {
    // Falls back to the message when the exception carries no list, so a failed load does not look
    // like a clean report.
    report.errors = e.errors().empty() ? std::vector<std::string>{e.what()} : e.errors();
    return report;
  }
  for (const auto& hook : Hooks()) {
    try {
      hook(*scene, path, report.warnings);
    } catch (const std::exception& e) {
      // A hook that throws counts as an error, and the hooks after it still run.
      report.errors.push_back(path + ": a validation check failed: " + e.what());
    }
  }
  return report;
}

// The list is shared by every SceneLoader in the process, and hooks run in the order they were
// added.
void SceneLoader::AddValidationHook(ValidationHook hook) {
  Hooks().push_back(std::move(hook));
}

// The file holds a single object entry, not a scene with "objects". Any failure throws before the
// active scene is touched by the graft.
SceneObject& SceneLoader::InstantiatePrefab(const std::string& path, Node* parent) {
  Scene& active = SceneManager::GetActiveScene();
  // Built into a scratch scene so nothing wakes before every field and reference is set.
  Scene scratch("prefab", path, -1);
  SceneObject& root = GuardLoad(path, [&]() -> SceneObject& {
    Builder builder(*this, scratch, path);
    const std::shared_ptr<const json> doc = builder.ReadJson(path, path);
    SceneObject* built = nullptr;
    if (builder.errors.empty() && doc) {
      built = builder.BuildObject(path, *doc, nullptr, "", 0);
      // Paths are looked up in the scratch scene, so one starting with '/' reaches the prefab's
      // own objects and not those of the active scene.
      builder.ResolveAll();
    }
    if (!builder.errors.empty() || !built) {
      throw SceneLoadError(JoinErrors(builder.errors), builder.errors);
    }
    return *built;
  });
  // `root` lives in the scratch scene, which is destroyed on return, so the graft has to happen
  // here.
  return active.Graft(scratch, root, parent);
}

// Gives the scene paths in the order listed. Malformed JSON leaves as the JsonTextError that
// ParseJsonText throws; the other failures become a runtime_error naming the list file.
std::vector<std::string> ReadBuildList(const std::filesystem::path& file) {
  std::string text;
  try {
    text = ReadTextFile(file);
  } catch (const FileReadError& e) {
    throw std::runtime_error(file.string() + ": cannot read the build list: " + e.reason);
  }
  const json doc = ParseJsonText(text, file.string());
  if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
    throw std::runtime_error(file.string() + ": expected {\"scenes\": [\"file.json\", ...]}");
  }
  std::vector<std::string> scenes;
  for (const json& s : doc["scenes"]) {
    if (!s.is_string()) throw std::runtime_error(file.string() + ": scenes: expected file names");
    // Names are relative to the folder of the list: "a.json" in "build/list.json" becomes
    // "build/a.json".
    scenes.push_back((file.parent_path() / s.get<std::string>()).string());
  }
  if (scenes.empty()) throw std::runtime_error(file.string() + ": the build list is empty");
  return scenes;
}

// The match is exact, including case, and an unknown name gives -1, which the caller reports.
// Layers without a name here, such as 3, can still be given as a number.
int LayerFromName(const std::string& name) {
  static const std::map<std::string, int> kLayers = {
      {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5},
      {"Player", 8},  {"Ball", 9},          {"Ragdoll", 10},       {"Goal", 11}};
  auto it = kLayers.find(name);
  return it == kLayers.end() ? -1 : it->second;
}

}  // namespace engine
