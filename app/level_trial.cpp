/*
 * Judges whether a level can be won by playing it in a headless engine through scripted input and
 * turning what goes wrong into warnings. JudgeLevel validates the file, works out which throw
 * ranges have two distinct ends, and calls PlayTrial for each seed and each usable corner.
 * PlayTrial puts a TrialWorld around a Trial, because preferences, data folder and app events are
 * process-wide. The Trial taps start, waits for the freeze, drags hands where JudgeFreeze says,
 * presses CONTINUE and reads the result. For a corner, a CornerPin narrows the ranges until the
 * throws are made.
 */
#include "app/level_trial.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/game_setup.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/app_events.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/area_hit.h"
#include "gameplay/dragable_handler.h"
#include "gameplay/enemy.h"
#include "gameplay/level_fairness.h"
#include "gameplay/movable_on_mouse.h"

namespace app {

namespace {

using engine::Vec2;
using engine::Vec3;

// Frames a step of the level may take before the trial gives up on it (20 game seconds).
constexpr int kPatience = 1200;

// Gives the screen centre of the first active, interactable button whose text is exactly
// `caption`. An empty result means that no such button is up at this moment, so Play can poll it
// to learn which screen has come.
std::optional<Vec2> ButtonShown(const std::string& caption) {
  for (engine::Button* b : engine::FindObjectsOfType<engine::Button>()) {
    const auto* text = b->GetComponentInChildren<engine::Text>();
    if (!b->IsActive() || !b->IsInteractable() || !text || text->text != caption) continue;
    // The canvas is laid out first so that the rect read next matches its present state. A
    // matching button must sit under a Canvas and carry a RectTransform.
    b->GetComponentInParent<engine::Canvas>()->Layout();
    return b->GetComponent<engine::RectTransform>()->ScreenRect().center();
  }
  return std::nullopt;
}

// Every enemy's first throw held to one corner of its ranges: its goal shrunk to a point at the
// corner and its path's ranges to one end each, so the enemy's own draws (made as ever, in
// their order) land on the ends. Each is put back once its throws are made.
class CornerPin {
 public:
  // Must run once the level is loaded and before its first step, as only draws not yet made can be
  // pinned. Each bit picks one end: corner 5 (binary 0101) sets kGoalX and kTrajectoryY, so the
  // goal goes to its right and bottom edges, TrajectoryYRandom takes its `y` and TrajectoryXRandom
  // its `x`.
  CornerPin(const std::vector<Project::Scripts::Enemy*>& enemies, unsigned corner) {
    for (auto* enemy : enemies) {
      Held held{enemy, areas_.size(), enemy->TrajectoryXRandom, enemy->TrajectoryYRandom, false,
                {}};
      const Vec2 ry = enemy->TrajectoryYRandom;
      const Vec2 rx = enemy->TrajectoryXRandom;
      const float y = (corner & kTrajectoryY) ? ry.y : ry.x;
      const float x = (corner & kTrajectoryX) ? rx.y : rx.x;
      // Both ends become the same number, so a draw between them has one possible result. The
      // level's own ranges are already kept in `held`.
      enemy->TrajectoryYRandom = Vec2(y);
      enemy->TrajectoryXRandom = Vec2(x);
      std::string goal = "goal centre";
      if (auto* area = enemy->AreaHit.Get()) {
        engine::Node& node = area->node();
        // Enemies may share a goal. It is looked up by node so that it is saved and moved once: a
        // second save would take the shrunk scale and shifted position for the level's own.
        const auto same = std::find_if(areas_.begin(), areas_.end(),
                                       [&](const Area& a) { return a.node == &node; });
        // For a goal not met before, this is areas_.size(), the slot that the push_back below
        // fills.
        held.area = static_cast<std::size_t>(same - areas_.begin());
        const Vec3 half = area->GetAbsVal();
        const Vec3 off((corner & kGoalX) ? half.x : -half.x, (corner & kGoalY) ? half.y : -half.y,
                       0.0f);
        if (same == areas_.end()) {
          areas_.push_back({&node, node.position(), node.localScale()});
          // A ten-thousandth of its size: its draws then move the end by nothing to speak of.
          const Vec3 s = node.localScale();
          node.SetLocalScale(Vec3(s.x * 1e-4f, s.y * 1e-4f, s.z));
          node.SetPosition(areas_.back().position + off);
        }
        goal = "goal " + std::string(off.y > 0 ? "top" : "bottom") + "-" +
               (off.x > 0 ? "right" : "left") + " (x " + Signed(off.x) + ", y " + Signed(off.y) +
               " from its centre)";
      } else {
        held.area = kNoArea;
      }
      held.text = "at the corner of " + enemy->sceneObject().Path() + "'s ranges: " + goal +
                  ", TrajectoryYRandom " + Project::Scripts::Decimal(y) + ", TrajectoryXRandom " +
                  Project::Scripts::Decimal(x);
      held_.push_back(std::move(held));
    }
  }
  CornerPin(const CornerPin&) = delete;
  CornerPin& operator=(const CornerPin&) = delete;

