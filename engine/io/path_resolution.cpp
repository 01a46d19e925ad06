// What the names in a scene file point to: file names to files under the assets folder, and
// reference paths ("/Root/Child", "../Sibling", "Child:Type") to the objects, nodes and
// components they name, once every object of the load exists.
#include "engine/core/type_registry.h"
#include "engine/io/file_stamp.h"
#include "engine/io/scene_builder.h"
#include "engine/io/scene_loader.h"

namespace engine {

namespace {

// A name too long to look up is not found here; reading it says why. Within a load each place
// is looked up once, and the stamp its file is then read with comes from the same look-up.
bool Exists(const std::filesystem::path& p) {
  return PathExists(p);
}

}  // namespace

std::filesystem::path SceneLoader::ResolveScene(const std::string& path) const {
  std::filesystem::path p(path);
  if (p.is_absolute() || Exists(p)) return p;
  return assetsRoot_ / p;
}

std::filesystem::path SceneLoader::Resolve(const std::string& path,
                                           const std::filesystem::path& levelFile) const {
  std::filesystem::path p(path);
  if (p.is_absolute()) return p;
  std::filesystem::path underAssets = assetsRoot_ / p;
  if (Exists(underAssets) || levelFile.empty()) return underAssets;
  std::filesystem::path beside = levelFile.parent_path() / p;
  // Not found in either place: the error names the assets folder, where shipped files live.
  return Exists(beside) ? beside : underAssets;
}

namespace loader_detail {

const std::string& SceneBuilder::AssetPath(const std::string& name) {
  auto found = assetPaths_.find(name);
  if (found == assetPaths_.end()) {
    found = assetPaths_.emplace(name, loader_.Resolve(name, levelFile_).string()).first;
  }
  return found->second;
}

Object* SceneBuilder::ResolvePath(const std::string& rawPath, SceneObject& holder,
                                  const FieldType& type, std::string& problem) {
  std::string path = rawPath;
  std::string typeName;
  if (const auto colon = path.rfind(':'); colon != std::string::npos) {
    typeName = path.substr(colon + 1);
    path = path.substr(0, colon);
  }
  SceneObject* object = nullptr;
  if (!path.empty() && path.front() == '/') {
    object = scene_.Find(path);
  } else {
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
      if (Component* c = type.findComponent(*object)) return c;
      problem = "'" + object->Path() + "' has no component of the field's type";
      return nullptr;
    default:
      return nullptr;
  }
}

void SceneBuilder::ResolveAll() {
  for (PendingRef& ref : refs_) {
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
    static const std::shared_ptr<const FieldType>& objectType =
        FieldTraits<Ref<SceneObject>>::Get();
    Object* found = ResolvePath(call.path, *call.holder, *objectType, problem);
    if (!found) {
      errors.push_back(call.where + ": " + problem);
      continue;
    }
    call.call->target = Ref<SceneObject>(static_cast<SceneObject*>(found));
  }
  refs_.clear();
  calls_.clear();
  slots_.clear();
}

}  // namespace loader_detail

}  // namespace engine
