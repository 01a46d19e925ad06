// Values of a scene file into the fields they set: numbers, vectors, rotations and colours,
// enums, lists and records, assets, scene events, and references noted for resolving later.
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/type_registry.h"
#include "engine/io/json_text.h"
#include "engine/io/load_errors.h"
#include "engine/io/scene_builder.h"

namespace engine::loader_detail {

using nlohmann::json;

// Checks every element before writing the first, so a refused array leaves out untouched. Two
// flags separate the failures: for n = 3, [1, "a", 2] gets the message about an array of 3
// numbers, while [1, 1e300, 2] gets the one about the float range. The caller must supply room for
// n consecutive floats.
bool SceneBuilder::ReadFloats(const std::string& where, const json& v, float* out, std::size_t n) {
  if (v.is_array() && v.size() == n) {
    bool ok = true;
    bool fits = true;
    for (std::size_t i = 0; i < n; ++i) {
      ok = ok && v[i].is_number();
      fits = fits && FitsFloat(v[i]);
    }
    if (ok && fits) {
      for (std::size_t i = 0; i < n; ++i) out[i] = v[i].get<float>();
      return true;
    }
    if (ok) {
      errors.push_back(where + ": expected numbers within the float range, got " + Shown(v));
      return false;
    }
  }
  errors.push_back(where + ": expected an array of " + std::to_string(n) + " numbers, got " +
                   Shown(v));
  return false;
}

// The length picks the form: three numbers are euler angles, four a quaternion. On failure q keeps
// its value, and ReadFloats has already reported the reason.
bool SceneBuilder::ReadRotation(const std::string& where, const json& v, Quat& q) {
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    float f[4] = {0, 0, 0, 1};
    if (!ReadFloats(where, v, f, v.size())) return false;
    // The file puts w last but the constructor takes it first, hence f[3] in front. Normalizing
    // lets the file hold a rounded quaternion.
    q = v.size() == 3 ? Euler(f[0], f[1], f[2]) : glm::normalize(Quat(f[3], f[0], f[1], f[2]));
    return true;
  }
  errors.push_back(where + ": expected euler angles [x, y, z] or a quaternion [x, y, z, w], got " +
                   Shown(v));
  return false;
}

bool SceneBuilder::ReadColor(const std::string& where, const json& v, Vec4& out) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Checking all digits here means std::stoi below cannot throw on a bad character.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      float c[4] = {1, 1, 1, 1};
      // Runs once per pair of digits: three times for 7 characters, four for 9. "#ff8000" gives 1,
      // 128 / 255 (about 0.502) and 0, and alpha keeps its starting 1.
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
  // Anything else that is not a string ends here, so an array of the wrong length is told that 4
  // numbers are expected.
  return ReadFloats(where, v, &out.x, 4);
}

// Applies one JSON object to a component, going on past bad keys so that one load reports them
// all. The same field may be set again by a later call, so the references and event calls each
// value leaves pending are tracked per component and field. With allowTypeKey, the "type" key is
// skipped and no earlier value is looked for.
void SceneBuilder::ApplyFields(const std::string& at, const TypeInfo& type, const json& values,
                               Component& component, SceneObject& object, bool allowTypeKey) {
  std::string& where = fieldPlace_;
  for (auto it = values.begin(); it != values.end(); ++it) {
    const std::string& key = it.key();
    if (allowTypeKey && key == "type") continue;
    where.assign(at).append(": ").append(type.name).append(".").append(key);
    // Handled before the field lookup because it goes through SetEnabled; a registered field of
    // the same name would never be reached.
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
    // A later value replaces the earlier one, whose pending entries may point into list elements
    // or calls about to be discarded. They are marked rather than erased, because the other slots
    // hold indices into the same two lists and erasing would shift them.
    if (auto old = allowTypeKey ? slots_.end() : slots_.find(slot); old != slots_.end()) {
      for (auto i = old->second.refsFrom; i < old->second.refsTo; ++i) refs_[i].dropped = true;
      for (auto i = old->second.callsFrom; i < old->second.callsTo; ++i) {
        calls_[i].dropped = true;
      }
      slots_.erase(old);
    }
    // ApplyValue only appends, so the sizes before and after bound what this field added, nested
    // lists and records included. With 10 references pending, a list of three more is kept as the
    // range 10 to 13, end excluded. Fields that add nothing get no slot.
    const SlotEntries before{refs_.size(), 0, calls_.size(), 0};
    ApplyValue(where, *field->type, *it, field->access(component), object);
    if (refs_.size() > before.refsFrom || calls_.size() > before.callsFrom) {
      slots_.emplace(slot,
                     SlotEntries{before.refsFrom, refs_.size(), before.callsFrom, calls_.size()});
    }
  }
}

