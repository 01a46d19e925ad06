#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/input_state.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"

namespace engine {

// A scene file that cannot be loaded; the message names the file, the place and the field.
class SceneLoadError : public std::runtime_error {
 public:
  explicit SceneLoadError(const std::string& message, std::vector<std::string> errors = {})
      : std::runtime_error(message), errors_(std::move(errors)) {}
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

// Builds a scene from its file without waking anything; throws SceneLoadError.
class ISceneLoader {
 public:
  virtual ~ISceneLoader() = default;
  virtual std::unique_ptr<Scene> Load(const std::string& path, int buildIndex) = 0;
};

// A part of the engine that plugs into the frame loop (physics, tweens, animators, IK, render).
class EngineModule {
 public:
  virtual ~EngineModule() = default;
  // Order among modules of the same phase: tweens 100, animators 200, timelines 300, IK 400.
  virtual int order() const { return 0; }
  virtual void FixedStep(float dt) {}
  virtual void Animate(float scaledDelta, float unscaledDelta) {}
  virtual void Render() {}
  // The scene is about to be torn down (its objects are still there).
  virtual void SceneUnloading(Scene& scene) {}
};

class IClock {
 public:
  virtual ~IClock() = default;
  // Seconds since some start.
  virtual double Now() = 0;
};

struct EngineOptions {
  // Every frame lasts `fixedFrameSeconds` when set: repeatable runs for tests and the bot.
  bool fixedStep = false;
  double fixedFrameSeconds = 1.0 / 60.0;
  std::uint64_t seed = 0;
  bool seeded = false;
  int screenWidth = 540;
  int screenHeight = 960;
  std::vector<std::string> buildList;  // scene files; index 0 is the first scene
};

struct TimeState {
  float timeScale = 1.0f;
  float deltaTime = 0.0f;
  float unscaledDeltaTime = 0.0f;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  double time = 0.0;
  double unscaledTime = 0.0;
  // The real clock since the first frame, neither scaled nor capped: what real-time waits count.
  double realtime = 0.0;
  double fixedTime = 0.0;
  double fixedAccumulator = 0.0;
  std::uint64_t frameCount = 0;
  int targetFrameRate = -1;
  bool inFixedStep = false;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {}, std::shared_ptr<ISceneLoader> loader = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static Engine* TryCurrent();

  // Loads a build-list scene now (outside a frame): the start of a run or a test.
  void LoadFirstScene(int buildIndex = 0);
  // Makes a scene built in code (or by a test's loader) the active one and wakes it.
  Scene& AdoptScene(std::unique_ptr<Scene> scene);
  // A new empty active scene, for tests and tools.
  Scene& CreateEmptyScene(std::string name = "Untitled");

  // One whole frame, in the engine's fixed order.
  void Step();
  void Run(std::uint64_t frames);

  Scene* activeScene() const { return activeScene_.get(); }
  void RequestSceneLoad(int buildIndex);
  int sceneCount() const { return static_cast<int>(options_.buildList.size()); }
  const std::vector<std::string>& buildList() const { return options_.buildList; }

