#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scene_fixture.h"

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

enum class Phase { FixedStep, Animate, Render, SceneUnloading };

// A module made on demand by another one; orders below the spawner's, so once it has joined it
// runs first.
template <int N>
class Spawned : public engine::EngineModule {
 public:
  explicit Spawned(engine::Engine&) {}
  int order() const override { return N; }
  void Animate(float, float) override { Calls().push_back(std::to_string(N) + ".Animate"); }
  void Render() override { Calls().push_back(std::to_string(N) + ".Render"); }
};

constexpr int kSpawned = 16;

// Made before the spawner and ordered after it, so a walk goes on past the spawner.
class Tail : public engine::EngineModule {
 public:
  explicit Tail(engine::Engine&) {}
  int order() const override { return 2000; }
  void Animate(float, float) override { Calls().push_back("T.Animate"); }
  void Render() override { Calls().push_back("T.Render"); }
};

// Makes a batch of modules from inside one of its own hooks, as a tween's completion or a trigger
// message may when it brings in something that needs a module of its own.
class Spawner : public engine::EngineModule {
 public:
  explicit Spawner(engine::Engine& engine) : engine_(engine) {}
  Phase phase = Phase::Animate;

  int order() const override { return 1000; }
  void FixedStep(float) override { SpawnIn(Phase::FixedStep); }
  void Animate(float, float) override {
    SpawnIn(Phase::Animate);
    Calls().push_back("S.Animate");
  }
  void Render() override {
    SpawnIn(Phase::Render);
    Calls().push_back("S.Render");
  }
  void SceneUnloading(engine::Scene&) override { SpawnIn(Phase::SceneUnloading); }

 private:
  void SpawnIn(Phase now) {
    if (now != phase || spawned_) return;
    spawned_ = true;
    SpawnAll(std::make_integer_sequence<int, kSpawned>{});
  }
  template <int... N>
  void SpawnAll(std::integer_sequence<int, N...>) {
    // Asking twice gives the module made the first time, even before it has joined the order.
    ((engine_.Module<Spawned<N>>(), engine_.Module<Spawned<N>>()), ...);
  }

  engine::Engine& engine_;
  bool spawned_ = false;
};

struct SpawnCase {
  const char* name;
  Phase phase;
};

void PrintTo(const SpawnCase& c, std::ostream* os) {
  *os << c.name;
}

class ModuleMadeDuringAWalk : public test::SceneFixture,
                              public ::testing::WithParamInterface<SpawnCase> {
 protected:
  ModuleMadeDuringAWalk() { Calls().clear(); }
};

// The frame loop walks the ordered modules while one of them makes more: those are found at once
// and join the order when the walk ends, every later walk visiting each once in its place.
TEST_P(ModuleMadeDuringAWalk, JoinsTheOrderWhenTheWalkEnds) {
  LoadScene(R"({"objects": []})");
  engine().Module<Tail>();
  engine().Module<Spawner>().phase = GetParam().phase;
  Frames(3);  // long enough for a fixed step
  engine().CreateEmptyScene();
  ASSERT_NE(engine().FindModule<Spawned<kSpawned - 1>>(), nullptr);
  // The walk that made them went on as it was: no module skipped or visited twice.
  for (const std::string hook : {".Animate", ".Render"}) {
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "S" + hook),
              std::count(Calls().begin(), Calls().end(), "T" + hook))
        << hook;
  }

  Calls().clear();
  Frames(1);
  std::vector<std::string> expected;
  for (const std::string hook : {".Animate", ".Render"}) {
    for (int n = 0; n < kSpawned; ++n) expected.push_back(std::to_string(n) + hook);
    expected.push_back("S" + hook);
    expected.push_back("T" + hook);
  }
  EXPECT_EQ(Calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(Phases, ModuleMadeDuringAWalk,
                         ::testing::Values(SpawnCase{"FixedStep", Phase::FixedStep},
                                           SpawnCase{"Animate", Phase::Animate},
                                           SpawnCase{"Render", Phase::Render},
                                           SpawnCase{"SceneUnloading", Phase::SceneUnloading}),
                         [](const auto& info) { return std::string(info.param.name); });

template <int N>
class Numbered : public engine::EngineModule {
 public:
  explicit Numbered(engine::Engine&) {}
  int number = N;
};

// Makes a module of each type, then gives the numbers of the types whose module, asked for
// either way, is not the one made for them.
template <int... N>
std::vector<int> WronglyFound(engine::Engine& engine, std::integer_sequence<int, N...>) {
  std::vector<int> wrong;
  (engine.Module<Numbered<N>>(), ...);
  const auto check = [&](int n, engine::EngineModule* found, engine::EngineModule& made,
                         int number) {
    if (found != &made || number != n) wrong.push_back(n);
  };
  (check(N, engine.FindModule<Numbered<N>>(), engine.Module<Numbered<N>>(),
         engine.Module<Numbered<N>>().number),
   ...);
  return wrong;
}

using Modules = test::SceneFixture;

// More module types than the engine's quick look-up has room for, so they share its slots: each
// is still found as itself, a type never made is not found, and an engine made later (perhaps
// where the first one stood) finds none of the first one's.
TEST_F(Modules, EachTypeFindsItsOwnAndALaterEngineFindsNone) {
  constexpr auto kTypes = std::make_integer_sequence<int, 40>{};
  engine().Module<Numbered<0>>();
  EXPECT_EQ(engine().FindModule<Numbered<1>>(), nullptr);
  EXPECT_EQ(WronglyFound(engine(), kTypes), std::vector<int>{});
  EXPECT_EQ(WronglyFound(engine(), kTypes), std::vector<int>{});
  EXPECT_EQ(engine().FindModule<Numbered<99>>(), nullptr);
  Restart(engine::EngineOptions{});
  EXPECT_EQ(engine().FindModule<Numbered<0>>(), nullptr);
  EXPECT_EQ(engine().FindModule<Numbered<39>>(), nullptr);
}

}  // namespace