  // Puts back the ranges of each enemy that has thrown, and each goal every enemy aiming at it
  // has thrown at.
  void AfterStep() {
    // An active tween is the sign that the throw has been drawn, so the ranges can go back.
    // `thrown` lets this happen once; later throws of that enemy draw from the full ranges.
    for (Held& h : held_) {
      if (h.thrown || !h.enemy->_tween.IsActive()) continue;
      h.thrown = true;
      h.enemy->TrajectoryXRandom = h.x;
      h.enemy->TrajectoryYRandom = h.y;
    }
    for (std::size_t a = 0; a < areas_.size(); ++a) {
      Area& area = areas_[a];
      if (area.back) continue;
      // Enemies aiming elsewhere count as done, so only those sharing this goal hold it back. If
      // two share it and throw at frames 30 and 90, the first enemy's ranges return after frame 30
      // and the goal after frame 90.
      const bool allThrown = std::all_of(held_.begin(), held_.end(),
                                         [&](const Held& h) { return h.area != a || h.thrown; });
      if (!allThrown) continue;
      area.node->SetLocalScale(area.scale);
      area.node->SetPosition(area.position);
      area.back = true;
    }
  }

  // The corner of the enemy whose path a warning's kind names ("reach|/EnemyLeft"), or of every
  // enemy when it names none.
  std::string Describe(const std::string& kind) const {
    const auto bar = kind.find('|');
    // Takes the text between the first bar and the next, or up to the end when there is no second:
    // in "reach|/EnemyLeft|x" the bars are at 5 and 16, so 10 characters from 6 give "/EnemyLeft".
    // With no bar the name stays empty, and every enemy's text is joined.
    const std::string who = bar == std::string::npos
                                ? std::string()
                                : kind.substr(bar + 1, kind.find('|', bar + 1) - bar - 1);
    std::string all;
    for (const Held& h : held_) {
      if (h.enemy->sceneObject().Path() == who) return h.text;
      all += (all.empty() ? "" : "; ") + h.text;
    }
    return all;
  }

 private:
  // The largest size_t, which no index into areas_ reaches, so an enemy without an AreaHit never
  // holds a goal back in AfterStep.
  static constexpr std::size_t kNoArea = static_cast<std::size_t>(-1);
  static std::string Signed(float v) {
    return (v >= 0.0f ? "+" : "") + Project::Scripts::Decimal(v);
  }
  // A goal's node with the position and scale the level gave it; `back` is set once they are
  // restored.
  struct Area {
    engine::Node* node;
    Vec3 position;
    Vec3 scale;
    bool back = false;
  };
  // What is needed to undo and describe one enemy's pin. `area` is an index, not a pointer,
  // because areas_ may reallocate while it grows. `text` is built when pinning, as the ranges are
  // restored long before a warning needs it.
  struct Held {
    Project::Scripts::Enemy* enemy;
    std::size_t area;
    Vec2 x, y;  // the ranges as the level sets them
    bool thrown = false;
    std::string text;
  };
  std::vector<Area> areas_;
  std::vector<Held> held_;
};

// Drives one play of one level. Members are destroyed in reverse order: pin_, with its raw
// pointers into the scene, goes first, then engine_, and input_ outlives the engine that reads it.
class Trial {
 public:
  // The build list holds this level alone, so scene 0 in Play is the level itself.
  Trial(const std::shared_ptr<engine::SceneLoader>& loader, const std::string& file,
        const TrialOptions& options)
      : file_(file), options_(options) {
    engine::EngineOptions o;
    o.fixedStep = true;
    o.seeded = true;
    o.seed = options.seed;
    o.buildList = {file};
    engine_ = std::make_unique<engine::Engine>(o, loader);
    engine_->SetInputSource(&input_);
  }
  ~Trial() { engine_->SetInputSource(nullptr); }
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;

  // Play returns from several places; the corner's description is added here so that warnings from
  // each of them carry it.
  TrialOutcome Run() {
    TrialOutcome out = Play();
    if (pin_) {
      for (auto& w : out.warnings) w.text += " (" + pin_->Describe(w.kind) + ")";
    }
    return out;
  }