  TimeState& time() { return time_; }
  InputState& input() { return input_; }
  void SetInputSource(IInputSource* source) { inputSource_ = source; }
  std::mt19937_64& random() { return random_; }
  void SetClock(std::unique_ptr<IClock> clock);
  const EngineOptions& options() const { return options_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int width, int height);

  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // Modules are owned by the engine; Module<T>() makes one on first use.
  template <class T>
  T& Module() {
    if (EngineModule* known = KnownModule(typeid(T))) return static_cast<T&>(*known);
    auto it = modules_.find(typeid(T));
    if (it != modules_.end()) {
      Remember(typeid(T), *it->second);
      return static_cast<T&>(*it->second);
    }
    auto module = std::make_unique<T>(*this);
    T& ref = *module;
    AddModule(typeid(T), std::move(module));
    return ref;
  }
  template <class T>
  T* FindModule() const {
    if (EngineModule* known = KnownModule(typeid(T))) return static_cast<T*>(known);
    auto it = modules_.find(typeid(T));
    return it == modules_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // --- used by scene objects and components ---
  void Destroy(SceneObject& object);
  void Destroy(Component& component);
  void WakeSubtree(SceneObject& object);
  void ComponentAdded(Component& component);
  void ComponentEnabledChanged(Component& component);
  void SubtreeDeactivated(SceneObject& object);

  RoutineHandle StartRoutine(Behaviour& owner, Routine routine);
  void StopRoutine(Behaviour& owner, RoutineHandle handle);
  void StopAllRoutines(const Behaviour& owner);
  std::size_t runningRoutineCount() const;
  void ArmWait(detail::RoutineState& state, detail::RoutineWait wait, double seconds);

  // Runs an engine callback; an exception is logged with its stack and the frame goes on.
  template <class F>
  void Guard(const char* where, F&& fn) {
    try {
      fn();
    } catch (...) {
      ReportException(where, std::current_exception());
    }
  }

 private:
  void AddModule(const std::type_info& type, std::unique_ptr<EngineModule> module);
  // Modules asked for by type many times a frame (physics at every ray): the map hashes the
  // type's whole name, so the ones found last are kept by the address of their type, direct
  // mapped; a clash or a miss asks the map. Filled only by Module<T>() and AddModule.
  struct KnownSlot {
    const std::type_info* type = nullptr;
    EngineModule* module = nullptr;
  };
  static constexpr std::size_t kKnownSlots = 16;
  static std::size_t KnownIndex(const std::type_info& type) {
    return (reinterpret_cast<std::uintptr_t>(&type) >> 4) % kKnownSlots;
  }
  EngineModule* KnownModule(const std::type_info& type) const {
    const KnownSlot& slot = knownModules_[KnownIndex(type)];
    return slot.type == &type ? slot.module : nullptr;
  }
  void Remember(const std::type_info& type, EngineModule& module) {
    knownModules_[KnownIndex(type)] = {&type, &module};
  }
  // Calls fn for every module in order, guarded. A module made meanwhile (a tween's completion that
  // brings in an animator, a trigger message that starts a tween) is found at once but joins the
  // order only when the walk ends, so the walk never runs over a list that changed under it.
  template <class F>
  void ForEachModule(const char* where, F&& fn);
  void JoinModules();
  void ReportException(const char* where, std::exception_ptr error);
  void Wake(Component& c);
  void RegisterBehaviour(Component& c);
  void SendEnable(Component& c);
  void SendDisable(Component& c);
  void RunStarts();
  void RunRoutines();
  void FinishDestructions();
  void DestroyNow(SceneObject& object);
  void MarkSubtree(SceneObject& top);
  void DestroyComponentNow(Component& c);
  void TearDownScene();
  // Room for what play starts and stops, made while a scene is taken on.
  void MakeRoomForPlay(const Scene& scene);
  static constexpr std::size_t kSpareRoutines = 32;
  void LoadRequestedScene();
  void DestroyRoutineState(detail::RoutineState& state);

  EngineOptions options_;
  std::shared_ptr<ISceneLoader> loader_;
  std::unique_ptr<IClock> clock_;
  double lastClock_ = 0.0;
  bool clockStarted_ = false;
  TimeState time_;
  InputState input_;
  IInputSource* inputSource_ = nullptr;
  std::mt19937_64 random_;
  int screenWidth_;
  int screenHeight_;
  bool quitRequested_ = false;

  std::unique_ptr<Scene> activeScene_;
  int pendingLoad_ = -1;

  // Behaviours in the order they were added; null slots are compacted at the end of a frame.
  std::vector<Component*> behaviours_;
  std::vector<Component*> pendingStart_;
  // Destruction requests as weak references: a callback may free what a later entry names.
  std::vector<Ref<SceneObject>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;
  std::vector<Ref<SceneObject>> objectBatch_;
  std::vector<Ref<Component>> componentBatch_;
  std::vector<SceneObject*> doomed_;
  std::vector<Node*> walk_;
  bool listsHaveHoles_ = false;

  std::vector<std::unique_ptr<detail::RoutineState>> routines_;
  // Records of ended routines, kept for the next ones to start so that starting allocates nothing.
  std::vector<std::unique_ptr<detail::RoutineState>> spareRoutines_;
  std::uint64_t nextRoutineId_ = 1;

  std::unordered_map<std::type_index, std::unique_ptr<EngineModule>> modules_;
  std::array<KnownSlot, kKnownSlots> knownModules_{};
  std::vector<EngineModule*> orderedModules_;
  std::vector<EngineModule*> joiningModules_;
  int moduleWalks_ = 0;
  Engine* previous_ = nullptr;
};

// Game-wide time, as components read it.
class Time {
 public:
  static float timeScale() { return Engine::Current().time().timeScale; }
  static void SetTimeScale(float scale);
  static float deltaTime();
  static float unscaledDeltaTime() { return Engine::Current().time().unscaledDeltaTime; }
  static float fixedDeltaTime() { return Engine::Current().time().fixedDeltaTime; }
  static void SetFixedDeltaTime(float dt);
  static double time() { return Engine::Current().time().time; }
  static double unscaledTime() { return Engine::Current().time().unscaledTime; }
  static double realtimeSinceStartup() { return Engine::Current().time().realtime; }
  static std::uint64_t frameCount() { return Engine::Current().time().frameCount; }
};

class Application {
 public:
  static int targetFrameRate() { return Engine::Current().time().targetFrameRate; }
  static void SetTargetFrameRate(int fps) { Engine::Current().time().targetFrameRate = fps; }
  static void Quit() { Engine::Current().RequestQuit(); }
};

class Screen {
 public:
  static int width() { return Engine::Current().screenWidth(); }
  static int height() { return Engine::Current().screenHeight(); }
};

class SceneManager {
 public:
  // Replaces the active scene at the end of this frame; throws for an index outside the build.
  static void LoadScene(int buildIndex) { Engine::Current().RequestSceneLoad(buildIndex); }
  static Scene& GetActiveScene();
  static int sceneCountInBuildSettings() { return Engine::Current().sceneCount(); }
};

// All randomness of the game goes through here so a seeded run repeats itself.
class Random {
 public:
  static void InitState(std::uint64_t seed) { Engine::Current().random().seed(seed); }
  // [minInclusive, maxExclusive); returns min when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // [min, max], both ends included.
  static float Range(float minInclusive, float maxInclusive);
  // [0, 1] inclusive.
  static float value();
  static Vec3 insideUnitSphere();
};

// Destruction takes effect at the end of the frame.
inline void Destroy(SceneObject& object) {
  Engine::Current().Destroy(object);
}
inline void Destroy(Component& component) {
  Engine::Current().Destroy(component);
}

// The first component of type T on an active object of the active scene, or null.
template <class T>
T* FindObjectOfType() {
  Scene* scene = Engine::Current().activeScene();
  return scene ? scene->FindFirst<T>() : nullptr;
}
template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> out;
  if (Scene* scene = Engine::Current().activeScene()) scene->FindAll(out);
  return out;
}

}  // namespace engine
