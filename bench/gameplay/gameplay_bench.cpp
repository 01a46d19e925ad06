#include <benchmark/benchmark.h>

#include "bench/support/ratio_reporter.h"

#include <stdlib.h>

#include <LinearMath/btAlignedAllocator.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/bot/bot.h"
#include "app/game_setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "gameplay/enemy.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/prediction.h"
#include "gameplay/state_controller.h"

// Counts every allocation of the program: ours through operator new, Bullet's through its own
// allocator hook. GCC sees the replaced operators inline and takes malloc/free inside them for a
// mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

void* BulletAlloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void BulletFree(void* p) {
  std::free(p);
}

constexpr double kFrameLimitSeconds = 0.02 * (1.0 / 60.0);  // 2 % of a 60 fps frame
constexpr double kLoadLimitSeconds = 0.002;
constexpr double kBotGameSecondsPerWallSecond = 500.0;
constexpr int kBotLevels = 20;
constexpr std::uint64_t kSeed = 11;

// A data folder of the bench's own, removed at exit.
class Scratch {
 public:
  Scratch() {
    std::string name =
        (std::filesystem::temp_directory_path() / "fc-gameplay-bench-XXXXXX").string();
    if (!::mkdtemp(name.data())) {
      throw std::system_error(errno, std::generic_category(), "cannot create a scratch folder");
    }
    path_ = name;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A finger that allocates nothing: the events of the next frame in a small fixed array.
class Finger final : public engine::IInputSource {
 public:
  void Down(engine::Vec2 at) { Add({engine::InputEvent::Kind::PointerDown, at}); }
  void Move(engine::Vec2 at) { Add({engine::InputEvent::Kind::PointerMove, at}); }
  void Up(engine::Vec2 at) { Add({engine::InputEvent::Kind::PointerUp, at}); }
  void Poll(engine::InputState& state, std::uint64_t) override {
    for (int i = 0; i < count_; ++i) engine::ApplyInputEvent(state, events_[i]);
    count_ = 0;
  }

 private:
  void Add(engine::InputEvent e) {
    if (count_ == kMax)
      throw std::logic_error("more finger events in one frame than the bench expects");
    events_[count_++] = e;
  }
  static constexpr int kMax = 4;
  engine::InputEvent events_[kMax]{};
  int count_ = 0;
};

// The game as the app sets it up for a headless run: its own fixed step and frame rate, the
// preferences in a file the frame loop hands to their writer thread, no renderer.
struct Game {
  Scratch folder;
  std::shared_ptr<engine::FilePreferences> prefs =
      std::make_shared<engine::FilePreferences>(folder.path() / "prefs.json");
  std::unique_ptr<engine::Engine> engine;

  Game() {
    engine::Log::SetConsoleEnabled(false);
    prefs->WriteInBackground();  // as the app does
    engine::Preferences::Use(prefs);
    engine::SetDataFolder(folder.path());
    engine::EngineOptions options;
    options.fixedStep = true;
    options.seeded = true;
    options.seed = kSeed;
    const std::string assets = app::AssetsFolder();
    options.buildList =
        engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
    engine =
        std::make_unique<engine::Engine>(options, std::make_shared<engine::SceneLoader>(assets));
    engine->Module<engine::PreferencesFlush>();
  }
  ~Game() {
    engine.reset();
    engine::Preferences::Use(nullptr);
    engine::SetDataFolder({});
    engine::Browser::Use(nullptr);
  }
};

bool TextShown(const char* wanted) {
  for (const engine::Text* text : engine::FindObjectsOfType<engine::Text>()) {
    if (text->text == wanted && text->isActiveAndEnabled()) return true;
  }
  return false;
}

std::optional<engine::Vec2> OnScreen(const engine::Vec3& world) {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) return std::nullopt;
  const engine::Vec3 p = camera->WorldToScreenPoint(world);
  if (p.z <= 0.0f) return std::nullopt;
  return engine::Vec2(p.x, p.y);
}

// One real level played by a finger up to the moment a benchmark wants: the ball in flight, or
// the freeze with the hand held.
class LevelPlay {
 public:
  explicit LevelPlay(int buildIndex) : buildIndex_(buildIndex) {
    game_.engine->SetInputSource(&finger_);
  }

