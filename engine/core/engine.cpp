// The engine itself: which one is current, its clock, screen and modules. The frame runs in
// frame_loop.cpp; scenes, the component lifecycle, destruction and routines have files of their
// own.

#include "engine/core/engine.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"

namespace engine {

namespace {

// Engines nest: each one puts itself here and restores the one before it when destroyed, so they
// must go in the reverse order of their creation.
Engine* g_current = nullptr;

class SteadyClock final : public IClock {
 public:
  // Seconds from an arbitrary start, so only differences mean anything; setting the system's time
  // does not make it jump.
  double Now() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

// The later members read options_, so it must be declared before them in the class: members are
// initialised in declaration order, not in the order of this list.
Engine::Engine(EngineOptions options, std::shared_ptr<ISceneLoader> loader)
    : options_(std::move(options)),
      loader_(std::move(loader)),
      clock_(std::make_unique<SteadyClock>()),
      random_(options_.seeded ? options_.seed : std::random_device{}()),
      screenWidth_(options_.screenWidth),
      screenHeight_(options_.screenHeight),
      previous_(g_current) {
  g_current = this;
}

// The scene and routines go first, while this engine is still current and its modules exist, so
// code that runs during the teardown can still reach them.
Engine::~Engine() {
  TearDownScene();
  for (auto& state : routines_) DestroyRoutineState(*state);
  routines_.clear();
  orderedModules_.clear();
  joiningModules_.clear();
  knownModules_ = {};
  modules_.clear();
  g_current = previous_;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}

Engine* Engine::TryCurrent() {
  return g_current;
}

void Engine::SetClock(std::unique_ptr<IClock> clock) {
  clock_ = std::move(clock);
  // The new clock may count from a different zero, so it has to be started afresh.
  clockStarted_ = false;
}

void Engine::SetScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

void Engine::AddModule(const std::type_info& type, std::unique_ptr<EngineModule> module) {
  joiningModules_.push_back(module.get());
  EngineModule& added = *module;
  if (modules_.emplace(std::type_index(type), std::move(module)).second) Remember(type, added);
  // While moduleWalks_ is not zero the newcomer waits in joiningModules_, because inserting into
  // orderedModules_ could invalidate a walk's iterators.
  if (moduleWalks_ == 0) JoinModules();
}

void Engine::JoinModules() {
  orderedModules_.insert(orderedModules_.end(), joiningModules_.begin(), joiningModules_.end());
  joiningModules_.clear();
  // Stable, so modules of equal order keep the order they joined in: orders 10, 0, 10 become 0,
  // then the two tens as added.
  std::stable_sort(
      orderedModules_.begin(), orderedModules_.end(),
      [](const EngineModule* a, const EngineModule* b) { return a->order() < b->order(); });
}

void Engine::ReportException(const char* where, std::exception_ptr error) {
  Log::Exception(where, std::move(error));
}

}  // namespace engine
