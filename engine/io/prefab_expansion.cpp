// Prefab instances: the prefab file read once a load under any spelling of its name, built in
// place of the instance, guarded against including itself; the instance's overrides of its
// parts; and prefabs built into the active scene at run time.
#include <nlohmann/json.hpp>

#include "engine/core/type_registry.h"
#include "engine/io/file_stamp.h"
#include "engine/io/load_errors.h"
#include "engine/io/scene_builder.h"
#include "engine/io/scene_loader.h"

namespace engine {

using nlohmann::json;

namespace loader_detail {

// Turns one instance into objects: the name becomes a key, the key picks the document, and
// BuildObject builds it under `parent`. It calls back here for prefabs nested inside, so the maps
// and `inProgress_` are shared by every level of the nesting. Each failure returns null.
SceneObject* SceneBuilder::ExpandPrefab(const std::string& file, const json& prefab,
                                        const std::string& shown, Node* parent,
                                        const std::string& parentPath, int depth) {
  if (!prefab.is_string()) {
    errors.push_back(file + ": " + shown + ": prefab: expected a file name, got " + Shown(prefab));
    return nullptr;
  }
  const std::string prefabFile = prefab.get<std::string>();
  auto place = [&] { return file + ": " + shown + ": prefab"; };
  // One file under any spelling of its name.
  auto named = prefabKeys_.find(prefabFile);
  // "a.json" and "./a.json" get an entry each, but where both resolve to the same file their keys
  // are equal, and so they share one document and one cycle check.
  if (named == prefabKeys_.end()) {
    std::filesystem::path resolved = loader_.Resolve(prefabFile, levelFile_);
    std::string normal = resolved.lexically_normal().string();
    named =
        prefabKeys_.emplace(prefabFile, PrefabFile{std::move(resolved), std::move(normal)}).first;
  }
  // This reference and `cached` stay good while nested prefabs add entries during BuildObject,
  // because inserting into a std::map moves no element.
  const std::string& key = named->second.key;
  if (inProgress_.count(key)) {
    errors.push_back(place() + ": '" + prefabFile + "' includes itself");
    return nullptr;
  }
  auto cached = prefabs_.find(key);
  if (cached == prefabs_.end()) {
    const std::size_t before = errors.size();
    std::shared_ptr<const json> prefabDoc =
        ReadJson(prefabFile, place() + ": " + prefabFile, named->second.resolved, key);
    // A failed read is kept as null too, so a second instance of the same broken prefab returns
    // null below without a repeated read or error.
    cached = prefabs_.emplace(key, errors.size() == before ? std::move(prefabDoc) : nullptr).first;
  }
  if (!cached->second) return nullptr;
  inProgress_.insert(key);
  // The key is held only while its own contents are built: A inside B inside A is refused, while
  // two A's side by side both expand.
  SceneObject* object = BuildObject(prefabFile, *cached->second, parent, parentPath, depth + 1, 0);
  inProgress_.erase(key);
  return object;
}

// A bad entry is reported and skipped, and the others still apply, so one load lists every faulty
// key.
void SceneBuilder::ApplyOverrides(const std::string& at, const json& overrides, SceneObject& root) {
  if (!overrides.is_object()) {
    errors.push_back(at + ": overrides: expected an object {\"Child/Path:Type\": {field: value}}");
    return;
  }
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    const std::string& key = it.key();
    const std::string where = at + ": overrides." + key;
    // The last colon splits the key: "Turret/Gun:Health" gives child "Turret/Gun" and type
    // "Health", and ":Health" gives an empty child path, meaning the root.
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
    // `type` cannot be null here, since a component was found through it; it serves when TypeOf
    // has no entry for the component.
    const TypeInfo* exact = TypeRegistry::Instance().TypeOf(*component);
    ApplyFields(at, exact ? *exact : *type, *it, *component, *target, false);
  }
}

}  // namespace loader_detail

using loader_detail::GuardLoad;
using loader_detail::JoinErrors;
using loader_detail::SceneBuilder;

SceneObject& SceneLoader::InstantiatePrefab(const std::string& path, Node* parent) {
  Scene& active = SceneManager::GetActiveScene();
  // Built into a scratch scene so nothing wakes before every field and reference is set.
  Scene scratch("prefab", path, -1);
  const LookupScope lookups;
  // The return type is spelled out because a deduced one would drop the reference. The root
  // outlives the builder, as `scratch` is declared outside the lambda.
  SceneObject& root = GuardLoad(path, [&]() -> SceneObject& {
    SceneBuilder builder(*this, scratch, path, Resolve(path));
    const std::shared_ptr<const json> doc = builder.ReadJson(path, path);
    SceneObject* built = nullptr;
    if (builder.errors.empty() && doc) {
      built = builder.BuildObject(path, *doc, nullptr, "", 0, 0);
      // Must run before the graft: a path such as "/Root/Child" is searched in the scratch scene,
      // so it reaches only objects of this prefab.
      builder.ResolveAll();
    }
    if (!builder.errors.empty() || !built) {
      throw SceneLoadError(JoinErrors(builder.errors), builder.errors);
    }
    return *built;
  });
  // Reached only when the build succeeded; a throw above leaves the active scene without any of
  // the prefab's objects.
  return active.Graft(scratch, root, parent);
}

}  // namespace engine