  engine::Engine& engine() { return *game_.engine; }
  Finger& finger() { return finger_; }

  void Load() { engine().LoadFirstScene(buildIndex_); }

  // Loads the level, taps to start and runs to the frame after the throw.
  void ToFlight() {
    Load();
    RunUntil("the start prompt", [] { return TextShown("TAP TO START"); });
    const engine::Vec2 middle(engine().screenWidth() / 2.0f, engine().screenHeight() / 2.0f);
    finger_.Down(middle);
    engine().Step();
    finger_.Up(middle);
    engine().Step();
    RunUntil("the throw", [] {
      for (auto* enemy : engine::FindObjectsOfType<Project::Scripts::Enemy>()) {
        if (enemy->_tween.IsActive()) return true;
      }
      return false;
    });
  }
  bool InFlight() const { return engine::Time::timeScale() > 0.0f; }

  // From the throw to the freeze, then the finger on the handle nearest the line.
  void ToFreeze() {
    ToFlight();
    RunUntil("the freeze", [this] { return !InFlight(); });
    std::vector<engine::Vec2> line;
    for (auto* sphere : engine::FindObjectsOfType<Project::Scripts::PredictionObject>()) {
      if (auto at = OnScreen(sphere->node().position())) line.push_back(*at);
    }
    std::optional<engine::Vec2> best;
    float bestDistance = 0.0f;
    for (auto* handle : engine::FindObjectsOfType<Project::Scripts::MovableOnMouse>()) {
      const auto at = OnScreen(handle->node().position());
      if (!at) continue;
      for (const engine::Vec2& p : line) {
        const float d = glm::distance(p, *at);
        if (!best || d < bestDistance) {
          best = *at;
          bestDistance = d;
          goal_ = p;
        }
      }
    }
    if (!best) throw std::runtime_error("no drag handle and line on screen in the freeze");
    start_ = *best;
    finger_.Down(start_);
    engine().Step();
  }

  // The held finger goes from the handle towards the line and back, once a second.
  void DragStep(int frame) {
    const float phase = static_cast<float>(frame % 60) / 30.0f;
    const float t = phase <= 1.0f ? phase : 2.0f - phase;
    finger_.Move(start_ + (goal_ - start_) * t);
  }

 private:
  template <class F>
  void RunUntil(const char* what, F&& ready) {
    for (int i = 0; i < 60 * 30; ++i) {
      if (ready()) return;
      engine().Step();
    }
    throw std::runtime_error(std::string("level never reached ") + what);
  }

  Game game_;
  Finger finger_;
  int buildIndex_;
  engine::Vec2 start_{0.0f};
  engine::Vec2 goal_{0.0f};
};

// The frame and load figures count this thread's processor time: the machine the bench runs on
// is shared, and a frame's budget is the work it takes, not the time others keep it waiting.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Times one frame (manual time) and counts what it allocated.
struct FrameMeter {
  std::uint64_t allocations = 0;
  std::uint64_t frames = 0;
  std::uint64_t allocatingFrames = 0;
  double worst = 0.0;

