// The first real level from the start prompt to the next scene, played through scripted input as
// a finger would: press the drag handle, drag it across the ball's line, let go, press CONTINUE;
// and once more, dragging back out of the line before CONTINUE, to lose. What a player sees and
// what the game leaves in prefs.json, events.jsonl and haptics.jsonl.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/io/scene_loader.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/dragable_handler.h"
#include "gameplay/prediction.h"
#include "tests/app/game_fixture.h"

namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The named events of events.jsonl, as "level_start 1" (each comes after its credits event).
std::vector<std::string> Reports(const std::filesystem::path& file) {
  std::vector<std::string> out;
  for (const std::string& line : ReadLines(file)) {
    const auto event = nlohmann::json::parse(line);
    if (event["event"] == "fb_mobile_spent_credits") continue;
    out.push_back(event["event"].get<std::string>() + " " +
                  std::to_string(event["params"]["level"].get<int>()));
  }
  return out;
}

engine::Vec2 OnScreen(const engine::Vec3& world) {
  const engine::Vec3 p = engine::Camera::main()->WorldToScreenPoint(world);
  return {p.x, p.y};
}

class LevelTest : public test::GameFixture {
 protected:
  LevelTest() { engine_->SetInputSource(&input_); }

  // Runs frames until `ready` holds; false after a minute of game frames.
  template <class F>
  bool Until(F&& ready) {
    for (int i = 0; i < 3600; ++i) {
      if (ready()) return true;
      engine_->Step();
    }
    return ready();
  }

  engine::SceneObject* Find(const std::string& path) { return engine_->activeScene()->Find(path); }

  std::optional<engine::Vec2> Button(const std::string& caption) {
    return test::ShownButton(caption);
  }

  void Tap(engine::Vec2 at) {
    input_.Tap(at);
    engine_->Run(2);
  }

  // Moves a held finger from `from` by `by` pixels in `moves` frames.
  void Drag(engine::Vec2 from, engine::Vec2 by, int moves) {
    for (int i = 1; i <= moves; ++i) {
      input_.PointerMove(from + by * (static_cast<float>(i) / static_cast<float>(moves)));
      engine_->Step();
    }
  }

  // Where the ball's line crosses the depth of `at`, from the spheres in path order.
  std::optional<engine::Vec3> LineAtDepthOf(const engine::Vec3& at) {
    std::vector<std::pair<int, engine::Vec3>> spheres;
    for (auto* s : engine::FindObjectsOfType<Project::Scripts::PredictionObject>()) {
      spheres.emplace_back(std::stoi(s->sceneObject().name().substr(6)), s->node().position());
    }
    std::sort(spheres.begin(), spheres.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < spheres.size(); ++i) {
      const engine::Vec3 a = spheres[i - 1].second;
      const engine::Vec3 b = spheres[i].second;
      if ((a.z - at.z) * (b.z - at.z) <= 0.0f && a.z != b.z) {
        return a + (b - a) * ((at.z - a.z) / (b.z - a.z));
      }
    }
    return std::nullopt;
  }

  // The hint on screen: the hint animator's state, or nothing while the hint is hidden.
  std::string HintShown() {
    engine::SceneObject* hint = Find("/GameplayUI/Hint");
    if (!hint->activeInHierarchy()) return "";
    return hint->GetComponent<engine::Animator>()->currentStateName();
  }

  bool LineIsGreen() {
    auto* prediction = Find("/Enemy")->GetComponent<Project::Scripts::Prediction>();
    const auto spheres = engine::FindObjectsOfType<Project::Scripts::PredictionObject>();
    return !spheres.empty() && std::all_of(spheres.begin(), spheres.end(), [&](const auto* s) {
      return s->template GetComponent<engine::MeshRenderer>()->material ==
             prediction->_greenPrediction;
    });
  }
};

