#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/prediction.h"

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

// What a person sees of the catch while time stands still: the line of spheres and the drag
// handles, where the scene's camera puts them on screen.
struct CatchView {
  struct Handle {
    engine::Ref<Project::Scripts::MovableOnMouse> handle;
    engine::Vec2 at{0.0f};
  };
  std::vector<engine::Vec2> line;  // spheres in front of the camera
  std::vector<Handle> handles;
  bool green = false;
};

bool LooksGreen(const engine::Color& c) {
  return c.y - std::max(c.x, c.z) > 0.2f;
}

CatchView Look() {
  CatchView view;
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) return view;
  auto project = [&](const engine::Vec3& world, engine::Vec2& out) {
    const engine::Vec3 p = camera->WorldToScreenPoint(world);
    out = engine::Vec2(p.x, p.y);
    return p.z > 0.0f;
  };
  for (auto* sphere : engine::FindObjectsOfType<Project::Scripts::PredictionObject>()) {
    engine::Vec2 at;
    if (!project(sphere->node().position(), at)) continue;
    view.line.push_back(at);
    if (const auto* r = sphere->GetComponent<engine::MeshRenderer>(); r && r->material) {
      view.green = view.green || LooksGreen(r->material->color() * r->color);
    }
  }
  for (auto* handle : engine::FindObjectsOfType<Project::Scripts::MovableOnMouse>()) {
    engine::Vec2 at;
    if (project(handle->node().position(), at)) {
      view.handles.push_back({engine::Ref<Project::Scripts::MovableOnMouse>(handle), at});
    }
  }
  return view;
}

float DistanceToLine(const CatchView& view, engine::Vec2 at) {
  float best = std::numeric_limits<float>::infinity();
  for (const engine::Vec2& p : view.line) best = std::min(best, glm::distance(p, at));
  return best;
}

