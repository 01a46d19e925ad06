#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/io/file_stamp.h"

namespace engine {

// Reads scene and prefab files (JSON) into scenes, using the type registry.
//
// A scene file: {"name": "Level 1", "objects": [OBJECT...]}. An OBJECT: {"name", "tag", "layer"
// (0..31 or a layer name), "active", "transform": {"position": [x,y,z], "rotation": [ex,ey,ez] in
// degrees or [x,y,z,w], "scale": [x,y,z] or s}, "components": [{"type": "T", "enabled": b,
// FIELD: VALUE...}], "children": [OBJECT...]}, or a prefab instance: {"prefab": "prefabs/x.json",
// any of the keys above to override the prefab root, "overrides": {"Child/Path:Type": {FIELD:
// VALUE}}}. References are paths: "/Root/Child" from the scene root, "Child" or "." or "../Sibling"
// from the object holding the field, with ":Type" to name a component of that object.
class SceneLoader : public ISceneLoader {
 public:
  // Relative file names are looked up under the assets folder.
  explicit SceneLoader(std::filesystem::path assetsRoot);

  std::unique_ptr<Scene> Load(const std::string& path, int buildIndex) override;
  // The same from text in memory; `name` stands for the file in messages.
  std::unique_ptr<Scene> LoadText(const std::string& text, const std::string& name,
                                  int buildIndex = -1);

  // Every error of a file (empty when it loads), and warnings from the validation hooks.
  struct Report {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  Report Validate(const std::string& path);

  // Reads and builds each file once and drops what it built unwoken, so that the files and
  // assets they use are parsed and built before a player waits for them: the first load of a
  // level then costs what any later one does. A file that does not load is passed over; its own
  // load reports why.
  void Warm(const std::vector<std::string>& files);

  // Builds a prefab file into the active scene at run time; it wakes like any new object.
  SceneObject& InstantiatePrefab(const std::string& path, Node* parent = nullptr);

  const std::filesystem::path& assetsRoot() const { return assetsRoot_; }
  // A scene file a caller names (a level on the command line, an entry of the build list): as
  // given when it is there, else under the assets folder.
  std::filesystem::path ResolveScene(const std::string& path) const;
  // A file named inside a scene or prefab file (prefabs, timelines, materials, animations): under
  // the assets folder, else beside `levelFile` (the level being loaded, as found) for a level kept
  // outside it; never the current folder, so a load answers the same wherever it runs.
  std::filesystem::path Resolve(const std::string& path,
                                const std::filesystem::path& levelFile = {}) const;

  // Checks that run on a loaded (not yet woken) scene during validation, for warnings only:
  // the injection container adds "nothing can fill this field" here.
  using ValidationHook = std::function<void(Scene& scene, const std::string& file,
                                            std::vector<std::string>& warnings)>;
  static void AddValidationHook(ValidationHook hook);

  // The parsed document of a file's text; `file` names it in a parse error. Levels share their
  // prefabs and a level is loaded again on every replay, so a text read before is not parsed
  // again: any change to it is parsed afresh.
  std::shared_ptr<const nlohmann::json> Parse(const std::filesystem::path& key, std::string text,
                                              const std::string& file) const;
  // The same for the file at `resolved` (`key`, its lexically normal form, names it in the
  // cache). The file is read again unless its stamp vouches that it is unchanged since the last
  // read; reading errors are ReadTextFile's.
  std::shared_ptr<const nlohmann::json> ParseFile(const std::filesystem::path& resolved,
                                                  const std::string& key,
                                                  const std::string& file) const;
  // The same with the text the document was parsed from, for a reader that wants both (the
  // recorder hashes the bytes of every file of the build, on a thread of its own while the run
  // loads and plays): what it reads, a load then takes from here. Throws as ParseFile does.
  // These three may be called from several threads at once; the rest of the loader is the game
  // thread's.
  struct ParsedFile {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const nlohmann::json> doc;
  };
  ParsedFile ReadFile(const std::filesystem::path& resolved, const std::string& key,
                      const std::string& file) const;

 private:
  std::unique_ptr<Scene> Build(const std::string& path, int buildIndex, const std::string* text);
  // `stamp`, when the text was just read from the file, is kept with the document.
  ParsedFile ParseKeyed(const std::string& key, std::string text, const std::string& file,
                        const std::optional<FileStamp>& stamp) const;

  std::filesystem::path assetsRoot_;
  struct ParsedText {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const nlohmann::json> doc;
    std::optional<FileStamp> stamp;  // taken just before `text` was read from the file
  };
  // Held only to look up or store an entry: a text is read and parsed outside it, so two
  // threads that want the same file both parse it and the later one's entry stands.
  mutable std::mutex parsedMutex_;
  mutable std::map<std::string, ParsedText, std::less<>> parsed_;
};

// Reads the build list, {"scenes": ["first.json", "level_1.json", ...]}, as full paths.
std::vector<std::string> ReadBuildList(const std::filesystem::path& file);

// Layer names scene files may use instead of numbers.
int LayerFromName(const std::string& name);

}  // namespace engine