  // Returns what the frame allocated.
  std::uint64_t Step(benchmark::State& state, engine::Engine& engine) {
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    const double t0 = ThreadSeconds();
    engine.Step();
    const double s = ThreadSeconds() - t0;
    const std::uint64_t n = g_allocations.load(std::memory_order_relaxed) - before;
    state.SetIterationTime(s);
    Count(n);
    worst = std::max(worst, s);
    return n;
  }
  void Count(std::uint64_t n) {
    allocations += n;
    ++frames;
    if (n > 0) ++allocatingFrames;
  }
  double PerFrame() const { return frames ? static_cast<double>(allocations) / frames : 0.0; }
};

// The real levels of the build: index 1 on, those with a level's state controller (a placeholder
// has buttons instead of a catch).
const std::vector<int>& RealLevels() {
  static const std::vector<int> levels = [] {
    std::vector<int> found;
    Game game;
    for (int i = 1; i < game.engine->sceneCount(); ++i) {
      try {
        game.engine->LoadFirstScene(i);
      } catch (const engine::SceneLoadError& e) {
        std::fprintf(stderr, "skipped build index %d, which does not load: %s\n", i, e.what());
        continue;
      }
      if (engine::FindObjectOfType<Project::Scripts::StateController>()) found.push_back(i);
    }
    return found;
  }();
  return levels;
}

std::string LevelName(int buildIndex) {
  static const std::vector<std::string> list =
      engine::ReadBuildList(std::filesystem::path(app::AssetsFolder()) / "scenes" / "build.json");
  return std::filesystem::path(list.at(static_cast<std::size_t>(buildIndex))).stem().string();
}

// Every frame from the one after the throw to the one that freezes time. Frames that build
// something once (the prediction line, the freeze's handles) are kept apart from the steady
// frames in the allocation count.
void Flight(benchmark::State& state, int buildIndex) {
  LevelPlay play(buildIndex);
  FrameMeter all;
  FrameMeter steady;
  bool flying = false;
  std::size_t spheres = 0;
  int settle = 0;
  for (auto _ : state) {
    if (!flying) {
      play.ToFlight();
      flying = true;
      spheres = engine::FindObjectsOfType<Project::Scripts::PredictionObject>().size();
      settle = 0;
    }
    const std::uint64_t n = all.Step(state, play.engine());
    flying = play.InFlight();
    const std::size_t now = engine::FindObjectsOfType<Project::Scripts::PredictionObject>().size();
    // The frame that builds the line and the next three, where physics takes its spheres in
    // and, two steps later, files them once among what does not move.
    if (now != spheres) settle = 4;
    if (flying && settle == 0) steady.Count(n);
    if (settle > 0) --settle;
    spheres = now;
  }
  state.counters["allocs/frame"] = all.PerFrame();
  state.counters["steady_allocs/frame"] = steady.PerFrame();
  state.counters["steady_frames"] = static_cast<double>(steady.frames);
  state.counters["worst_frame_us"] = all.worst * 1e6;
}

// Time stands still while the finger drags the hand to the line and back; warmed up by two
// whole drags so the line has turned green and the continue button shown before counting.
void Freeze(benchmark::State& state, int buildIndex) {
  LevelPlay play(buildIndex);
  play.ToFreeze();
  int frame = 0;
  for (; frame < 120; ++frame) {
    play.DragStep(frame);
    play.engine().Step();
  }
  FrameMeter meter;
  for (auto _ : state) {
    play.DragStep(frame++);
    meter.Step(state, play.engine());
  }
  if (play.InFlight()) state.SkipWithError("time ran again during the freeze");
  state.counters["allocs/frame"] = meter.PerFrame();
  state.counters["worst_frame_us"] = meter.worst * 1e6;
}

// The player's wait for a level: the old scene torn down, the file read and built, woken, and
// the first frame's starts.
void Load(benchmark::State& state, int buildIndex) {
  LevelPlay play(buildIndex);
  play.Load();
  play.engine().Step();
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    play.Load();
    play.engine().Step();
    state.SetIterationTime(ThreadSeconds() - t0);
  }
}

