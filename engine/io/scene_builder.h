#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/type_registry.h"

namespace engine {

class SceneLoader;

// One load of a scene (or of a prefab at run time) into a scene, shared by the loader's files and
// not part of its API. Each part of the work lives in the file named for it: object_building.cpp
// (objects, transforms, components), prefab_expansion.cpp (prefab instances and overrides),
// field_parsing.cpp (field values and events), path_resolution.cpp (asset names and reference
// paths) and parse_cache.cpp (reading a file's document).
namespace loader_detail {

// A reference to resolve once every object exists.
struct PendingRef {
  std::string path;
  const FieldType* type;
  void* storage;
  SceneObject* holder;
  std::string where;
  bool dropped = false;
};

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
  std::size_t refsFrom, refsTo, callsFrom, callsTo;
};

class SceneBuilder {
 public:
  // `file` is the scene (or run-time prefab) being loaded, for limits that concern all of it;
  // `levelFile` is where it was found, beside which a level outside the assets folder keeps
  // files of its own.
  SceneBuilder(const SceneLoader& loader, Scene& scene, std::string file,
               std::filesystem::path levelFile)
      : loader_(loader), scene_(scene), file_(std::move(file)), levelFile_(std::move(levelFile)) {}

  std::vector<std::string> errors;

  // Reads and parses the file being loaded (`file` names it); a problem goes into the errors as
  // "PLACE: PROBLEM" and gives null.
  std::shared_ptr<const nlohmann::json> ReadJson(const std::string& file, const std::string& place);
  // The same for a file already looked up: `key` is `resolved` in lexically normal form.
  std::shared_ptr<const nlohmann::json> ReadJson(const std::string& file, const std::string& place,
                                                 const std::filesystem::path& resolved,
                                                 const std::string& key);
  nlohmann::json ParseJson(const std::string& file, const std::string& text);

  void BuildScene(const std::string& file, const nlohmann::json& doc);
  // `parentPath` is the parent's Path(), carried down rather than walked up for every object;
  // `index` is the object's place in its list, which names it in errors when it has no name.
  SceneObject* BuildObject(const std::string& file, const nlohmann::json& o, Node* parent,
                           const std::string& parentPath, int depth, std::size_t index);

  void ResolveAll();

 private:
  // Makes an object unless the scene is full; the first refusal is the error.
  template <class Place>
  SceneObject* CreateObject(const Place& at, const std::string& name, Node* parent);
  void ApplyTransform(const std::string& at, const nlohmann::json& t, Node& node);
  void BuildComponent(const std::string& at, const nlohmann::json& entry, SceneObject& object);

  // The object an entry {"prefab": FILE, ...} stands for: the prefab's root, built under
  // `parent`; null when the prefab cannot be built (the errors say why, naming the instance by
  // `shown`: its path, or its place in its list when it has no name).
  SceneObject* ExpandPrefab(const std::string& file, const nlohmann::json& prefab,
                            const std::string& shown, Node* parent, const std::string& parentPath,
                            int depth);
  void ApplyOverrides(const std::string& at, const nlohmann::json& overrides, SceneObject& root);

  bool ReadFloats(const std::string& where, const nlohmann::json& v, float* out, std::size_t n);
  bool ReadRotation(const std::string& where, const nlohmann::json& v, Quat& q);
  bool ReadColor(const std::string& where, const nlohmann::json& v, Vec4& out);
  // `allowTypeKey` is set for a component's own entry, which makes the component: none of its
  // fields has a value yet. Otherwise (a prefab override) a field may already have one.
  void ApplyFields(const std::string& at, const TypeInfo& type, const nlohmann::json& values,
                   Component& component, SceneObject& object, bool allowTypeKey);
  void ApplyValue(const std::string& where, const FieldType& type, const nlohmann::json& v,
                  void* storage, SceneObject& holder);
  void ReadEvent(const std::string& where, const nlohmann::json& v, SceneEvent& event,
                 SceneObject& holder);

  // Many components of a level name the same few assets: each name is looked up once a load.
  const std::string& AssetPath(const std::string& name);
  Object* ResolvePath(const std::string& rawPath, SceneObject& holder, const FieldType& type,
                      std::string& problem);

  const SceneLoader& loader_;
  Scene& scene_;
  std::string file_;
  std::filesystem::path levelFile_;
  std::vector<PendingRef> refs_;
  std::vector<PendingCall> calls_;
  std::map<std::pair<const Component*, const FieldInfo*>, SlotEntries> slots_;
  std::set<std::string> inProgress_;
  struct PrefabFile {
    std::filesystem::path resolved;
    std::string key;  // `resolved`, lexically normal: one file under any spelling
  };
  std::map<std::string, PrefabFile> prefabKeys_;   // as written in the files: as found
  std::map<std::string, std::string> assetPaths_;  // the same for asset files
  // Once a load; null: unreadable.
  std::map<std::string, std::shared_ptr<const nlohmann::json>> prefabs_;
  // The place of the field (or transform key) being set, for its messages: one buffer for the
  // whole load, as neither a transform nor a component's fields are read within another's.
  std::string fieldPlace_;
  std::size_t objectCount_ = 0;
  bool full_ = false;
};

}  // namespace loader_detail

}  // namespace engine