TEST_F(LevelTest, TheHandDraggedIntoTheLineCatchesTheBallAndLeftOutOfItLoses) {
  const struct {
    bool catchIt;
    const char* result;   // the result screen's button
    const char* reports;  // after that button
    std::map<std::string, int> prefs;
    std::size_t haptics;
  } cases[] = {
      // The level's finish pays nothing, so the money is never written.
      {true,
       "NEXT",
       "level_start 1|level_finish 1",
       {{"CurrentScene", 2}, {"TotalFinishedScenes", 2}},
       1},
      // A replay leaves the progress as it was: nothing written.
      {false, "REPLAY", "level_start 1|level_restart 1", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    UseFreshPreferences();
    engine_->LoadFirstScene(0);
    ASSERT_TRUE(Until([&] {
      return engine_->activeScene()->buildIndex() == 1 && Find("/Meta/Canvas/TapToStart") &&
             Find("/Meta/Canvas/TapToStart")->activeInHierarchy();
    }));
    EXPECT_FALSE(Find("/Character/Targets/HandTarget.R/Handle")->activeInHierarchy());
    Tap({270, 480});

    // The ball is on its way and time stands still, with the line drawn and the handles shown.
    engine::SceneObject* handle = Find("/Character/Targets/HandTarget.R/Handle");
    ASSERT_TRUE(Until([&] { return handle->activeInHierarchy(); }));
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_FALSE(LineIsGreen());
    EXPECT_EQ(HintShown(), "DragHint");
    EXPECT_FALSE(Button("CONTINUE"));

    // The drag moves the target by PowerToDrag world units per screen width or height.
    const float power =
        Find("/Level")->GetComponent<Project::Scripts::DragableHandler>()->PowerToDrag;
    const engine::Vec3 from = handle->node().position();
    const auto onLine = LineAtDepthOf(from);
    ASSERT_TRUE(onLine);
    const engine::Vec2 by(
        (onLine->x - from.x) * static_cast<float>(engine_->screenWidth()) / power,
        (onLine->y - from.y) * static_cast<float>(engine_->screenHeight()) / power);
    const engine::Vec2 press = OnScreen(from);
    input_.PointerDown(press);
    engine_->Step();
    EXPECT_EQ(HintShown(), "");  // the grab hides the first hint
    Drag(press, by, 12);
    engine_->Run(2);
    EXPECT_TRUE(LineIsGreen());
    EXPECT_EQ(HintShown(), "ClickAnimation");
    if (!c.catchIt) {
      Drag(press + by, -by, 12);
      engine_->Run(2);
      EXPECT_FALSE(LineIsGreen());
    }
    input_.PointerUp(press + (c.catchIt ? by : engine::Vec2(0.0f)));
    engine_->Step();
    const auto go = Button("CONTINUE");
    ASSERT_TRUE(go);
    Tap(*go);
    EXPECT_FALSE(Button("CONTINUE"));
    EXPECT_EQ(HintShown(), "");
    EXPECT_TRUE(engine::FindObjectsOfType<Project::Scripts::PredictionObject>().empty());

    // The decision drops the character into a ragdoll, the ball in its hand or in the goal.
    const auto* hips = Find("/Character/Hips")->GetComponent<engine::RigidBody>();
    ASSERT_TRUE(Until([&] { return !hips->isKinematic; }));
    const engine::SceneObject* grip = Find("/Character/Hips/UpperArm.R/ForeArm.R/Hand.R/Grip");
    ASSERT_TRUE(grip);
    EXPECT_EQ(grip->node().Find("Ball") != nullptr, c.catchIt);

    std::optional<engine::Vec2> result;
    ASSERT_TRUE(Until([&] { return (result = Button(c.result)).has_value(); }));
    EXPECT_EQ(Find("/Meta/Canvas/Success/Panel")->activeInHierarchy(), c.catchIt);
    EXPECT_EQ(Find("/Meta/Canvas/Fail/Panel")->activeInHierarchy(), !c.catchIt);
    EXPECT_EQ(Find("/SuccessEffects/Confetti")->activeInHierarchy(), c.catchIt);

    // Behind the result, won or lost, the character stands up to dance while the camera flies
    // its finish path to the last point.
    engine_->Run(150);
    EXPECT_TRUE(hips->isKinematic);
    EXPECT_EQ(Find("/Character")->GetComponent<engine::Animator>()->currentStateName(), "Dance");
    EXPECT_LT(glm::distance(engine::Camera::main()->node().position(),
                            Find("/Cameras/FinishPath/P2")->node().position()),
              0.01f);

    const auto marker = engine::Ref<engine::SceneObject>(Find("/Level"));
    Tap(*result);
    ASSERT_TRUE(Until([&] { return !marker; }));
    std::string reports;
    for (const auto& r : Reports(dir_.path() / "events.jsonl")) {
      reports += (reports.empty() ? "" : "|") + r;
    }
    EXPECT_EQ(reports, c.reports);
    std::map<std::string, int> prefs;
    if (std::filesystem::exists(dir_.path() / "prefs.json")) {
      std::ifstream in(dir_.path() / "prefs.json");
      std::stringstream text;
      text << in.rdbuf();
      prefs = engine::ParsePreferences(text.str(), "prefs.json");
    }
    EXPECT_EQ(prefs, c.prefs);
    const auto haptics = ReadLines(dir_.path() / "haptics.jsonl");
    EXPECT_EQ(haptics.size(), c.haptics);
    for (const auto& line : haptics) {
      EXPECT_EQ(nlohmann::json::parse(line)["haptic"], "light_impact");
    }
  }
}

// A designer's mistake in a shipped scene (an unset reference, a ball that is no trigger, a level
// that never pauses) shows here before a player meets it.
TEST_F(LevelTest, EveryShippedSceneValidatesWithoutWarnings) {
  engine::SceneLoader loader(FC_ASSETS_DIR);
  for (const std::string& scene :
       engine::ReadBuildList(std::filesystem::path(FC_ASSETS_DIR) / "scenes" / "build.json")) {
    const auto report = loader.Validate(scene);
    EXPECT_EQ(report.errors, std::vector<std::string>{}) << scene;
    EXPECT_EQ(report.warnings, std::vector<std::string>{}) << scene;
  }
}

}  // namespace
