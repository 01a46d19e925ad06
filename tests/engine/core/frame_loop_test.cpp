#include <gtest/gtest.h>

#include "tests/engine/core/lifecycle_fixture.h"

namespace {

using test::Journal;
using Lifecycle = test::LifecycleFixture;

// Records the first of each of its per-frame calls.
class Stepper final : public engine::Behaviour {
 public:
  std::string label = "s";

 protected:
  void Start() override { Journal().push_back(label + ".Start"); }
  void FixedUpdate() override {
    if (fixed_++ == 0) Journal().push_back(label + ".FixedUpdate");
  }
  void Update() override {
    if (updates_++ == 0) Journal().push_back(label + ".Update");
  }

 private:
  int fixed_ = 0;
  int updates_ = 0;
};

// A scene's first frame starts its components before any physics step, whether it is the first
// scene or one loaded at the end of a frame.
TEST_F(Lifecycle, ANewSceneStartsBeforeItsFirstPhysicsStep) {
  static const bool registered = [] {
    engine::TypeRegistry::Instance().Register<Stepper>("Stepper").Field("label", &Stepper::label);
    return true;
  }();
  (void)registered;
  engine::EngineOptions options = engine().options();
  options.fixedFrameSeconds = 0.05;  // every frame holds two or three physics steps
  Restart(options);
  LoadBuild(
      {R"({"objects": [{"name": "X", "components": [{"type": "Stepper", "label": "first"}]}]})",
       R"({"objects": [{"name": "Y", "components": [{"type": "Stepper", "label": "second"}]}]})"});
  Frames(1);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"first.Start", "first.FixedUpdate", "first.Update"}));
  Journal().clear();
  engine::SceneManager::LoadScene(1);
  Frames(2);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"second.Start", "second.FixedUpdate", "second.Update"}));
}

}  // namespace
