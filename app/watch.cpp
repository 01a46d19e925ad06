#include "app/watch.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/input/recording.h"
#include "engine/io/json_text.h"
#include "engine/io/scene_loader.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace app {

namespace {

// Each name once, where it first appears: the walk would pass over its later mentions anyway.
void CollectNames(const nlohmann::json& value, std::vector<std::string>& out,
                  std::set<std::string_view>& listed) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > 5 && text.compare(text.size() - 5, 5, ".json") == 0 &&
        listed.insert(text).second) {
      out.push_back(text);
    }
  } else if (value.is_structured()) {
    for (const auto& item : value) CollectNames(item, out, listed);
  }
}

// Reads a file's names for a walk that keeps what it reads: through the loader's parse cache.
void ReadNames(const engine::SceneLoader& loader, const std::filesystem::path& file,
               SceneFileReads::Read& read) {
  try {
    const engine::SceneLoader::ParsedFile parsed =
        loader.ReadFile(file, file.string(), file.string());
    read.text = parsed.text;
    std::set<std::string_view> listed;  // views into the document, held here
    CollectNames(*parsed.doc, read.names, listed);
  } catch (const engine::JsonTextError&) {
    // Still listed, with the hash of what it holds; the loader says what is wrong with it when
    // the scene loads.
    read.names.clear();
    try {
      read.text = std::make_shared<const std::string>(engine::ReadTextFile(file));
    } catch (const engine::FileReadError&) {
    }
  } catch (const engine::FileReadError&) {
  }
}

}  // namespace

std::vector<std::filesystem::path> SceneFiles(const engine::SceneLoader& loader,
                                              const std::string& scene, SceneFileReads* reads) {
  SceneFileReads once;
  SceneFileReads& memo = reads ? *reads : once;
  std::vector<std::filesystem::path> files;
  std::set<std::filesystem::path> seen;
  const std::filesystem::path level = loader.ResolveScene(scene);
  std::vector<std::filesystem::path> queue{level.lexically_normal()};
  while (!queue.empty()) {
    const std::filesystem::path file = queue.back();
    queue.pop_back();
    if (!seen.insert(file).second) continue;
    files.push_back(file);
    auto [known, fresh] = memo.files.try_emplace(file);
    SceneFileReads::Read& read = known->second;
    if (fresh) ReadNames(loader, file, read);
    for (auto it = read.names.rbegin(); it != read.names.rend(); ++it) {
      auto [named, unseen] = memo.named.try_emplace({level.parent_path(), *it});
      if (unseen) {
        auto path = loader.Resolve(*it, level).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) named->second = std::move(path);
      }
      if (named->second) queue.push_back(*named->second);
    }
  }
  return files;
}

SceneWatcher::~SceneWatcher() = default;

SceneWatcher::Stamp SceneWatcher::StampOf(const std::filesystem::path& file) {
  std::error_code ec;
  Stamp s;
  s.time = std::filesystem::last_write_time(file, ec);
  if (ec) return {};
  s.size = std::filesystem::file_size(file, ec);
  s.exists = !ec;
  return s;
}

void SceneWatcher::WatchScene(const engine::Scene& scene) {
  // A file watched before keeps the stamp it was last seen with: an edit made between a reload
  // and this look is still a change.
  std::vector<std::filesystem::path> files = SceneFiles(*loader_, scene.path());
  std::vector<Stamp> stamps;
  stamps.reserve(files.size());
  for (const auto& file : files) {
    const auto it = std::find(watched_.begin(), watched_.end(), file);
    stamps.push_back(it != watched_.end() ? stamps_[static_cast<std::size_t>(it - watched_.begin())]
                                          : StampOf(file));
  }
  // The same scene again (a reload) still watches what it named before: the file it names
  // may be broken by now, and fixing what it used to name must reload it.
  if (scene.path() == watchedScene_) {
    for (std::size_t i = 0; i < watched_.size(); ++i) {
      if (std::find(files.begin(), files.end(), watched_[i]) != files.end()) continue;
      files.push_back(watched_[i]);
      stamps.push_back(stamps_[i]);
    }
  }
  watchedScene_ = scene.path();
  watched_ = std::move(files);
  stamps_ = std::move(stamps);
}

void SceneWatcher::Render() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextCheck_) return;
  nextCheck_ = now + std::chrono::milliseconds(250);
  CheckNow();
}

