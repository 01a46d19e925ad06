#include "app/bot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace app {

namespace {

// A bot that sees nothing to do for this long (game frames) gives up.
constexpr int kPatienceFrames = 60 * 30;

// A button a person could tap now: shown, interactable, with its caption and where it is.
struct SeenButton {
  std::string caption;
  engine::Vec2 center{0.0f};
};

std::string Caption(const engine::Button& button) {
  if (const auto* text = button.GetComponentInChildren<engine::Text>()) return text->text;
  return {};
}

std::vector<SeenButton> VisibleButtons() {
  std::vector<SeenButton> seen;
  for (engine::Button* button : engine::FindObjectsOfType<engine::Button>()) {
    if (!button->IsActive() || !button->IsInteractable()) continue;
    auto* rect = button->GetComponent<engine::RectTransform>();
    auto* canvas = button->GetComponentInParent<engine::Canvas>();
    if (!rect || !canvas) continue;
    canvas->Layout();
    seen.push_back({Caption(*button), rect->ScreenRect().center()});
  }
  return seen;
}

std::optional<SeenButton> FindButton(const std::string& caption) {
  for (const SeenButton& b : VisibleButtons()) {
    if (b.caption == caption) return b;
  }
  return std::nullopt;
}

bool TextShown(const std::string& wanted) {
  for (const engine::Text* text : engine::FindObjectsOfType<engine::Text>()) {
    if (text->text == wanted && text->isActiveAndEnabled()) return true;
  }
  return false;
}

// The level number on screen ("LEVEL 3"), if any.
std::optional<int> ShownLevelNumber() {
  const std::string prefix = "LEVEL ";
  for (const engine::Text* text : engine::FindObjectsOfType<engine::Text>()) {
    if (!text->isActiveAndEnabled() || text->text.rfind(prefix, 0) != 0) continue;
    try {
      return std::stoi(text->text.substr(prefix.size()));
    } catch (const std::exception&) {
      // Not a number: some other text starting with the word.
    }
  }
  return std::nullopt;
}

// Something of the current scene that reads empty once the scene has been replaced.
engine::Ref<engine::SceneObject> SceneMarker(engine::Engine& engine) {
  engine::Scene* scene = engine.activeScene();
  if (!scene || scene->roots().empty()) return {};
  return engine::Ref<engine::SceneObject>(&scene->roots().front()->sceneObject());
}

class Bot {
 public:
  Bot(engine::Engine& engine, engine::ScriptedInput& input, std::ostream& out)
      : engine_(engine), input_(input), out_(out) {}

  // Runs frames until `ready` returns true; false when patience runs out.
  template <class F>
  bool FramesUntil(F&& ready) {
    for (int i = 0; i < kPatienceFrames; ++i) {
      if (ready()) return true;
      engine_.Step();
    }
    return ready();
  }

  void Tap(engine::Vec2 at) {
    input_.Tap(at);
    // The press, then the release: a click.
    engine_.Step();
    engine_.Step();
  }

  bool Stuck(const std::string& waitingFor) {
    const engine::Scene* scene = engine_.activeScene();
    out_ << "bot: stuck waiting for " << waitingFor << " in scene '"
         << (scene ? scene->name() : std::string("none")) << "'\n";
    return false;
  }

  // One level, from its load to the load of the next scene.
  bool PlayLevel(int played, bool lose) {
    if (!FramesUntil([&] {
          const engine::Scene* s = engine_.activeScene();
          return s && s->buildIndex() > 0;
        })) {
      return Stuck("a level");
    }
    const int buildIndex = engine_.activeScene()->buildIndex();
    const auto marker = SceneMarker(engine_);

    if (!FramesUntil([] { return TextShown("TAP TO START"); })) return Stuck("the start prompt");
    const int levelNumber = ShownLevelNumber().value_or(played);
    // Anywhere starts the level; the middle of the screen holds no button.
    Tap({engine_.screenWidth() / 2.0f, engine_.screenHeight() / 2.0f});

    const std::string choice = lose ? "FAIL" : "WIN";
    std::optional<SeenButton> play;
    if (!FramesUntil([&] { return (play = FindButton(choice)).has_value(); })) {
      return Stuck("the " + choice + " button");
    }
    Tap(play->center);

    std::optional<SeenButton> result;
    if (!FramesUntil([&] {
          result = FindButton("NEXT");
          if (!result) result = FindButton("REPLAY");
          return result.has_value();
        })) {
      return Stuck("the result screen");
    }
    const bool won = result->caption == "NEXT";
    Tap(result->center);
    if (!FramesUntil([&] { return !marker; })) return Stuck("the next scene");

    out_ << "level " << levelNumber << " (build index " << buildIndex
         << "): " << (won ? "won" : "lost") << " \u2014 money "
         << engine::Preferences::GetInt("PlayerMoney", 0) << ", next CurrentScene "
         << engine::Preferences::GetInt("CurrentScene", 1) << "\n";
    (won ? won_ : lost_) += 1;
    return true;
  }

  int won() const { return won_; }
  int lost() const { return lost_; }

 private:
  engine::Engine& engine_;
  engine::ScriptedInput& input_;
  std::ostream& out_;
  int won_ = 0;
  int lost_ = 0;
};

}  // namespace

int RunBot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
           std::ostream& out) {
  // The SDK stand-ins write beside the preferences when the app named no data folder.
  if (engine::DataFolder().empty()) {
    if (auto* file = dynamic_cast<engine::FilePreferences*>(&engine::Preferences::Store())) {
      engine::SetDataFolder(file->file().parent_path());
    }
  }
  engine.SetInputSource(&input);
  Bot bot(engine, input, out);
  bool ok = true;
  for (int i = 1; i <= options.levels && ok; ++i) {
    ok = bot.PlayLevel(i, options.loseEvery > 0 && i % options.loseEvery == 0);
  }
  out << "bot: " << (bot.won() + bot.lost()) << " of " << options.levels << " levels played, "
      << bot.won() << " won, " << bot.lost() << " lost; money "
      << engine::Preferences::GetInt("PlayerMoney", 0) << ", CurrentScene "
      << engine::Preferences::GetInt("CurrentScene", 1) << ", TotalFinishedScenes "
      << engine::Preferences::GetInt("TotalFinishedScenes", 1) << "\n";
  return ok ? 0 : 1;
}

}  // namespace app
