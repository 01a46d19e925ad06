// The loader's entry points: scenes from files or text, validation with its hooks, and the
// build list. What a load does is split by concept: object_building, prefab_expansion,
// field_parsing, path_resolution, parse_cache and load_errors.
#include "engine/io/scene_loader.h"

#include <nlohmann/json.hpp>

#include "engine/io/json_text.h"
#include "engine/io/load_errors.h"
#include "engine/io/scene_builder.h"

namespace engine {

using loader_detail::GuardLoad;
using loader_detail::JoinErrors;
using loader_detail::SceneBuilder;
using nlohmann::json;

namespace {

// One list shared by all loaders, made on the first call, so a hook registered during static
// initialisation finds it ready.
std::vector<SceneLoader::ValidationHook>& Hooks() {
  static std::vector<SceneLoader::ValidationHook> hooks;
  return hooks;
}

}  // namespace

SceneLoader::SceneLoader(std::filesystem::path assetsRoot) : assetsRoot_(std::move(assetsRoot)) {}

std::unique_ptr<Scene> SceneLoader::Load(const std::string& path, int buildIndex) {
  return Build(path, buildIndex, nullptr);
}

std::unique_ptr<Scene> SceneLoader::LoadText(const std::string& text, const std::string& name,
                                             int buildIndex) {
  return Build(name, buildIndex, &text);
}

// A null `text` means the file is read through the parse cache; otherwise the text is parsed
// directly and `path` only names it and places its neighbours. Problems gather in the builder and
// are thrown together, which destroys the half-built scene.
std::unique_ptr<Scene> SceneLoader::Build(const std::string& path, int buildIndex,
                                          const std::string* text) {
  const LookupScope lookups;
  return GuardLoad(path, [&] {
    // "levels/cave.json" starts out named "cave"; a string "name" in the document replaces that
    // below.
    auto scene =
        std::make_unique<Scene>(std::filesystem::path(path).stem().string(), path, buildIndex);
    SceneBuilder builder(*this, *scene, path, ResolveScene(path));
    const std::shared_ptr<const json> read = text ? nullptr : builder.ReadJson(path, path);
    const json parsed = text ? builder.ParseJson(path, *text) : json();
    // After a failed read this is a JSON null, which the check on the errors keeps from being
    // built.
    const json& doc = read ? *read : parsed;
    if (builder.errors.empty()) {
      if (doc.is_object() && doc.contains("name") && doc["name"].is_string()) {
        scene->SetName(doc["name"].get<std::string>());
      }
      builder.BuildScene(path, doc);
      // Runs even if BuildScene reported errors, so unresolved references appear in the same list.
      builder.ResolveAll();
    }
    if (!builder.errors.empty()) {
      throw SceneLoadError(JoinErrors(builder.errors), builder.errors);
    }
    return scene;
  });
}

SceneLoader::Report SceneLoader::Validate(const std::string& path) {
  Report report;
  std::unique_ptr<Scene> scene;
  try {
    scene = Load(path, -1);
  } catch (const SceneLoadError& e) {
    // Falls back to the message when the list is empty, so a failed load still shows as an error.
    report.errors = e.errors().empty() ? std::vector<std::string>{e.what()} : e.errors();
    return report;
  }
  // Hooks see only a scene that loaded completely. One that throws adds an error, and the rest
  // still run.
  for (const auto& hook : Hooks()) {
    try {
      hook(*scene, path, report.warnings);
    } catch (const std::exception& e) {
      report.errors.push_back(path + ": a validation check failed: " + e.what());
    }
  }
  return report;
}

// The scenes are discarded; what stays is the parsed documents of them and their prefabs, which
// later loads reuse while the stamps match. A file that fails to load does not stop the rest.
void SceneLoader::Warm(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    try {
      Load(file, -1);
    } catch (const SceneLoadError&) {
    }
  }
}

void SceneLoader::AddValidationHook(ValidationHook hook) {
  Hooks().push_back(std::move(hook));
}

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
    // Entries are relative to the list's own folder: "a.json" in "cfg/build.json" gives
    // "cfg/a.json", while an absolute entry replaces the folder.
    scenes.push_back((file.parent_path() / s.get<std::string>()).string());
  }
  if (scenes.empty()) throw std::runtime_error(file.string() + ": the build list is empty");
  return scenes;
}

}  // namespace engine