// The headless bot's whole run from the first scene, as `play --headless --bot` runs it.
void BotRun(benchmark::State& state) {
  double gameSeconds = 0.0;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  int code = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = ProcessSeconds();
    {
      Game game;
      engine::ScriptedInput input;
      game.engine->LoadFirstScene(0);
      app::BotOptions options;
      options.levels = kBotLevels;
      std::ostringstream report;
      code = app::RunBot(*game.engine, input, options, report);
      game.engine->SetInputSource(nullptr);
      gameSeconds += static_cast<double>(game.engine->time().frameCount) *
                     game.engine->options().fixedFrameSeconds;
      game.engine.reset();
      game.prefs->Flush();
    }
    wallSeconds += Seconds(std::chrono::steady_clock::now() - t0);
    cpuSeconds += ProcessSeconds() - cpu0;
    if (code != 0) {
      state.SkipWithError("the bot did not play every level");
      break;
    }
  }
  state.counters["game_s/wall_s"] = wallSeconds > 0 ? gameSeconds / wallSeconds : 0.0;
  // The same over the processor time the run took: what the figure is on a machine of its own.
  state.counters["game_s/cpu_s"] = cpuSeconds > 0 ? gameSeconds / cpuSeconds : 0.0;
  state.counters["game_s/run"] =
      state.iterations() ? gameSeconds / static_cast<double>(state.iterations()) : 0.0;
}

class Reporter final : public bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    bench::RatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      Measured& m = measured_[r.run_name.function_name];
      m.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [name, counter] : r.counters) m.counters[name] = counter.value;
    }
  }

 protected:
  void PrintRatios() override {
    std::printf(
        "  (measured / limit; at most 1 meets the limit; frames and loads in thread time)\n");
    for (int level : RealLevels()) {
      const std::string name = LevelName(level);
      Limit(name + ": frame in flight", "Flight/" + name, kFrameLimitSeconds, "limit 333 us");
      Limit(name + ": frame in the freeze", "Freeze/" + name, kFrameLimitSeconds, "limit 333 us");
      Count(name + ": allocations a steady flight frame", "Flight/" + name, "steady_allocs/frame");
      Count(name + ": allocations a flight frame, all", "Flight/" + name, "allocs/frame");
      Count(name + ": allocations a freeze frame", "Freeze/" + name, "allocs/frame");
      Limit(name + ": scene load", "Load/" + name, kLoadLimitSeconds, "limit 2 ms");
    }
    if (const auto it = measured_.find("BotRun"); it != measured_.end()) {
      for (const std::string clock : {"wall", "cpu"}) {
        const double rate = it->second.counters["game_s/" + clock + "_s"];
        if (rate <= 0) continue;
        std::printf("  %-46s %9.4f   %.0f game s per %s s, limit >= %.0f\n",
                    ("bot, 20 levels: " + clock + " time per game second").c_str(),
                    kBotGameSecondsPerWallSecond / rate, rate, clock.c_str(),
                    kBotGameSecondsPerWallSecond);
      }
    }
  }

 private:
  struct Measured {
    double seconds = 0.0;
    std::map<std::string, double> counters;
  };
  void Limit(const std::string& label, const std::string& run, double limit, const char* note) {
    const auto it = measured_.find(run);
    if (it == measured_.end()) return;
    std::printf("  %-46s %9.4f   %s\n", label.c_str(), it->second.seconds / limit, note);
  }
  void Count(const std::string& label, const std::string& run, const std::string& counter) {
    const auto it = measured_.find(run);
    if (it == measured_.end()) return;
    std::printf("  %-46s %9.2f   limit 0\n", label.c_str(), it->second.counters[counter]);
  }
  std::map<std::string, Measured> measured_;
};

}  // namespace

// A level that stops loading or playing halfway is reported as that benchmark's error.
template <class Fn>
auto Guarded(Fn fn) {
  return [fn](benchmark::State& state, auto... args) {
    try {
      fn(state, args...);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
  };
}

int main(int argc, char** argv) {
  btAlignedAllocSetCustom(BulletAlloc, BulletFree);
  app::RegisterAllTypes();
  for (int level : RealLevels()) {
    const std::string name = LevelName(level);
    benchmark::RegisterBenchmark(("Flight/" + name).c_str(), Guarded(Flight), level)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Freeze/" + name).c_str(), Guarded(Freeze), level)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), Guarded(Load), level)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BotRun", Guarded(BotRun))
      ->Iterations(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  return bench::RunWithRatios<Reporter>(argc, argv);
}