 private:
  // Each stage needs the one before it, so the play ends at the first that fails: a level that
  // never freezes gets the "freeze" warning and no verdict on its hands.
  TrialOutcome Play() {
    TrialOutcome out;
    engine_->LoadFirstScene(0);
    if (options_.corner) {
      pin_.emplace(engine::FindObjectsOfType<Project::Scripts::Enemy>(), *options_.corner);
    }
    auto warn = [&](std::string kind, std::string text) {
      out.warnings.push_back({std::move(kind), file_ + ": " + std::move(text)});
    };
    if (!Until([&] {
          auto* prompt = Find("/Meta/Canvas/TapToStart");
          return prompt && prompt->activeInHierarchy();
        })) {
      warn("start", "no start prompt (/Meta/Canvas/TapToStart): use prefabs/level_meta.json");
      return out;
    }
    Tap(Screen() * 0.5f);
    const auto enemies = engine::FindObjectsOfType<Project::Scripts::Enemy>();
    // Taken before the wait for the freeze, so the figure is there even when the trial stops at
    // that point.
    for (auto* enemy : enemies) out.flightTime = std::max(out.flightTime, enemy->DurationOfBall);
    if (enemies.empty()) {
      warn("enemy", "no Enemy throws in this level");
      return out;
    }
    // Both must hold in the same frame. A pause that comes while some enemy has no ball in flight
    // does not count, and the wait goes on until kPatience runs out.
    out.frozen = Until([&] {
      return engine::Time::timeScale() == 0.0f &&
             std::all_of(enemies.begin(), enemies.end(),
                         [](auto* e) { return e->_tween.IsActive(); });
    });
    if (!out.frozen) {
      warn("freeze",
           "no freeze while every ball is in flight: the EnterSlowMo marker must come "
           "after the throw (_waitBeforeThrow + 0.1 s) and before the shortest flight "
           "ends");
      return out;
    }
    Frames(2);
    // Asked before the first drag, so a green line here cannot be the hand's doing.
    if (Project::Scripts::AnyLineGreen()) {
      warn("green",
           "a line is green before the player touches anything (it passes through the "
           "body): curve the throw away from the character or move the goal aside");
    }
    auto judged = Project::Scripts::JudgeFreeze(file_, Screen());
    for (auto& w : judged.warnings) out.warnings.push_back(std::move(w));

    // The first handler's PowerToDrag serves for every drag, so the level's handlers are expected
    // to share one value.
    const float power =
        engine::FindObjectsOfType<Project::Scripts::DragableHandler>().front()->PowerToDrag;
    for (const auto& block : judged.blocks) {
      if (block.shared) continue;  // the hand is there already
      const Vec3 to = block.at;
      // The offset starts from where the handle is now, after any earlier drags, not from where it
      // stood at the freeze.
      DragHandle(block.handle->sceneObject(), to - block.handle->node().position(), power);
    }
    Frames(2);
    const auto go = ButtonShown("CONTINUE");
    if (!go) {
      // Stays quiet when JudgeFreeze has already warned, so that a named cause is not followed by
      // its consequence.
      if (judged.warnings.empty()) {
        warn("win", "a hand held on every line turns none green, so CONTINUE never shows");
      }
      return out;
    }
    Tap(*go);
    // Keeps three outcomes apart: true for NEXT, false for REPLAY, empty when neither came in
    // time. The last two get different warnings below.
    std::optional<bool> won;
    Until([&] {
      if (ButtonShown("NEXT")) won = true;
      if (ButtonShown("REPLAY")) won = false;
      return won.has_value();
    });
    out.won = won.value_or(false);
    if (!out.won && judged.warnings.empty()) {
      warn("win", won ? "a hand held on every line does not catch every ball"
                      : "no result screen after CONTINUE");
    }
    return out;
  }