class Bot {
 public:
  Bot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
      std::ostream& out)
      : engine_(engine), input_(input), watch_(options.watch), out_(out) {}

  void Step() {
    engine_.Step();
    Remember({});
  }
  void Remember(std::string_view moment) {
    if (watch_) watch_(moment);
  }

  // Runs frames until `ready` returns true; false when patience runs out.
  template <class F>
  bool FramesUntil(F&& ready) {
    for (int i = 0; i < kPatienceFrames; ++i) {
      if (ready()) return true;
      Step();
    }
    return ready();
  }

  void Tap(engine::Vec2 at) {
    input_.Tap(at);
    // The press, then the release: a click.
    Step();
    Step();
  }

  bool Stuck(const std::string& waitingFor) {
    const engine::Scene* scene = engine_.activeScene();
    out_ << "bot: stuck waiting for " << waitingFor << " in scene '"
         << (scene ? scene->name() : std::string("none")) << "'\n";
    return false;
  }

  // Where the pressed handle shows now, or nothing once it is gone.
  std::optional<engine::Vec2> HandleOnScreen(
      const engine::Ref<Project::Scripts::MovableOnMouse>& h) {
    const engine::Camera* camera = engine::Camera::main();
    if (!h || !camera) return std::nullopt;
    const engine::Vec3 p = camera->WorldToScreenPoint(h->node().position());
    return engine::Vec2(p.x, p.y);
  }

  // Moves the held finger so the handle's picture comes to `goal`, a few small moves a frame, as
  // a person does: it watches how far the handle goes for how far the finger goes (the drag need
  // not follow the finger one to one) and corrects. Stops early when `done` says so.
  template <class F>
  bool DragHandleTo(const engine::Ref<Project::Scripts::MovableOnMouse>& handle, engine::Vec2 goal,
                    F&& done) {
    constexpr int kFrames = 120;
    constexpr int kMovesPerFrame = 4;
    constexpr float kMaxStep = 24.0f;  // pixels of finger travel a frame
    const engine::Vec2 screen(static_cast<float>(engine_.screenWidth()),
                              static_cast<float>(engine_.screenHeight()));
    for (int frame = 0; frame < kFrames; ++frame) {
      if (done()) return true;
      const auto before = HandleOnScreen(handle);
      if (!before) return false;
      const engine::Vec2 error = goal - *before;
      if (glm::length(error) < 1.5f) return done();
      engine::Vec2 step = error * 0.7f / response_;
      if (glm::length(step) > kMaxStep) step *= kMaxStep / glm::length(step);
      const engine::Vec2 from = finger_;
      finger_ = glm::clamp(finger_ + step, engine::Vec2(0.0f), screen - 1.0f);
      for (int i = 1; i <= kMovesPerFrame; ++i) {
        input_.PointerMove(from + (finger_ - from) * (static_cast<float>(i) / kMovesPerFrame));
      }
      Step();
      const auto after = HandleOnScreen(handle);
      if (!after) return false;
      const engine::Vec2 moved = *after - *before;
      const engine::Vec2 pushed = finger_ - from;
      for (int axis = 0; axis < 2; ++axis) {
        if (std::abs(pushed[axis]) > 0.5f && moved[axis] * pushed[axis] > 0.0f) {
          const float seen = std::clamp(moved[axis] / pushed[axis], 0.05f, 50.0f);
          response_[axis] = 0.5f * response_[axis] + 0.5f * seen;
        }
      }
    }
    return done();
  }

  // The freeze of a real level: press the handle nearest the line, drag it until the line turns
  // green, and (to lose on purpose) back out again; let go and press CONTINUE.
  bool PlayCatch(bool lose) {
    CatchView view;
    if (!FramesUntil([&] {
          view = Look();
          return !view.handles.empty() && view.line.size() >= 2;
        })) {
      return Stuck("the drag handles and the ball's line");
    }
    const auto nearest = std::min_element(
        view.handles.begin(), view.handles.end(), [&](const auto& a, const auto& b) {
          return DistanceToLine(view, a.at) < DistanceToLine(view, b.at);
        });
    const auto handle = nearest->handle;
    const engine::Vec2 start = nearest->at;
    Remember("freeze");
    finger_ = start;
    response_ = engine::Vec2(1.0f);
    input_.PointerDown(finger_);
    Step();

    // The spheres nearest the hand on screen first; the nearest may lie deeper than the hand.
    std::vector<engine::Vec2> goals = view.line;
    std::sort(goals.begin(), goals.end(), [&](engine::Vec2 a, engine::Vec2 b) {
      return glm::distance(a, start) < glm::distance(b, start);
    });
    const auto green = [] { return Look().green; };
    bool crossed = false;
    for (std::size_t i = 0; i < goals.size() && i < 8 && !crossed; ++i) {
      crossed = DragHandleTo(handle, goals[i], green);
    }
    if (!crossed) {
      input_.PointerUp(finger_);
      Step();
      return Stuck("the hand to cross the ball's line");
    }
    Remember("green");
    if (lose) {
      // Out of the line again, back where the hand was.
      DragHandleTo(handle, start, [] { return false; });
      if (Look().green) return Stuck("the hand to leave the ball's line");
    }
    input_.PointerUp(finger_);
    Step();

    std::optional<SeenButton> go;
    if (!FramesUntil([&] { return (go = FindButton("CONTINUE")).has_value(); })) {
      return Stuck("the CONTINUE button");
    }
    Tap(go->center);
    return true;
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
    Remember("start");
    // Anywhere starts the level; the middle of the screen holds no button.
    Tap({engine_.screenWidth() / 2.0f, engine_.screenHeight() / 2.0f});

    // A placeholder level offers WIN and FAIL; a real one pauses the ball's flight for the drag.
    const std::string choice = lose ? "FAIL" : "WIN";
    std::optional<SeenButton> play;
    bool freeze = false;
    if (!FramesUntil([&] {
          play = FindButton(choice);
          freeze = !Look().handles.empty();
          return play.has_value() || freeze;
        })) {
      return Stuck("the " + choice + " button or the drag handles");
    }
    if (play) {
      Tap(play->center);
    } else if (!PlayCatch(lose)) {
      return false;
    }

    std::optional<SeenButton> result;
    if (!FramesUntil([&] {
          result = FindButton("NEXT");
          if (!result) result = FindButton("REPLAY");
          return result.has_value();
        })) {
      return Stuck("the result screen");
    }
    const bool won = result->caption == "NEXT";
    Remember("result");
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
  const std::function<void(std::string_view)>& watch_;
  std::ostream& out_;
  int won_ = 0;
  int lost_ = 0;
  // The finger during a drag, and how many pixels the handle moved per pixel of it, per axis.
  engine::Vec2 finger_{0.0f};
  engine::Vec2 response_{1.0f};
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
  Bot bot(engine, input, options, out);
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