void SceneWatcher::CheckNow() {
  const engine::Scene* scene = engine_.activeScene();
  if (!loader_ || !scene || scene->buildIndex() < 0 || scene->path().empty()) return;
  const std::uint64_t starts = engine_.Module<engine::FrameTap>().replaced();
  if (starts != sceneStarts_) {
    // A new scene (a reload, or the game moved on): watch what this one is made of.
    sceneStarts_ = starts;
    WatchScene(*scene);
  }
  bool changed = false;
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    const Stamp now = StampOf(watched_[i]);
    if (now != stamps_[i]) {
      stamps_[i] = now;
      changed = true;
    }
  }
  if (!changed) return;
  try {
    // Loaded here first, so a broken file never costs the running scene.
    loader_->Load(scene->path(), scene->buildIndex());
  } catch (const std::exception& e) {
    // A file the broken one now names is watched too, so fixing it reloads.
    const auto files = SceneFiles(*loader_, scene->path());
    for (const auto& file : files) {
      if (std::find(watched_.begin(), watched_.end(), file) == watched_.end()) {
        watched_.push_back(file);
        stamps_.push_back(StampOf(file));
      }
    }
    ShowError(e.what());
    return;
  }
  error_.reset();
  if (auto* shown = overlay_.Get()) engine_.Destroy(*shown);
  ++reloads_;
  engine::Log::Info("reloading " + scene->path() + ": a file it uses changed");
  engine_.RequestSceneLoad(scene->buildIndex());
}

void SceneWatcher::ShowError(const std::string& message) {
  error_ = message;
  engine::Log::Error("the scene was not reloaded, the last good one runs on: " + message);
  engine::Scene* scene = engine_.activeScene();
  if (!scene) return;
  engine::Text* text = nullptr;
  if (auto* shown = overlay_.Get()) {
    text = shown->GetComponentInChildren<engine::Text>(true);
  } else {
    engine::SceneObject& root = scene->CreateObject("Reload Error");
    auto* rootRect = root.AddComponent<engine::RectTransform>();
    auto* canvas = root.AddComponent<engine::Canvas>();
    canvas->sortingOrder = 32767;
    (void)rootRect;
    engine::SceneObject& label = scene->CreateObject("Message", &root.node());
    label.AddComponent<engine::RectTransform>();
    text = label.AddComponent<engine::Text>();
    text->fontSize = 22;
    text->color = engine::Color(1.0f, 0.25f, 0.2f, 1.0f);
    text->outlineWidth = 2.0f;
    text->raycastTarget = false;
    overlay_ = &root;
  }
  if (!text) return;
  text->SetText("Not reloaded: " + message);
  PlaceClearOfText(*text);
}

void SceneWatcher::PlaceClearOfText(engine::Text& message) {
  // Bands across the screen, from the top, the HUD's row left out: the first that covers no
  // text of the scene, else the one that covers least of it.
  static constexpr float kBands[][2] = {
      {0.62f, 0.87f}, {0.38f, 0.62f}, {0.14f, 0.38f}, {0.87f, 1.0f}, {0.0f, 0.14f}};
  std::vector<engine::Rect> shown;
  for (engine::Text* t : engine::FindObjectsOfType<engine::Text>()) {
    if (t == &message || t->text.empty() || !t->isActiveAndEnabled()) continue;
    if (auto* canvas = t->GetComponentInParent<engine::Canvas>()) canvas->Layout();
    if (auto* r = t->GetComponent<engine::RectTransform>()) shown.push_back(r->ScreenRect());
  }
  auto* rect = message.GetComponent<engine::RectTransform>();
  auto* canvas = message.GetComponentInParent<engine::Canvas>();
  float leastCovered = -1.0f;
  for (const auto& band : kBands) {
    rect->anchorMin = {0.0f, band[0]};
    rect->anchorMax = {1.0f, band[1]};
    rect->anchoredPosition = {0.0f, 0.0f};
    rect->sizeDelta = {-32.0f, -8.0f};
    if (canvas) canvas->Layout();
    const engine::Rect at = rect->ScreenRect();
    float covered = 0.0f;
    for (const engine::Rect& r : shown) {
      const float w = std::min(at.xMax(), r.xMax()) - std::max(at.xMin(), r.xMin());
      const float h = std::min(at.yMax(), r.yMax()) - std::max(at.yMin(), r.yMin());
      if (w > 0.0f && h > 0.0f) covered += w * h;
    }
    if (leastCovered < 0.0f || covered < leastCovered) {
      leastCovered = covered;
      placed_ = {band[0], band[1]};
    }
    if (covered == 0.0f) break;
  }
  rect->anchorMin = {0.0f, placed_[0]};
  rect->anchorMax = {1.0f, placed_[1]};
}

void WatchHook::Started(engine::Engine& engine, engine::SceneLoader& loader) {
  auto& watcher = engine.Module<SceneWatcher>();
  watcher.Attach(loader);
  watcher.CheckNow();
}

}  // namespace app