  // The waits, taps and drags all advance the game through here, so the pin is checked after each
  // of their frames.
  void Step() {
    engine_->Step();
    if (pin_) pin_->AfterStep();
  }
  void Frames(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }
  // Tests before it steps, so a condition that already holds costs no frame. With kPatience at
  // 1200 it tests at most 1201 times, the last after the final step.
  template <class F>
  bool Until(F&& ready) {
    for (int i = 0; i < kPatience; ++i) {
      if (ready()) return true;
      Step();
    }
    return ready();
  }
  engine::SceneObject* Find(const std::string& path) { return engine_->activeScene()->Find(path); }
  Vec2 Screen() const {
    return {static_cast<float>(engine_->screenWidth()),
            static_cast<float>(engine_->screenHeight())};
  }
  static Vec2 OnScreen(const Vec3& world) {
    const Vec3 p = engine::Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  void Tap(Vec2 at) {
    input_.Tap(at);
    Frames(2);
  }
  // Presses the handle, drags it by `world` (x and y) through the drag's own scale, lets go.
  void DragHandle(const engine::SceneObject& handle, Vec3 world, float power) {
    const Vec2 press = OnScreen(handle.node().position());
    // Turns a world offset into pixels, using the screen's width for both axes. With a width of
    // 1000 and a power of 10, moving 0.6 units takes 0.6 * 1000 / 10 = 60 pixels.
    const Vec2 by(world.x * Screen().x / power, world.y * Screen().y / power);
    input_.PointerDown(press);
    Step();
    // Twelve equal moves, a frame for each: a 60 pixel drag goes 5 pixels at a time. The twelfth
    // lands exactly on the end, so the release adds no movement.
    for (int i = 1; i <= 12; ++i) {
      input_.PointerMove(press + by * (static_cast<float>(i) / 12.0f));
      Step();
    }
    input_.PointerUp(press + by);
    Step();
  }

  std::string file_;
  TrialOptions options_;
  engine::ScriptedInput input_;
  std::unique_ptr<engine::Engine> engine_;
  std::optional<CornerPin> pin_;
};

}  // namespace

// These settings belong to the process, so two worlds must not overlap: the second would replace
// the first's, and whichever went first would clear the other's.
TrialWorld::TrialWorld() {
  engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
  engine::SetDataFolder(scratch_.path());
  engine::AppEvents::Use(nullptr);
}

// The body runs before scratch_ is destroyed, so the data folder is unset while the scratch
// folder's owner still exists.
TrialWorld::~TrialWorld() {
  engine::Preferences::Use(nullptr);
  engine::SetDataFolder({});
}

TrialOutcome PlayTrial(const std::shared_ptr<engine::SceneLoader>& loader, const std::string& file,
                       const TrialOptions& options) {
  TrialWorld world;
  Trial trial(loader, file, options);
  return trial.Run();
}

engine::SceneLoader::Report JudgeLevel(const std::shared_ptr<engine::SceneLoader>& loader,
                                       const std::string& file) {
  engine::SceneLoader::Report report = loader->Validate(file);
  if (!report.errors.empty()) return report;
  // Collects a CornerEnd bit for each range that is a real one for at least one enemy. The scene
  // loaded to find out lives only in the block below and is gone before the first trial.
  unsigned ranges = 0;
  {
    // The setup checks ran among the loader's hooks; asked again here only for whether the
    // level is safe to play.
    std::vector<std::string> ignored;
    auto scene = loader->Load(file, -1);
    if (!Project::Scripts::CheckLevelSetup(*scene, file, ignored)) return report;
    // A scene without a thrower (the first scene, a menu) has no catch to judge.
    std::vector<Project::Scripts::Enemy*> enemies;
    for (engine::Node* root : scene->roots()) {
      root->sceneObject().GetComponentsInChildren(enemies, true);
    }
    if (enemies.empty()) return report;
    // Only the ends of ranges that are ranges: a corner of an empty one repeats another.
    for (const auto* enemy : enemies) {
      if (const auto* area = enemy->AreaHit.Get()) {
        const Vec3 half = area->GetAbsVal();
        if (half.x > 0.0f) ranges |= kGoalX;
        if (half.y > 0.0f) ranges |= kGoalY;
      }
      if (enemy->TrajectoryYRandom.x != enemy->TrajectoryYRandom.y) ranges |= kTrajectoryY;
      if (enemy->TrajectoryXRandom.x != enemy->TrajectoryXRandom.y) ranges |= kTrajectoryX;
    }
  }
  std::vector<TrialOptions> throws;
  for (const std::uint64_t seed : kJudgeSeeds) throws.push_back(TrialOptions{seed, std::nullopt});
  for (unsigned corner = 0; corner < kCornerCount; ++corner) {
    // Keeps the corners whose set bits all belong to real ranges. With kGoalX and kTrajectoryY
    // (mask 5), corners 0, 1, 4 and 5 stay, which with the five seeds makes nine plays. Corner 0
    // passes whatever the mask.
    if ((corner & ~ranges) == 0) throws.push_back(TrialOptions{1, corner});
  }
  std::vector<Project::Scripts::Finding> worst;
  for (const TrialOptions& options : throws) {
    for (auto& found : PlayTrial(loader, file, options).warnings) {
      // One finding is kept for each kind. Only a strictly higher severity replaces it, so on a
      // tie the earlier throw stays, and the seeds come before the corners.
      const auto same = std::find_if(worst.begin(), worst.end(),
                                     [&](const auto& w) { return w.kind == found.kind; });
      if (same == worst.end()) {
        worst.push_back(std::move(found));
      } else if (found.severity > same->severity) {
        *same = std::move(found);
      }
    }
  }
  for (auto& w : worst) report.warnings.push_back(std::move(w.text));
  return report;
}

}  // namespace app