// Writes one JSON value into raw storage as the field type directs, calling itself for list
// elements and record fields. The storage must really be of the type that type.kind names, as the
// casts check nothing. Mismatches are added to errors instead of thrown, and a plain value of the
// wrong kind leaves the storage as it was.
void SceneBuilder::ApplyValue(const std::string& where, const FieldType& type, const json& v,
                              void* storage, SceneObject& holder) {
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
      // The range is tested on the wide value before narrowing, so 3000000000 is refused instead
      // of wrapping. A number written as 1.0 is refused too, because JSON reads it as floating
      // point.
      if (v.is_number_integer() && v.get<long long>() >= std::numeric_limits<int>::min() &&
          v.get<long long>() <= std::numeric_limits<int>::max()) {
        *static_cast<int*>(storage) = static_cast<int>(v.get<long long>());
      } else {
        expected("a 32-bit integer");
      }
      break;
    case FieldKind::Float:
      if (FitsFloat(v)) {
        *static_cast<float*>(storage) = v.get<float>();
      } else {
        expected(v.is_number() ? "a number within the float range" : "a number");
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
        *static_cast<std::string*>(storage) = v.get_ref<const std::string&>();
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
      // Every Vec4 field is read as a colour, so it also accepts a hex string or three numbers
      // with alpha 1.
      ReadColor(where, v, *static_cast<Vec4*>(storage));
      break;
    case FieldKind::Quat:
      ReadRotation(where, v, *static_cast<Quat*>(storage));
      break;
    case FieldKind::Enum: {
      // Stays -1 unless a name or an in-range index matches. With three names, the second name and
      // the number 1 both give 1, while 3 is refused.
      int value = -1;
      if (v.is_string()) {
        const std::string& name = v.get_ref<const std::string&>();
        for (std::size_t i = 0; i < type.enumNames.size(); ++i) {
          if (type.enumNames[i] == name) value = static_cast<int>(i);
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
      if (v.is_null()) {
        type.setRef(storage, nullptr);
      } else if (v.is_string()) {
        // Null can be set at once, but a path has to wait for resolving. The entry keeps the raw
        // storage address, so the field must not move until then.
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
      // Full size is set before any element is read: pending references and calls keep addresses
      // inside the elements, and growing the list along the way could move them.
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
      // Reset comes after the shape check, so a value that is not an object changes nothing, and
      // before the fields, so those the file omits do not keep an earlier value.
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
      // A failed asset load becomes an error with its place in the file, and the remaining fields
      // are still read.
      try {
        // The asset reader has no idea which assets folder this loader serves: hand it a full
        // path.
        type.loadAsset(storage, AssetPath(v.get_ref<const std::string&>()));
      } catch (const std::exception& e) {
        errors.push_back(where + ": " + e.what());
      }
      break;
  }
}

// Replaces an event's calls with those in the array. Each entry is checked for shape, then for a
// known action, then for a fitting argument; one that fails is reported and left out while the
// rest are kept. Targets are only noted in calls_, with the address of the call they belong to.
void SceneBuilder::ReadEvent(const std::string& where, const json& v, SceneEvent& event,
                             SceneObject& holder) {
  if (!v.is_array()) {
    errors.push_back(
        where + ": expected an array of calls {\"target\", \"type\", \"action\"}, got " + Shown(v));
    return;
  }
  event.calls.clear();
  // The array size is an upper limit, since rejected entries only make the list shorter, so no
  // push_back below reallocates.
  event.calls.reserve(v.size());  // pending calls point into this vector
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& c = v[i];
    const std::string at = where + "[" + std::to_string(i) + "]";
    // Each contains test must come before the [] on the same key: c is const, and indexing a const
    // JSON object with an absent key is undefined.
    if (!c.is_object() || !c.contains("target") || !c["target"].is_string() ||
        !c.contains("type") || !c["type"].is_string() || !c.contains("action") ||
        !c["action"].is_string()) {
      errors.push_back(at + ": a call needs \"target\" (a path), \"type\" and \"action\" strings");
      continue;
    }
    for (auto it = c.begin(); it != c.end(); ++it) {
      // An extra key such as "args" is reported, but the call is still built.
      if (it.key() != "target" && it.key() != "type" && it.key() != "action" && it.key() != "arg") {
        errors.push_back(at + ": unknown key '" + it.key() + "'");
      }
    }
    SceneCall call;
    call.type = c["type"].get<std::string>();
    call.action = c["action"].get<std::string>();
    ArgKind argKind = ArgKind::None;
    // SceneObject's own actions have a separate lookup, so this name is tested before the
    // component registry is asked.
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
      // The type is tested first, since action is null in both cases and the message should name
      // the real cause.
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
    // An absent "arg" becomes null, so an action without an argument accepts either form, and the
    // other kinds refuse both.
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
        argOk = FitsFloat(arg);
        if (argOk) call.arg = arg.get<float>();
        break;
      case ArgKind::String:
        argOk = arg.is_string();
        if (argOk) call.arg = arg.get<std::string>();
        break;
    }
    if (!argOk) {
      // Indexed by the numeric value of ArgKind, so the texts must stay in the enum's order.
      static const char* kArg[] = {"no \"arg\"", "a boolean \"arg\"", "an integer \"arg\"",
                                   "a number \"arg\"", "a string \"arg\""};
      errors.push_back(at + ": " + call.type + "." + call.action + " takes " +
                       kArg[static_cast<int>(argKind)] + ", got " + Shown(arg));
      continue;
    }
    event.calls.push_back(std::move(call));
    // The address is taken after the push, from the element inside the vector; the local call has
    // been moved from and ends with this pass.
    calls_.push_back(
        {c["target"].get<std::string>(), &event.calls.back(), &holder, at + ".target"});
  }
}

}  // namespace engine::loader_detail
