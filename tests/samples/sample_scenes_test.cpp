// The sample scenes as shipped: each validates clean, plays headless without an error, tells the
// player what to do, and does what its hint says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "samples/effects/round_mesh.h"
#include "tests/samples/samples_fixture.h"

namespace {

// Samples run in a second engine, sample_, apart from the one the base fixture provides. It is
// given the fixture's input(), so key presses in a test reach the sample.
class SampleScenesTest : public samples_test::SamplesFixture {
 protected:
  static std::string File(const std::string& name) {
    return std::string(FC_ASSETS_DIR) + "/samples/" + name + ".json";
  }

  // Plays the sample in an engine of its own that reads the game's assets folder.
  void Play(const std::string& name) {
    engine::EngineOptions options;
    options.fixedStep = true;
    options.seeded = true;
    options.buildList = {File(name)};
    // Destroys the previous engine before the next is built. Assigning over it would construct the
    // new one while the old one was still alive.
    sample_.reset();
    sample_ = std::make_unique<engine::Engine>(options, assets_);
    // Set before the scene loads, so the sample has the test's input from its first frame. The
    // build list holds one scene, hence index 0.
    sample_->SetInputSource(&input());
    sample_->LoadFirstScene(0);
  }
  void Run(int frames) { sample_->Run(static_cast<std::uint64_t>(frames)); }
  template <class T>
  T& At(const std::string& path) {
    // Throws instead of returning null, so a wrong path or type ends the test with a message
    // naming the path. The search covers the scene active at the time of the call, so a lookup
    // after a scene change reaches the new scene's objects.
    engine::SceneObject* object = sample_->activeScene()->Find(path);
    if (!object) throw std::runtime_error("the sample has no object at " + path);
    T* c = object->GetComponent<T>();
    if (!c) throw std::runtime_error("no such component on " + path);
    return *c;
  }

  // Declared before sample_, so it is destroyed after the engine that uses it. Play hands the same
  // loader to each engine.
  std::shared_ptr<engine::SceneLoader> assets_ =
      std::make_shared<engine::SceneLoader>(FC_ASSETS_DIR);
  std::unique_ptr<engine::Engine> sample_;
};

// Each sample must have a "/Canvas/Hint" text; without one the lookup throws. The log capture
// starts after Validate, so it covers only loading and the 120 frames played.
TEST_F(SampleScenesTest, EverySampleValidatesCleanPlaysWithoutErrorsAndSaysWhatToDo) {
  for (const char* name :
       {"injection", "signals", "money", "pool", "level_flow", "mesh_rounding", "camera_pan"}) {
    SCOPED_TRACE(name);
    const auto report = assets_->Validate(File(name));
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();

    engine::LogCapture log;
    Play(name);
    Run(120);
    for (const auto& record : log.Records()) {
      EXPECT_NE(record.level, engine::LogLevel::Error) << record.text;
    }
    EXPECT_FALSE(At<engine::Text>("/Canvas/Hint").text.empty());
  }
}

// Traces both sides of the price. From 19 the click changes nothing, and adding 10 gives 29, which
// turns the button on. From 20 the click leaves 0, and adding 10 gives 10, which keeps it off.
TEST_F(SampleScenesTest, MoneyMinus20IsOffAt19AndTakesTheBalanceTo0At20) {
  for (int balance : {19, 20}) {
    SCOPED_TRACE(balance);
    // Stored before the sample loads, because this is where it takes its starting balance from.
    prefs->SetInt("PlayerMoney", balance);
    Play("money");
    Run(2);
    auto& minus = At<engine::Button>("/Canvas/Minus20");
    EXPECT_EQ(minus.IsInteractable(), balance >= 20);
    minus.onClick.Invoke();  // even a click that got through changes nothing below 20
    Run(1);
    const int after = balance >= 20 ? 0 : 19;
    EXPECT_EQ(prefs->GetInt("PlayerMoney", -1), after);
    EXPECT_EQ(At<engine::Text>("/Canvas/Balance").text, std::to_string(after));
    At<engine::Button>("/Canvas/Plus10").Press();
    Run(1);
    EXPECT_EQ(At<engine::Text>("/Canvas/Balance").text, std::to_string(after + 10));
    EXPECT_EQ(minus.IsInteractable(), after + 10 >= 20);
  }
}

// The status text is read straight after each click with no frame between, so the buttons must
// reach it synchronously.
TEST_F(SampleScenesTest, LevelFlowWinAndFailButtonsReachExamplesOwnText) {
  Play("level_flow");
  Run(2);
  At<engine::Button>("/Gameplay/Canvas/Win").onClick.Invoke();
  EXPECT_EQ(At<engine::Text>("/Gameplay/Canvas/Status").text, "Win");
  At<engine::Button>("/Gameplay/Canvas/Fail").onClick.Invoke();
  EXPECT_EQ(At<engine::Text>("/Gameplay/Canvas/Status").text, "Lose");

  // Played alone, the sample is the whole build list: the next level is the sample again.
  engine::LogCapture log;
  Run(120);
  At<engine::Button>("/Meta/Canvas/Success/Panel/Next").Press();
  Run(120);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  // The name alone would also match if nothing had been reloaded. The status, last set to "Lose",
  // tells a fresh scene from the old one.
  EXPECT_EQ(sample_->activeScene()->name(), "Sample: level flow");
  EXPECT_EQ(At<engine::Text>("/Gameplay/Canvas/Status").text, "");
}

// The cubes shown and pooled add up to 3 once two taps have been made: one from the start plus one
// for each tap. The third tap has to draw on the pool, giving 2 shown and 1 pooled.
TEST_F(SampleScenesTest, PoolSpaceTakesACubeOutAndTheSameCubeComesBackLater) {
  Play("pool");
  Run(2);
  // The frame after the release lets the next call count as a new press and not as the same key
  // still held.
  const auto tap = [this] {
    input().KeyDown(engine::KeyCode::Space);
    Run(1);
    input().KeyUp(engine::KeyCode::Space);
    Run(1);
  };
  tap();
  tap();
  EXPECT_EQ(At<engine::Text>("/Canvas/Count").text, "shown: 3   in the pool: 0");
  // 130 frames are about 2.17 seconds, which leaves a small margin over the 2 second return.
  Run(130);  // both are back after 2 s of game time
  EXPECT_EQ(At<engine::Text>("/Canvas/Count").text, "shown: 1   in the pool: 2");
  tap();
  EXPECT_EQ(At<engine::Text>("/Canvas/Count").text, "shown: 2   in the pool: 1");
  EXPECT_EQ(sample_->activeScene()->roots().size(), 8u) << "a pooled cube, not a new copy";
}

TEST_F(SampleScenesTest, MeshRoundingCentreFollowsTheKeysIntoTheMaterial) {
  Play("mesh_rounding");
  Run(2);
  engine::Node& centre = sample_->activeScene()->Find("/Center")->node();
  const engine::Vec3 start = centre.localPosition();
  const engine::Material& m = *At<Template::Effects::Shaders::RoundMesh>("/Ground").Material;
  input().KeyDown(engine::KeyCode::D);
  Run(60);
  input().KeyUp(engine::KeyCode::D);
  // Lets the last movement reach the material before the two are compared.
  Run(2);
  EXPECT_NEAR(centre.localPosition().x, start.x + 1.0f, 1e-4f);
  const engine::Vec3 now = centre.localPosition();
  // Compared exactly, not with a tolerance: the material must hold the node's own position, with w
  // set to 0.
  EXPECT_EQ(m.GetVector("_Center"), engine::Vec4(now.x, now.y, now.z, 0.0f));
}

}  // namespace
